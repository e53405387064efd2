#include "device/HidDevice.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <regex>
#include <utility>
#include <string>
#include <vector>

namespace {

// The HID device-interface class, as the diagnostic lines print it.
constexpr const char* kHidClassGuidText = "4d1e55b2-f16f-11cf-88cb001111000030";

// The number that digits spell in base (10 or 16). Nothing when a character
// is not a digit of that base or the number does not fit: a path comes from
// outside and must never make the parser throw.
std::optional<int32_t> NumberValue(const std::wstring& digits, int base) {
    if (digits.empty()) return std::nullopt;
    int64_t value = 0;
    for (const wchar_t c : digits) {
        const int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                          : c >= L'a' && c <= L'f' ? c - L'a' + 10
                          : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                   : base;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
        if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

struct ParsedPath {
    int32_t vid = -1, pid = -1, revision = -1, interface = -1, collection = -1;
};

// Reads a hexadecimal capture into out (-1 when the group took no part in the
// match). False when the capture is not a number.
bool ReadHexGroup(const std::wssub_match& group, int32_t& out) {
    if (!group.matched) {
        out = -1;
        return true;
    }
    const std::optional<int32_t> value = NumberValue(group.str(), 16);
    if (!value) return false;
    out = *value;
    return true;
}

// The Windows device-interface form. The optional groups repeat outside their
// parentheses, so each keeps only the last character of its element. The
// pattern admits any letter; an element that is not hexadecimal makes the
// path unreadable.
bool ParseWindowsForm(const std::wstring& path, ParsedPath& parsed) {
    static const std::wregex pattern(
        L"hid#vid_([\\da-zA-Z]{4})&pid_([\\da-zA-Z]{4})(&rev_([\\da-zA-Z]){4})?(&mi_([\\da-zA-Z]){2})?"
        L"(&col([\\da-zA-Z]){2})?",
        std::regex::ECMAScript | std::regex::icase);
    std::wsmatch match;
    if (!std::regex_search(path, match, pattern)) return false;
    ParsedPath read;
    if (!ReadHexGroup(match[1], read.vid) || !ReadHexGroup(match[2], read.pid) ||
        !ReadHexGroup(match[4], read.revision) || !ReadHexGroup(match[6], read.interface) ||
        !ReadHexGroup(match[8], read.collection))
        return false;
    parsed = read;
    return true;
}

// The Linux sysfs device path: the last HID element names bus, vid and pid; on
// USB the element before it is the interface ("1-4:1.3": configuration 1,
// interface 3). An interface number too large for an int makes the path
// unreadable.
bool ParseLinuxForm(const std::wstring& path, ParsedPath& parsed) {
    static const std::wregex hidElement(L"([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})\\.[0-9A-Fa-f]+");
    static const std::wregex usbInterface(L"[0-9]+-[0-9.]+:[0-9]+\\.([0-9]+)");
    std::vector<std::wstring> elements;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find(L'/', start), path.size());
        elements.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    for (size_t i = elements.size(); i-- > 0;) {
        std::wsmatch match;
        if (!std::regex_match(elements[i], match, hidElement)) continue;
        // Four hexadecimal digits each, by the pattern.
        const auto hex = [&](size_t group) { return *NumberValue(match[group].str(), 16); };
        ParsedPath read{hex(2), hex(3), -1, -1, -1};
        std::wsmatch usb;
        if (hex(1) == 0x0003 && i > 0 && std::regex_match(elements[i - 1], usb, usbInterface)) {
            const std::optional<int32_t> interface = NumberValue(usb[1].str(), 10);
            if (!interface) return false;
            read.interface = *interface;
        }
        parsed = read;
        return true;
    }
    return false;
}

}  // namespace

void HidDeviceInfoDeleter::operator()(HidDeviceInfo* head) const {
    while (head) delete std::exchange(head, head->next);
}

bool ParseHidDevicePath(const wchar_t* path, int32_t* vid, int32_t* pid, int32_t* revision, int32_t* interface,
                        int32_t* collection) {
    if (!path) return false;
    const std::wstring text(path);
    ParsedPath parsed;
    if (!ParseWindowsForm(text, parsed) && !ParseLinuxForm(text, parsed)) return false;
    if (vid) *vid = parsed.vid;
    if (pid) *pid = parsed.pid;
    if (revision) *revision = parsed.revision;
    if (interface) *interface = parsed.interface;
    if (collection) *collection = parsed.collection;
    return true;
}

HidDeviceList EnumerateHidDevices(const int32_t* pids, size_t count) {
    std::printf("got classs: guid={%s}\n", kHidClassGuidText);
    HidDeviceList head;
    HidDeviceInfo* last = nullptr;
    int index = 0;
    for (const std::wstring& path : CurrentHidPlatform().EnumerateInterfaces()) {
        std::printf("enum interface: guid={%s} index=%d\n", kHidClassGuidText, index++);
        HidDeviceInfo found;
        if (!ParseHidDevicePath(path.c_str(), &found.vid, &found.pid, nullptr, &found.interface, &found.collection))
            continue;
        if (!pids || std::find(pids, pids + count, found.pid) == pids + count) continue;
        if (found.vid != kKeyboardVendorId || found.interface != kKeyboardConfigInterface) continue;
        found.path = path;
        auto* record = new HidDeviceInfo(std::move(found));
        if (last)
            last->next = record;
        else
            head.reset(record);
        last = record;
    }
    std::fflush(stdout);
    return head;
}

HidWaitable RegisterHidNotification(void* window) {
    if (!window) return kNoHidWaitable;
    return CurrentHidPlatform().StartWatching();
}

HidDevice::HidDevice(HidPlatform& platform) : platform_(platform) {}

HidDevice::~HidDevice() { Close(); }

int HidDevice::Open(const wchar_t* path) {
    if (!path) return 0;
    lastOpenError_ = HidOpenError::None;
    {
        std::lock_guard transfer(transferLock_);
        path_ = path;
    }
    int opened = 0;
    opened += OpenOne(path, HidAccess::Write, writeHandle_) != kInvalidHidHandle;
    opened += OpenOne(path, HidAccess::Read, readHandle_) != kInvalidHidHandle;
    return opened;
}

HidHandle HidDevice::OpenOne(const wchar_t* path, HidAccess access, HidHandle& slot) {
    if (slot != 0) {
        std::lock_guard transfer(transferLock_);
        platform_.Close(slot);
        slot = 0;
    }
    HidOpenError error = HidOpenError::None;
    const HidHandle handle = platform_.Open(path, access, &error);
    if (handle == kInvalidHidHandle && lastOpenError_ == HidOpenError::None) lastOpenError_ = error;
    std::printf("open dev: %08x\n", static_cast<unsigned>(handle));
    std::fflush(stdout);
    std::lock_guard transfer(transferLock_);
    slot = handle;
    return handle;
}

void HidDevice::Close() {
    std::lock_guard device(deviceLock_);
    CloseOne(readHandle_);
    CloseOne(writeHandle_);
}

void HidDevice::CloseOne(HidHandle& slot) {
    if (slot == 0) return;
    platform_.CancelIo(slot);
    std::lock_guard transfer(transferLock_);
    if (platform_.Close(slot)) slot = 0;
}

std::wstring HidDevice::Path() const {
    std::lock_guard transfer(transferLock_);
    return path_;
}

bool HidDevice::IsConnected() const {
    const auto usable = [](HidHandle handle) { return handle != 0 && handle != kInvalidHidHandle; };
    return usable(readHandle_) || usable(writeHandle_);
}
