/*
 * Connects one HID keyboard to the program's shared values and keeps the two in step. The
 * constructor hangs a listener on each value the pages edit, opens the first matching keyboard and
 * publishes whether it is connected; a connection, whether at start or through OnHidArrival, leads
 * to Synchronise, which reads the whole keyboard under a cross-process lock and publishes modes,
 * registers, profiles, custom slot, key codes and imported macros. Register, mode, profile, colour
 * and key-assignment edits reach the device only after such a read went through whole
 * (readWhole_). ImportedMacroGroup and MergeImportedGroup turn a macro slot's record into a
 * library group.
 */
#include "keyboard/KeyboardLogic.h"

#include "device/FeatureTransfer.h"
#include "device/ProgramName.h"
#include "keyboard/CodePage.h"
#include "macro/KeyTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// Numbers that travel in the one-byte index of a frame: 0 to 255.
constexpr uint32_t kIndexLimit = 256;
// Names read from the keyboard become at most this many characters.
constexpr size_t kMaxImportedNameLength = 200;

// Two bytes in little-endian order: {0x34, 0x12} gives 0x1234.
uint16_t Little16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Profiles, modes and macro slots are each addressed in the one-byte index of
// a frame, and so are the registers (profile x modes + mode).
bool CountsAddressable(uint32_t profiles, uint32_t modes, uint32_t macroSlots) {
    // Registers are numbered profile × modes + mode, so the product must stay within the index
    // too: 4 profiles of 64 modes (256) pass, 4 of 65 (260) do not.
    return profiles <= kIndexLimit && modes <= kIndexLimit && macroSlots <= kIndexLimit &&
           uint64_t{profiles} * modes <= kIndexLimit;
}

// Interface and collection start at -1; a path whose interface stays -1 is still accepted, but one
// whose collection is anything but -1 is not.
bool Matches(const wchar_t* path) {
    int32_t vid = -1, pid = -1, interface = -1, collection = -1;
    return ParseHidDevicePath(path, &vid, &pid, nullptr, &interface, &collection) && vid == kKeyboardVendorId &&
           pid == kKeyboardProductId && (interface == kKeyboardConfigInterface || interface == -1) &&
           collection == -1;
}

}  // namespace

// Each listener is registered with this as owner and forwards only the first element, and only
// when count is nonzero; the mode and profile listeners use the selection index instead of the
// data, and the recordEnable listener does nothing.
KeyboardLogic::KeyboardLogic(HidDevice* device) : device_(device) {
    state_.factoryReset.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t,
                                                 uint32_t, int32_t) { if (count) OnFactoryReset(data[0]); }, false);
    state_.recordEnable.SetListener(this, [](int32_t, const int*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {},
                                    false);
    state_.notifyMask.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t, uint32_t,
                                               int32_t) { if (count) OnNotifyMask(data[0]); }, false);
    connectionState_.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t, uint32_t,
                                              int32_t) { if (count) OnConnection(data[0]); }, false);
    state_.selectingKeys.SetListener(this, [this](int32_t, const _reg_mode_t* data, uint32_t count, uint32_t,
                                                  uint32_t, uint32_t, int32_t) { if (count) OnRegisterEdit(data[0]); },
                                     false);
    state_.modeAttr.SetListener(this, [this](int32_t, const _mode_attr_t*, uint32_t, uint32_t, uint32_t selection,
                                             uint32_t, int32_t) { OnModeSelection(selection); }, false);
    state_.profileIndex.SetListener(this, [this](int32_t, const _profile_attr_t*, uint32_t, uint32_t,
                                                 uint32_t selection, uint32_t, int32_t tag) {
        OnProfileSelection(selection, tag);
    }, false);
    keyAssignment_.SetListener(this, [this](int32_t, const macrokey_pack_t* data, uint32_t count, uint32_t, uint32_t,
                                            uint32_t, int32_t) { if (count) OnKeyAssignment(data[0]); }, false);
    customSlot_.SetListener(this, [this](int32_t, const int* data, uint32_t count, uint32_t, uint32_t, uint32_t,
                                         int32_t tag) { if (count) OnCustomSlot(data[0], tag); }, false);
    keyColours_.SetListener(this, [this](int32_t, const rgba_t* data, uint32_t count, uint32_t, uint32_t, uint32_t,
                                         int32_t) { OnKeyColours(data, count); }, false);

    // Stays 0 with no device or no matching keyboard, so the connection state is published as 0.
    int opened = 0;
    if (device_) {
        std::lock_guard guard(device_->DeviceLock());
        if (const HidDeviceList found = EnumerateHidDevices(&kKeyboardProductId, 1))
            opened = device_->Open(found->path.c_str());
    }
    {
        // connected_ and the shared value are set together under the value's own lock, as in
        // OnHidArrival and OnHidRemoval.
        std::lock_guard guard(connectionState_.Lock());
        connected_ = opened;
        connectionState_.Current() = opened;
        connectionState_.NotifyAll(1, false);
    }

    // Only the loop callbacks are set here; the workers are started by Synchronise.
    worker1_.SetLoopCallback(this, &KeyboardLogic::PaceWorker);
    worker2_.SetLoopCallback(this, &KeyboardLogic::WaitInWorker);
}

KeyboardLogic::~KeyboardLogic() {
    if (device_) device_->Close();
    // Once every listener is gone no handler runs or starts, so none can start
    // a worker again or touch a member that is about to go.
    RemoveListeners();
    worker1_.Stop();
    worker2_.Stop();
}

// Clears the same ten listeners the constructor registers; the destructor calls it before stopping
// the workers.
void KeyboardLogic::RemoveListeners() {
    state_.factoryReset.SetListener(nullptr, nullptr, false);
    state_.recordEnable.SetListener(nullptr, nullptr, false);
    state_.notifyMask.SetListener(nullptr, nullptr, false);
    connectionState_.SetListener(nullptr, nullptr, false);
    state_.selectingKeys.SetListener(nullptr, nullptr, false);
    state_.modeAttr.SetListener(nullptr, nullptr, false);
    state_.profileIndex.SetListener(nullptr, nullptr, false);
    keyAssignment_.SetListener(nullptr, nullptr, false);
    customSlot_.SetListener(nullptr, nullptr, false);
    keyColours_.SetListener(nullptr, nullptr, false);
}

// Without a device it returns 0, which every caller compares against the expected size, so a
// missing device counts as a failed write.
int KeyboardLogic::WriteFeature(const void* data, uint8_t command, uint8_t index, uint32_t offset, uint32_t length) {
    return device_ ? ::WriteFeature(*device_, data, command, index, offset, length) : 0;
}

// As with WriteFeature, 0 without a device makes every read check fail.
int KeyboardLogic::ReadFeature(uint8_t command, uint8_t index, void* destination, uint32_t length) {
    return device_ ? ::ReadFeature(*device_, command, index, destination, length) : 0;
}

// False for any path that is not this keyboard's or that fails to open; true after the connection
// state 1 is set and published.
bool KeyboardLogic::OnHidArrival(const wchar_t* path) {
    if (!device_ || !Matches(path)) return false;
    int opened = 0;
    {
        std::lock_guard guard(device_->DeviceLock());
        opened = device_->Open(path);
    }
    if (opened == 0) return false;
    std::lock_guard guard(connectionState_.Lock());
    connected_ = 1;
    connectionState_.SetCurrent(1, 0, true, false);
    return true;
}

// Closes the device and publishes 0 for any matching path, whether or not it was open.
bool KeyboardLogic::OnHidRemoval(const wchar_t* path) {
    if (!device_ || !Matches(path)) return false;
    device_->Close();
    std::lock_guard guard(connectionState_.Lock());
    connected_ = 0;
    connectionState_.SetCurrent(0, 0, true, false);
    return true;
}

// A nonzero state reads the keyboard again. Zero stops both workers, clears readWhole_ so later
// edits are dropped, zeroes the slot capacity and publishes a key code table of all zeros.
void KeyboardLogic::OnConnection(int state) {
    if (state != 0) {
        Synchronise();
        return;
    }
    worker1_.Stop();
    worker2_.Stop();
    readWhole_ = false;
    macroSlotCapacity_ = 0;
    PublishReadState(kKeyboardNotRead);
    const macro_code_t zero{};
    keyCodes_.Assign(&zero, kKeyCodeCount, true);
    keyCodes_.NotifyPeers(0, false);
}

// Stores the state as a one-element value and notifies its peers.
void KeyboardLogic::PublishReadState(KeyboardReadState readState) {
    const int value = readState;
    state_.readState.Assign(&value, 1, false);
    state_.readState.NotifyPeers(0, false);
}

// Nothing of an earlier connection counts until this read has gone through
// whole: a keyboard that could be read only in part is never written from
// what is missing.
void KeyboardLogic::Synchronise() {
    // readWhole_ is cleared before the read, so edits arriving meanwhile are ignored. The read
    // state moves from Reading to Locked when the lock is not held within kKeyboardLockWait,
    // otherwise to Whole or Incomplete.
    worker1_.Start(this);
    worker2_.Start(this);
    readWhole_ = false;
    macroSlotCapacity_ = 0;
    PublishReadState(kKeyboardReading);
    // Under the keyboard's lock, so a change another program is making is
    // read whole or not at all.
    const CrossProcessLock lock(KeyboardLockKey(), kKeyboardLockWait);
    if (!lock.Held()) {
        PublishReadState(kKeyboardReadLocked);
        return;
    }
    const bool whole = ReadWholeKeyboard();
    readWhole_ = whole;
    PublishReadState(whole ? kKeyboardReadWhole : kKeyboardReadIncomplete);
}

// Reads the whole keyboard, command by command; a failed read ends it there.
// Lists are collected apart and stored once complete, so a read that stops
// midway leaves the values as they were.
bool KeyboardLogic::ReadWholeKeyboard() {
    // The device info block must come back full size; the three counts are little-endian words at
    // fixed offsets in it.
    uint8_t info[KeyboardDeviceInfo::kSize] = {};
    if (ReadFeature(kCommandDeviceInfo, 0, info, sizeof info) != sizeof info) return false;
    const uint32_t profiles = Little16(info + KeyboardDeviceInfo::kProfileCountAt);
    const uint32_t modes = Little16(info + KeyboardDeviceInfo::kModeCountAt);
    const uint32_t capacity = Little16(info + KeyboardDeviceInfo::kMacroSlotsAt);
    // Counts the one-byte index cannot address stop the read before anything is stored.
    if (!CountsAddressable(profiles, modes, capacity)) {
        std::fprintf(stderr,
                     "%s: the keyboard reports %u profiles, %u lighting modes and %u macro slots, "
                     "more than it can address; it is not read\n",
                     ProgramName(), profiles, modes, capacity);
        return false;
    }
    // Stored only after the check above, so ImportMacros and FreeMacroSlot never see more than 256
    // slots.
    macroSlotCapacity_ = static_cast<int>(capacity);

    // One mode record per index m, read into a list that is assigned to modeAttr only once every
    // read succeeded.
    std::vector<_mode_attr_t> modeList(modes);
    for (uint32_t m = 0; m < modes; ++m) {
        if (ReadFeature(kCommandModeAttr, static_cast<uint8_t>(m), &modeList[m], sizeof modeList[m]) !=
            sizeof modeList[m])
            return false;
    }
    // Assigned without notifying; peers hear of it in the try block below, once its selection is
    // set.
    auto& modeAttr = state_.modeAttr;
    modeAttr.Assign(modeList.data(), modes, false);

    uint8_t slot = 0;
    if (ReadFeature(kCommandCustomSlot, 0, &slot, 1) != 1) return false;
    customSlot_.Current() = slot;

    // Registers run on across profiles: with 3 modes, profile 1's mode 2 is register 5. The
    // registers buffer is refilled for each profile before being assigned to that profile's list.
    std::vector<ShapeType<_reg_mode_t, -1, 0, 1>> registerLists(profiles);
    std::vector<_profile_attr_t> profileList(profiles);
    std::vector<_reg_mode_t> registers(modes);
    uint32_t registerNumber = 0;
    for (uint32_t p = 0; p < profiles; ++p) {
        for (uint32_t m = 0; m < modes; ++m, ++registerNumber) {
            if (ReadFeature(kCommandModeRegister, static_cast<uint8_t>(registerNumber), &registers[m],
                            sizeof registers[m]) != sizeof registers[m])
                return false;
        }
        uint8_t selected = 0;
        if (ReadFeature(kCommandProfileMode, static_cast<uint8_t>(p), &selected, 1) != 1) return false;
        registerLists[p].Assign(registers.data(), modes, false);
        // Each profile's list selects the mode the keyboard reports for that profile.
        registerLists[p].Select(selected, 0, false, false);
        // Profiles are named "P0", "P1" and so on, by position.
        std::snprintf(profileList[p].name, sizeof profileList[p].name, "P%u", p);
    }
    state_.profileIndex.Assign(profileList.data(), profiles, false);
    profileRegisters_.Assign(registerLists.data(), profiles, false);

    uint8_t active = 0;
    if (ReadFeature(kCommandActiveProfile, 0, &active, 1) != 1) return false;
    // The keyboard's active profile becomes the selected list; its selected mode then becomes
    // modeAttr's selection.
    profileRegisters_.Select(active, 0, false, false);

    // Publishing waits until every list is assigned. A selection index is copied only when it lies
    // within the target list's count.
    try {
        const auto& selectedRegisters = profileRegisters_.Current();
        if (selectedRegisters.SelectionIndex() < modeAttr.Count())
            modeAttr.GetSelection().index = selectedRegisters.SelectionIndex();
        modeAttr.NotifyPeers(0, false);
        PublishSelectedRegister();
        customSlot_.NotifyPeers(1, false);
        customSlot_.NotifyOwner(1, 2);
        auto& profileIndex = state_.profileIndex;
        if (profileRegisters_.SelectionIndex() < profileIndex.Count())
            profileIndex.GetSelection().index = profileRegisters_.SelectionIndex();
        profileIndex.NotifyPeers(0, true);
    } catch (const ShapeException&) {
        // an empty list: nothing more to publish
    }

    // Every library group loses its slot id before the import, so only slots the keys refer to on
    // this keyboard get ids again, and FreeMacroSlot is not blocked by old ones.
    for (MacroRecordGroup& group : macroLibrary_.Current()) group.info.Current().id = -1;

    // Published even when the read fails: the pages then show every key unassigned.
    KeyCodeTable table{};
    // The table starts zeroed, so a failed read publishes all zeros.
    const bool keysRead = ReadKeyCodes(table);
    keyCodes_.Assign(table.data(), kKeyCodeCount, false);
    keyCodes_.NotifyPeers(0, false);
    // Macros are imported only when the key codes were read; the read is whole only if both
    // succeed.
    return keysRead && ImportMacros(table);
}

// Copies the selected profile's selected register into selectingKeys and notifies; each caller
// wraps it in a ShapeException handler.
void KeyboardLogic::PublishSelectedRegister() {
    state_.selectingKeys.Current() = profileRegisters_.Current().Current();
    state_.selectingKeys.NotifyPeers(0, false);
}

// Brings the macros the keys refer to into the library, once each. False when
// a macro could not be read.
bool KeyboardLogic::ImportMacros(const KeyCodeTable& table) {
    // A negative capacity counts as 0. A key playing a slot at or beyond the capacity is skipped,
    // as is a record with no events.
    const uint32_t capacity = static_cast<uint32_t>(std::max(0, macroSlotCapacity_.load()));
    for (const macro_code_t code : table) {
        const uint32_t slot = code.Value();
        if (!code.IsMacro() || slot >= capacity) continue;

        macro_record_t record{};
        if (ReadFeature(kCommandMacro, static_cast<uint8_t>(slot), &record, sizeof record) != sizeof record)
            return false;
        if (record.count == 0) continue;

        // A slot played by several keys is read again for each one, but the merge replaces the
        // group with the same id, so the library holds it once.
        MergeImportedGroup(macroLibrary_.Current(), ImportedMacroGroup(record, slot));
        macroLibrary_.NotifyPeers(0, false);
    }
    return true;
}

// The group takes the slot as its id. The name comes from the fixed field (up to its NUL, or the
// whole field) and is cut to 200 characters. Events are capped at kMacroEventCapacity, each
// getting the key found by its device code, 1 or 0 for pressed, and its delay.
MacroRecordGroup ImportedMacroGroup(const macro_record_t& record, uint32_t slot) {
    MacroRecordGroup group;
    MacroRecordGpInfo& info = group.info.Current();
    info.id = static_cast<int32_t>(slot);
    info.repeat = record.repeat;
    info.name = CodePageToWide(record.name, sizeof record.name, kMaxImportedNameLength);
    auto& items = group.items.Current();
    const uint32_t events = std::min<uint32_t>(record.count, kMacroEventCapacity);
    for (uint32_t e = 0; e < events; ++e) {
        const macro_record_t::Event& event = record.events[e];
        const KeyEntry& key = FindKeyByDeviceCode(event.deviceCode);
        items.push_back(MacroRecordGpItem{KeyCodeOf(key), event.Pressed() ? 1 : 0, event.Delay(), key.name});
    }
    return group;
}

// Removes only the first group with the same id, or with the same repeat count and identical
// events, then appends the new one at the end, so a merge never adds a duplicate of that kind.
void MergeImportedGroup(std::list<MacroRecordGroup>& groups, const MacroRecordGroup& group) {
    const MacroRecordGpInfo& info = group.info.Current();
    const auto same = std::find_if(groups.begin(), groups.end(), [&](const MacroRecordGroup& existing) {
        const MacroRecordGpInfo& existingInfo = existing.info.Current();
        return existingInfo.id == info.id ||
               (existingInfo.repeat == info.repeat && existing.items.Current() == group.items.Current());
    });
    if (same != groups.end()) groups.erase(same);
    groups.push_back(group);
}

// Sleeps 10 ms under the worker's run lock only when it has no timed tasks, so an idle loop does
// not spin.
int KeyboardLogic::PaceWorker(SimpleThread& worker, void*) {
    std::lock_guard guard(worker.RunLock());
    if (worker.TimedTaskCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

// Waits at most 10 ms for a stop request on each pass.
int KeyboardLogic::WaitInWorker(SimpleThread& worker, void*) {
    worker.WaitForStop(std::chrono::milliseconds(10));
    return 0;
}

// Writes the low 16 bits of the value into the control command at byte offset 10; unlike register
// edits, it does not check readWhole_.
void KeyboardLogic::OnFactoryReset(int value) {
    const uint16_t word = static_cast<uint16_t>(value);
    WriteFeature(&word, kCommandControl, 0, 10, sizeof word);
}

// Same as OnFactoryReset, at byte offset 8.
void KeyboardLogic::OnNotifyMask(int value) {
    const uint16_t word = static_cast<uint16_t>(value);
    WriteFeature(&word, kCommandControl, 0, 8, sizeof word);
}

// Stores the register in the selected profile's selected mode and writes it under its number:
// profile 2 with 4 modes, mode 1, is register 9.
void KeyboardLogic::OnRegisterEdit(const _reg_mode_t& reg) {
    if (!readWhole_) return;
    try {
        auto& registers = profileRegisters_.Current();
        registers.Current() = reg;
        const uint32_t index = profileRegisters_.SelectionIndex() * registers.Count() + registers.SelectionIndex();
        WriteFeature(&reg, kCommandModeRegister, static_cast<uint8_t>(index), 0, sizeof reg);
    } catch (const ShapeException&) {
        // no profile or mode selected yet: nothing to write
    }
}

// Selects the mode in the current profile, publishes its register and writes the mode number as
// one byte.
void KeyboardLogic::OnModeSelection(uint32_t mode) {
    if (!readWhole_) return;
    try {
        profileRegisters_.Current().Select(mode, 0, false, false);
        PublishSelectedRegister();
        const uint8_t selected = static_cast<uint8_t>(mode);
        WriteFeature(&selected, kCommandProfileMode, 0, 0, 1);
    } catch (const ShapeException&) {
        // no profile read yet
    }
}

// A nonzero tag only moves the selection here and in modeAttr; only tag 0 also writes the active
// profile to the keyboard.
void KeyboardLogic::OnProfileSelection(uint32_t profile, int32_t tag) {
    if (!readWhole_) return;
    try {
        profileRegisters_.Select(profile, 0, false, false);
        PublishSelectedRegister();
        auto& modeAttr = state_.modeAttr;
        const uint32_t selectedMode = profileRegisters_.Current().SelectionIndex();
        if (selectedMode < modeAttr.Count()) modeAttr.GetSelection().index = selectedMode;
        modeAttr.NotifyPeers(0, false);
        if (tag != 0) return;
        const uint8_t active = static_cast<uint8_t>(profile);
        WriteFeature(&active, kCommandActiveProfile, 0, 0, 1);
    } catch (const ShapeException&) {
        // no profile read yet
    }
}

// With tag 0 the slot is written first, and a failed write stops there. With any tag the slot's
// colours are then read and kept as knownColours_, the base OnKeyColours compares against.
void KeyboardLogic::OnCustomSlot(int slot, int32_t tag) {
    const uint8_t number = static_cast<uint8_t>(slot);
    if (tag == 0 && WriteFeature(&number, kCommandCustomSlot, 0, 0, 1) != 1) return;
    KeyColourTable colours{};
    if (ReadFeature(kCommandKeyColours, number, colours.data(), sizeof colours) != sizeof colours) return;
    knownColours_ = colours;
    keyColours_.Assign(colours.data(), kKeyColourCount, false);
    keyColours_.NotifyPeers(0, false);
}

// The page sends its whole table; only the keys it changed against what the
// keyboard last held here are written, over the table the keyboard holds now,
// so keys another program painted meanwhile stay as it painted them.
void KeyboardLogic::OnKeyColours(const rgba_t* colours, uint32_t count) {
    // Example: the page turns key 5 red where known held blue, while another program has turned
    // key 7 green. The merged table keeps key 7 green and takes key 5 red. Nothing is published
    // back when the slot is unchanged and the merge equals what the page sent.
    if (!readWhole_ || connected_ == 0) return;
    if (count != kKeyColourCount) {
        std::fprintf(stderr, "%s: a key colour table of %u keys was not sent (the keyboard has %u)\n",
                     ProgramName(), count, kKeyColourCount);
        return;
    }
    const CrossProcessLock lock = LockKeyboard();
    if (!lock.Held()) return;
    uint8_t slot = 0;
    KeyColourTable held{};
    if (ReadFeature(kCommandCustomSlot, 0, &slot, 1) != 1 ||
        ReadFeature(kCommandKeyColours, slot, held.data(), sizeof held) != sizeof held)
        return;
    KeyColourTable merged = held;
    for (uint32_t k = 0; k < kKeyColourCount; ++k) {
        if (!(colours[k] == knownColours_[k])) merged[k] = colours[k];
    }
    if (WriteFeature(merged.data(), kCommandKeyColours, 0, 0, sizeof merged) != sizeof merged) return;
    knownColours_ = merged;
    const bool sameSlot = customSlot_.Count() == 1 && customSlot_.Current() == slot;
    if (sameSlot && std::equal(merged.begin(), merged.end(), colours)) return;
    // Another program changed the slot or other keys: show what the keyboard holds.
    if (!sameSlot) {
        const int selected = slot;
        customSlot_.Assign(&selected, 1, false);
        customSlot_.NotifyPeers(1, false);
    }
    keyColours_.Assign(merged.data(), kKeyColourCount, false);
    keyColours_.NotifyPeers(0, false);
}

// Empty without a device.
std::string KeyboardLogic::KeyboardLockKey() const {
    return device_ ? device_->Platform().UpdateLockKey(device_->Path()) : std::string();
}

// A lock that is not held is reported on stderr; callers then send nothing.
CrossProcessLock KeyboardLogic::LockKeyboard() {
    CrossProcessLock lock(KeyboardLockKey(), kKeyboardLockWait);
    if (!lock.Held()) std::fprintf(stderr, "%s: the change was not sent: %s\n", ProgramName(), lock.Failure().c_str());
    return lock;
}

bool KeyboardLogic::ReadKeyCodes(KeyCodeTable& table) {
    return ReadFeature(kCommandKeyCodes, 0, table.data(), sizeof table) == sizeof table;
}

// Every assignment starts from the table the keyboard holds now, under the
// keyboard's lock, so an assignment another program made meanwhile stays.
void KeyboardLogic::OnKeyAssignment(const macrokey_pack_t& request) {
    // Requests are dropped while disconnected, before a whole read, or for a key index past the
    // table. Types above 2 are macros and need a nonzero slot capacity.
    if (connected_ == 0 || !readWhole_ || request.keyIndex >= kKeyCodeCount) return;
    const bool isMacro = request.type > 2;
    const int capacity = macroSlotCapacity_;
    if (isMacro && capacity <= 0) return;

    const CrossProcessLock lock = LockKeyboard();
    KeyCodeTable table{};
    if (!lock.Held() || !ReadKeyCodes(table)) return;
    macro_code_t& word = table[request.keyIndex];
    if (!isMacro) {
        // Type in the top four bits, key code in the low twelve: type 2 with key code 0x004 gives
        // 0x2004.
        word.word = static_cast<uint16_t>(request.type << 12 | (request.keyCode & 0x0FFF));
    } else {
        // For a macro, the slot number goes in the low bits (type 3, slot 5 gives 0x3005), and the
        // record is written to the slot before the table refers to it.
        const std::optional<uint32_t> slot = FreeMacroSlot(table, request.keyIndex);
        if (!slot) return;
        const uint16_t type = request.type & 0xF;
        const uint16_t value = type < 3 ? (request.keyCode & 0x0FFF) : static_cast<uint16_t>(*slot);
        word.word = static_cast<uint16_t>(type << 12 | value);
        if (WriteFeature(&request.record, kCommandMacro, static_cast<uint8_t>(*slot), 0, sizeof request.record) !=
            sizeof request.record)
            return;
    }
    // The table is read back after writing, so what is published is what the keyboard holds.
    if (WriteFeature(table.data(), kCommandKeyCodes, 0, 0, sizeof table) != sizeof table) return;
    if (!ReadKeyCodes(table)) return;
    keyCodes_.Assign(table.data(), kKeyCodeCount, false);
    keyCodes_.NotifyPeers(0, false);
}

// The lowest slot that no library group occupies and no other key plays:
// writing over a slot a key still refers to would change that key's macro.
std::optional<uint32_t> KeyboardLogic::FreeMacroSlot(const KeyCodeTable& table, uint32_t keyIndex) const {
    // Example: 4 slots, library ids 0 and 2, another key playing slot 1: slot 3 is returned. The
    // key being assigned is left out of the check, so the slot it plays now can be reused.
    const auto& groups = macroLibrary_.Current();
    const uint32_t slots = static_cast<uint32_t>(std::max(0, macroSlotCapacity_.load()));
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const bool inLibrary = std::any_of(groups.begin(), groups.end(), [&](const MacroRecordGroup& group) {
            return group.info.Current().id == static_cast<int32_t>(slot);
        });
        bool onKeys = false;
        for (uint32_t k = 0; k < kKeyCodeCount && !onKeys; ++k)
            onKeys = k != keyIndex && table[k].IsMacro() && table[k].Value() == slot;
        if (!inLibrary && !onKeys) return slot;
    }
    return std::nullopt;
}
