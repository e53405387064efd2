// KeyboardLogic: the device side of keylume. It holds the keyboard's state in
// shared values linked to the pages' values, reads the whole keyboard at every
// connection and publishes it, and turns every change a page makes into
// feature-report commands.
//
// The pages never call it and it never calls them: each side changes its own
// member of a group and notifies. Every change handler runs on the delivery
// thread of the shared values, one at a time, so every transfer runs there
// too. The main window constructs it with the HidDevice it owns (lent, not
// owned) and calls OnHidArrival/OnHidRemoval for its device notices, on the
// main window's thread.
//
// Publishing a value means NotifyPeers with tag 0 and no force: the pages take
// the new content, the logic's own handler does not run again.
//
// Whether the last connection's read went through whole is published in
// "kb.read.state"; after a read that stopped early the logic writes nothing it
// would build from what it could not read. Whole tables (key codes, key
// colours) are rewritten from what the keyboard holds at that moment, read
// under the keyboard's CrossProcessLock, so that keylume and keylumectl never
// write over each other's changes.
#pragma once

#include "device/CrossProcessLock.h"
#include "device/HidDevice.h"
#include "keyboard/KeyboardRecords.h"
#include "keyboard/KeyboardStateSet.h"
#include "keyboard/SimpleThread.h"
#include "macro/MacroRecord.h"
#include "shape/ShapeList.h"
#include "shape/ShapeType.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

// Command codes of the keyboard (a read request and its answer carry bit 7).
enum KeyboardCommand : uint8_t {
    kCommandDeviceInfo = 1,    // read 90 bytes
    kCommandControl = 2,       // write at offset 8 (notify mask) or 10 (factory reset)
    kCommandModeAttr = 3,      // read, index = mode
    kCommandProfileMode = 4,   // read index = profile; write the active profile's selected mode
    kCommandModeRegister = 5,  // read and write, index = profile x modes + mode
    kCommandActiveProfile = 6,
    kCommandKeyColours = 7,    // read index = custom slot; write the current slot's colours
    kCommandCustomSlot = 8,
    kCommandKeyCodes = 9,
    kCommandMacro = 10,        // index = macro slot
};

// The device information block (command 1): counts at fixed offsets, little-endian.
struct KeyboardDeviceInfo {
    static constexpr uint32_t kSize = 90;
    static constexpr size_t kProfileCountAt = 78;
    static constexpr size_t kModeCountAt = 80;
    static constexpr size_t kMacroSlotsAt = 84;
};

// The library group of a macro read from the keyboard's slot: its name in
// the system code page, its repeat, and its events as key codes and names.
MacroRecordGroup ImportedMacroGroup(const macro_record_t& record, uint32_t slot);
// Puts an imported group at the end of groups, in place of the first group
// that has its slot, or the same repeat and events.
void MergeImportedGroup(std::list<MacroRecordGroup>& groups, const MacroRecordGroup& group);

class KeyboardLogic {
public:
    // Joins the groups, finds and opens the keyboard and publishes the
    // connection state (0, or the number of handles opened); the full read
    // follows on the delivery thread.
    explicit KeyboardLogic(HidDevice* device);
    // Closes the device, waits for a running handler to end, stops the workers.
    ~KeyboardLogic();
    KeyboardLogic(const KeyboardLogic&) = delete;
    KeyboardLogic& operator=(const KeyboardLogic&) = delete;

    int WriteFeature(const void* data, uint8_t command, uint8_t index, uint32_t offset, uint32_t length);
    int ReadFeature(uint8_t command, uint8_t index, void* destination, uint32_t length);

    // True when path is the keyboard's configuration interface and it opened.
    bool OnHidArrival(const wchar_t* path);
    // True when path is the keyboard's configuration interface; it is closed.
    bool OnHidRemoval(const wchar_t* path);

    // Macro slots the keyboard offers; 0 until its device information was read.
    int MacroSlotCapacity() const { return macroSlotCapacity_; }

    // The key of the keyboard's CrossProcessLock, which every whole-table
    // change holds from its read to its write; empty without a device.
    std::string KeyboardLockKey() const;

    // How long a change waits for another program's change of the same keyboard.
    static constexpr std::chrono::milliseconds kKeyboardLockWait{5000};

private:
    using KeyCodeTable = std::array<macro_code_t, kKeyCodeCount>;
    using KeyColourTable = std::array<rgba_t, kKeyColourCount>;

    void OnConnection(int state);
    void Synchronise();
    bool ReadWholeKeyboard();
    void PublishReadState(KeyboardReadState readState);
    bool ImportMacros(const KeyCodeTable& table);
    bool ReadKeyCodes(KeyCodeTable& table);
    std::optional<uint32_t> FreeMacroSlot(const KeyCodeTable& table, uint32_t keyIndex) const;
    // The keyboard's lock, held around a read-modify-write of a whole table;
    // says on standard error when it could not be had.
    CrossProcessLock LockKeyboard();
    void OnFactoryReset(int value);
    void OnNotifyMask(int value);
    void OnRegisterEdit(const _reg_mode_t& reg);
    void OnModeSelection(uint32_t mode);
    void OnProfileSelection(uint32_t profile, int32_t tag);
    void OnCustomSlot(int slot, int32_t tag);
    void OnKeyColours(const rgba_t* colours, uint32_t count);
    void OnKeyAssignment(const macrokey_pack_t& request);
    void RemoveListeners();
    // Publishes the active profile's selected register as the one being edited.
    void PublishSelectedRegister();
    // The workers' loop callbacks: both idle in steps of about 10 ms.
    int PaceWorker(SimpleThread& worker, void* owner);
    int WaitInWorker(SimpleThread& worker, void* owner);

    ShapeList<MacroRecordGroup, 1> macroLibrary_;
    ShapeType<rgba_t, 1000, kKeyColourCount, 1> keyColours_;
    ShapeType<int, 1000, 1, 1> connectionState_;
    ShapeType<int, 1001, 1, 1> customSlot_;
    ShapeType<macrokey_pack_t, 10000, 1, 1> keyAssignment_;
    ShapeType<macro_code_t, 2, kKeyCodeCount, 1> keyCodes_;
    // One register list per profile; the selection is the active profile, each
    // list's selection that profile's selected mode. Not linked.
    ShapeType<ShapeType<_reg_mode_t, -1, 0, 1>, -1, 0, 0> profileRegisters_;
    SimpleThread worker1_;
    SimpleThread worker2_;
    KeyboardStateSet state_{true};
    HidDevice* device_;
    std::atomic<int> macroSlotCapacity_{0};
    // The last connection's read went through whole. Delivery thread only.
    bool readWhole_ = false;
    // The custom slot's colours as this logic last read or wrote them, to tell
    // which keys a page changed.
    KeyColourTable knownColours_{};
    // The connection state as the logic last stored it, for handlers on the
    // delivery thread: they may not take another value's lock inside a delivery.
    std::atomic<int> connected_{0};
};
