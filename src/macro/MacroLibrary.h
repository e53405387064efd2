// The macro library: the user's macros and the macro editor's last settings,
// kept in macro.xml in the macro folder (see FileLocations). The first save
// creates the folder, and any missing parent, readable by the user only.
//
// Its two values are the first members of their groups on channel 1, so the
// editor's, the keyboard page's and the keyboard logic's values start with the
// library's content when they join. Nobody calls the library: a change that
// another member publishes is copied into the library's value on the delivery
// thread, and the library's listener rewrites the whole file.
//
// The user's file is never lost. A save never leaves a half-written file (see
// FileReplacer). Only a macro.xml that does not exist is created. One that
// exists but cannot be read (no permission, a folder) is never written: the
// library says so (SaveBlocked) and the front ends tell the user. One that
// can be read but not read whole (not XML, or holding more than one record of
// groups and items) is kept beside as macro.xml.bad before the first save
// replaces it, so the user's data can still be recovered (FileDamaged). A
// save that fails is remembered until one succeeds (SaveFailureReason), and
// the front ends learn of each change through the save listener.
#pragma once

#include "macro/FileReplacer.h"
#include "macro/MacroRecord.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class MacroLibrary {
public:
    // Reads folder/macro.xml; replacer writes the file (a plain FileReplacer
    // when null). Without a folder (no home folder to put it in) every save
    // is blocked.
    explicit MacroLibrary(std::string folder, std::unique_ptr<FileReplacer> replacer = nullptr);
    ~MacroLibrary();
    MacroLibrary(const MacroLibrary&) = delete;
    MacroLibrary& operator=(const MacroLibrary&) = delete;

    // Reads the file into the two values without notifying. On any failure to
    // read it the values keep what they hold, and a file that exists but
    // cannot be read blocks every later save.
    void Load(const std::wstring& name);
    // The same from the bytes of a file.
    void LoadText(std::string_view bytes);

    // Writes the whole file from the two values' current elements. True when
    // the file now holds them; false, with nothing written, while saving is
    // blocked, and false when writing failed (SaveFailureReason says why).
    bool Save(const ShapeType<MacroRecordParam, 1, 1, 1>& params, const ShapeList<MacroRecordGroup, 1>& groups,
              const std::wstring& name);

    // The listener of both values: saves, unless saving was stopped.
    void OnMacroChanged();
    // From now on changes stay in memory only: a dry run writes nothing.
    void StopSaving() { savingStopped_ = true; }

    // Why the last save failed ("no space left on device"); empty before any
    // save and after one that succeeded. Safe to call from any thread.
    std::string SaveFailureReason() const;
    // Called on the saving thread whenever SaveFailureReason changes; once
    // this returns, the listener it replaces is no longer running.
    void SetSaveListener(std::function<void()> listener);

    // Stops every save for reason ("the program folder is read-only"), unless
    // Load stopped them already: the file was read but may not be written.
    void BlockSaving(std::string reason);

    // True when Load found a macro.xml that it could not read, or saving was
    // blocked: the library then never writes it, so the macros in it are not lost.
    bool SaveBlocked() const { return !saveBlockedReason_.empty(); }
    // True when saving is blocked although the file was read (BlockSaving).
    bool ReadButBlocked() const { return readButBlocked_; }
    // Why, in plain words ("permission denied", "it is a folder"); empty when
    // saving is not blocked.
    const std::string& SaveBlockedReason() const { return saveBlockedReason_; }
    // True when Load found a macro.xml that it could read only in part or not
    // at all: it is kept as macro.xml.bad before the first save replaces it.
    bool FileDamaged() const { return !damageReason_.empty(); }
    // Why, in plain words ("it is not valid XML"); empty when not damaged.
    const std::string& DamageReason() const { return damageReason_; }
    // Where macro.xml is.
    std::string FilePath() const { return PathOf(fileName); }

    const std::wstring fileName = L"macro.xml";
    ShapeType<MacroRecordParam, 1, 1, 1> recordParam;
    ShapeList<MacroRecordGroup, 1> groupList;

private:
    std::string PathOf(const std::wstring& name) const;
    // Keeps a damaged file beside as name.bad once, before it is replaced;
    // false, with failure saying why, when it could not be kept.
    bool KeepDamagedFile(const std::string& path, std::string& failure);
    bool Write(const std::string& path, const std::string& text, std::string& failure);
    void SetSaveFailure(std::string reason);

    std::string folder_;
    std::unique_ptr<FileReplacer> replacer_;
    // Set by Load only, before any save can run.
    std::string saveBlockedReason_;
    bool readButBlocked_ = false;
    std::string damageReason_;
    bool damagedFileOnDisk_ = false;
    std::atomic<bool> savingStopped_ = false;
    mutable std::mutex saveOutcomeMutex_;
    std::string saveFailureReason_;
    std::mutex saveListenerMutex_;
    std::function<void()> saveListener_;
};
