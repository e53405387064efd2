#include "keyboard/KeyboardLogic.h"

#include "device/FeatureTransfer.h"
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

// Register and macro-slot numbers travel in the one-byte index of a frame.
constexpr uint32_t kIndexLimit = 256;
// Names read from the keyboard become at most this many characters.
constexpr size_t kMaxImportedNameLength = 200;

uint16_t Little16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

bool Matches(const wchar_t* path) {
    int32_t vid = -1, pid = -1, interface = -1, collection = -1;
    return ParseHidDevicePath(path, &vid, &pid, nullptr, &interface, &collection) && vid == kKeyboardVendorId &&
           pid == kKeyboardProductId && (interface == kKeyboardConfigInterface || interface == -1) &&
           collection == -1;
}

}  // namespace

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

    int opened = 0;
    if (device_) {
        std::lock_guard guard(device_->DeviceLock());
        if (const HidDeviceList found = EnumerateHidDevices(&kKeyboardProductId, 1))
            opened = device_->Open(found->path.c_str());
    }
    {
        std::lock_guard guard(connectionState_.Lock());
        connected_ = opened;
        connectionState_.Current() = opened;
        connectionState_.NotifyAll(1, false);
    }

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

int KeyboardLogic::WriteFeature(const void* data, uint8_t command, uint8_t index, uint32_t offset, uint32_t length) {
    return device_ ? ::WriteFeature(*device_, data, command, index, offset, length) : 0;
}

int KeyboardLogic::ReadFeature(uint8_t command, uint8_t index, void* destination, uint32_t length) {
    return device_ ? ::ReadFeature(*device_, command, index, destination, length) : 0;
}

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

bool KeyboardLogic::OnHidRemoval(const wchar_t* path) {
    if (!device_ || !Matches(path)) return false;
    device_->Close();
    std::lock_guard guard(connectionState_.Lock());
    connected_ = 0;
    connectionState_.SetCurrent(0, 0, true, false);
    return true;
}

void KeyboardLogic::OnConnection(int state) {
    if (state != 0) {
        Synchronise();
        return;
    }
    worker1_.Stop();
    worker2_.Stop();
    const macro_code_t zero{};
    keyCodes_.Assign(&zero, kKeyCodeCount, true);
    keyCodes_.NotifyPeers(0, false);
}

// Reads the whole keyboard, command by command; a failed read ends it there.
void KeyboardLogic::Synchronise() {
    worker1_.Start(this);
    worker2_.Start(this);

    uint8_t info[KeyboardDeviceInfo::kSize] = {};
    if (ReadFeature(kCommandDeviceInfo, 0, info, sizeof info) != sizeof info) return;
    const uint32_t profiles = Little16(info + KeyboardDeviceInfo::kProfileCountAt);
    const uint32_t modes = Little16(info + KeyboardDeviceInfo::kModeCountAt);
    // Registers are addressed by profile x modes + mode in one byte: more would
    // wrap onto other modes' registers, so such a keyboard is not read at all.
    if (profiles * modes > kIndexLimit) return;
    macroSlotCapacity_ = Little16(info + KeyboardDeviceInfo::kMacroSlotsAt);

    auto& modeAttr = state_.modeAttr;
    modeAttr.Assign(nullptr, 0, false);
    for (uint32_t m = 0; m < modes; ++m) {
        _mode_attr_t mode{};
        if (ReadFeature(kCommandModeAttr, static_cast<uint8_t>(m), &mode, sizeof mode) != sizeof mode) return;
        modeAttr.Append(mode);
    }

    uint8_t slot = 0;
    if (ReadFeature(kCommandCustomSlot, 0, &slot, 1) != 1) return;
    customSlot_.Current() = slot;

    state_.profileIndex.Assign(nullptr, 0, false);
    profileRegisters_.Assign(nullptr, 0, false);
    uint32_t registerNumber = 0;
    for (uint32_t p = 0; p < profiles; ++p) {
        ShapeType<_reg_mode_t, -1, 0, 1> registers;
        for (uint32_t m = 0; m < modes; ++m, ++registerNumber) {
            _reg_mode_t reg{};
            if (ReadFeature(kCommandModeRegister, static_cast<uint8_t>(registerNumber), &reg, sizeof reg) !=
                sizeof reg)
                return;
            registers.Append(reg);
        }
        uint8_t selected = 0;
        if (ReadFeature(kCommandProfileMode, static_cast<uint8_t>(p), &selected, 1) != 1) return;
        registers.Select(selected, 0, false, false);
        profileRegisters_.Append(registers);
        _profile_attr_t profile{};
        std::snprintf(profile.name, sizeof profile.name, "P%u", p);
        state_.profileIndex.Append(profile);
    }

    uint8_t active = 0;
    if (ReadFeature(kCommandActiveProfile, 0, &active, 1) != 1) return;
    profileRegisters_.Select(active, 0, false, false);

    try {
        const auto& registers = profileRegisters_.Current();
        if (registers.SelectionIndex() < modeAttr.Count()) modeAttr.GetSelection().index = registers.SelectionIndex();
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

    for (MacroRecordGroup& group : macroLibrary_.Current()) group.info.Current().id = -1;

    const macro_code_t zero{};
    keyCodes_.Assign(&zero, kKeyCodeCount, true);
    ReadFeature(kCommandKeyCodes, 0, keyCodes_.Data(), kKeyCodeCount * sizeof(macro_code_t));
    keyCodes_.NotifyPeers(0, false);

    ImportMacros();
}

void KeyboardLogic::PublishSelectedRegister() {
    state_.selectingKeys.Current() = profileRegisters_.Current().Current();
    state_.selectingKeys.NotifyPeers(0, false);
}

// Brings the macros the keys refer to into the library, once each.
void KeyboardLogic::ImportMacros() {
    const uint32_t capacity = static_cast<uint32_t>(std::max(0, macroSlotCapacity_.load()));
    for (uint32_t k = 0; k < keyCodes_.Count(); ++k) {
        const macro_code_t code = keyCodes_.At(k);
        const uint32_t slot = code.Value();
        if ((code.word & 0xF000) <= 0x2000 || slot >= capacity || slot >= kIndexLimit) continue;

        macro_record_t record{};
        if (ReadFeature(kCommandMacro, static_cast<uint8_t>(slot), &record, sizeof record) != sizeof record) return;
        if (record.count == 0) continue;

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

        auto& groups = macroLibrary_.Current();
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const MacroRecordGroup& existing) {
            const MacroRecordGpInfo& existingInfo = existing.info.Current();
            return existingInfo.id == info.id ||
                   (existingInfo.repeat == info.repeat && existing.items.Current() == group.items.Current());
        });
        if (same != groups.end()) groups.erase(same);
        groups.push_back(group);
        macroLibrary_.NotifyPeers(0, false);
    }
}

int KeyboardLogic::PaceWorker(SimpleThread& worker, void*) {
    std::lock_guard guard(worker.RunLock());
    if (worker.TimedTaskCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

int KeyboardLogic::WaitInWorker(SimpleThread& worker, void*) {
    worker.WaitForStop(std::chrono::milliseconds(10));
    return 0;
}

void KeyboardLogic::OnFactoryReset(int value) {
    const uint16_t word = static_cast<uint16_t>(value);
    WriteFeature(&word, kCommandControl, 0, 10, sizeof word);
}

void KeyboardLogic::OnNotifyMask(int value) {
    const uint16_t word = static_cast<uint16_t>(value);
    WriteFeature(&word, kCommandControl, 0, 8, sizeof word);
}

void KeyboardLogic::OnRegisterEdit(const _reg_mode_t& reg) {
    try {
        auto& registers = profileRegisters_.Current();
        registers.Current() = reg;
        const uint32_t index = profileRegisters_.SelectionIndex() * registers.Count() + registers.SelectionIndex();
        WriteFeature(&reg, kCommandModeRegister, static_cast<uint8_t>(index), 0, sizeof reg);
    } catch (const ShapeException&) {
        // no profile or mode selected yet: nothing to write
    }
}

void KeyboardLogic::OnModeSelection(uint32_t mode) {
    try {
        profileRegisters_.Current().Select(mode, 0, false, false);
        PublishSelectedRegister();
        const uint8_t selected = static_cast<uint8_t>(mode);
        WriteFeature(&selected, kCommandProfileMode, 0, 0, 1);
    } catch (const ShapeException&) {
        // no profile read yet
    }
}

void KeyboardLogic::OnProfileSelection(uint32_t profile, int32_t tag) {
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

void KeyboardLogic::OnCustomSlot(int slot, int32_t tag) {
    const uint8_t number = static_cast<uint8_t>(slot);
    if (tag == 0 && WriteFeature(&number, kCommandCustomSlot, 0, 0, 1) != 1) return;
    rgba_t colours[kKeyColourCount];
    if (ReadFeature(kCommandKeyColours, number, colours, sizeof colours) != sizeof colours) return;
    keyColours_.Assign(colours, kKeyColourCount, false);
    keyColours_.NotifyPeers(0, false);
}

void KeyboardLogic::OnKeyColours(const rgba_t* colours, uint32_t count) {
    WriteFeature(colours, kCommandKeyColours, 0, 0, count * sizeof(rgba_t));
}

void KeyboardLogic::OnKeyAssignment(const macrokey_pack_t& request) {
    if (connected_ == 0) return;
    if (request.type <= 2) {
        if (request.keyIndex >= kKeyCodeCount) return;
        keyCodes_.At(request.keyIndex).word = static_cast<uint16_t>(request.type << 12 | (request.keyCode & 0x0FFF));
        WriteAndReadBackKeyCodes();
        return;
    }
    const int capacity = macroSlotCapacity_;
    if (capacity <= 0) return;
    const auto& groups = macroLibrary_.Current();
    const auto taken = [&](uint32_t slot) {
        return std::any_of(groups.begin(), groups.end(), [&](const MacroRecordGroup& group) {
            return group.info.Current().id == static_cast<int32_t>(slot);
        });
    };
    // Slots past 255 cannot be addressed in a frame's one-byte index.
    const uint32_t slots = std::min<uint32_t>(static_cast<uint32_t>(capacity), kIndexLimit);
    uint32_t slot = 0;
    while (slot < slots && taken(slot)) ++slot;
    if (slot == slots || request.keyIndex >= kKeyCodeCount) return;

    const uint16_t type = request.type & 0xF;
    const uint16_t value = type < 3 ? (request.keyCode & 0x0FFF) : static_cast<uint16_t>(slot);
    keyCodes_.At(request.keyIndex).word = static_cast<uint16_t>(type << 12 | value);
    if (WriteFeature(&request.record, kCommandMacro, static_cast<uint8_t>(slot), 0, sizeof request.record) !=
        sizeof request.record)
        return;
    WriteAndReadBackKeyCodes();
}

void KeyboardLogic::WriteAndReadBackKeyCodes() {
    constexpr uint32_t kTableSize = kKeyCodeCount * sizeof(macro_code_t);
    if (WriteFeature(keyCodes_.Data(), kCommandKeyCodes, 0, 0, kTableSize) != kTableSize) return;
    if (ReadFeature(kCommandKeyCodes, 0, keyCodes_.Data(), kTableSize) == kTableSize) keyCodes_.NotifyPeers(0, false);
}
