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
// can be read but not parsed is kept beside as macro.xml.bad before the first
// save replaces it, so the user's data can still be recovered.
#pragma once

#include "macro/FileReplacer.h"
#include "macro/MacroRecord.h"

#include <memory>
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
    // blocked.
    bool Save(const ShapeType<MacroRecordParam, 1, 1, 1>& params, const ShapeList<MacroRecordGroup, 1>& groups,
              const std::wstring& name);

    // The listener of both values: saves.
    void OnMacroChanged();

    // True when Load found a macro.xml that it could not read: the library
    // then never writes it, so the macros in it are not lost.
    bool SaveBlocked() const { return !saveBlockedReason_.empty(); }
    // Why, in plain words ("permission denied", "it is a folder"); empty when
    // saving is not blocked.
    const std::string& SaveBlockedReason() const { return saveBlockedReason_; }
    // Where macro.xml is.
    std::string FilePath() const { return PathOf(fileName); }

    const std::wstring fileName = L"macro.xml";
    ShapeType<MacroRecordParam, 1, 1, 1> recordParam;
    ShapeList<MacroRecordGroup, 1> groupList;

private:
    std::string PathOf(const std::wstring& name) const;
    // Keeps an unparsable file beside as name.bad once, before it is replaced.
    bool KeepUnparsableFile(const std::string& path);

    std::string folder_;
    std::unique_ptr<FileReplacer> replacer_;
    // Set by Load only, before any save can run.
    std::string saveBlockedReason_;
    bool unparsableFileOnDisk_ = false;
};
