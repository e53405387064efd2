/*
 * Splits a block into frames and moves them through the device as feature reports. SendReport and
 * ReceiveReport each wrap one frame in a zeroed report, so byte 0 stays report ID 0, and hold the
 * transfer lock for one driver call only. WriteFeature sends data chunk by chunk; ReadFeature
 * sends a dataless request per chunk through WriteFeature, then takes the answer.
 */
#include "device/FeatureTransfer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

using Report = std::array<uint8_t, kHidReportSize>;

bool SendReport(HidDevice& device, const FeatureFrame& frame) {
    Report report{};
    std::memcpy(report.data() + 1, &frame, sizeof frame);
    std::lock_guard transfer(device.TransferLock());
    const HidHandle handle = device.WriteHandle();
    return handle != 0 && device.Platform().SetFeature(handle, report.data(), report.size());
}

bool ReceiveReport(HidDevice& device, FeatureFrame& frame) {
    Report report{};
    {
        std::lock_guard transfer(device.TransferLock());
        const HidHandle handle = device.ReadHandle();
        if (handle == 0 || !device.Platform().GetFeature(handle, report.data(), report.size())) return false;
    }
    // Copied out after the lock is released.
    std::memcpy(&frame, report.data() + 1, sizeof frame);
    return true;
}

}  // namespace

int WriteFeature(HidDevice& device, const void* data, uint8_t command, uint8_t index, uint32_t offset,
                 uint32_t length) {
    FeatureFrame frame{};
    frame.offset = offset;
    frame.command = command;
    frame.index = index;
    const auto* source = static_cast<const uint8_t*>(data);
    uint32_t sent = 0;
    while (sent < length) {
        // Length 1000 goes as chunks of 512 and 488, the second at offset 512.
        const uint32_t chunk = std::min(length - sent, kMaxChunkLength);
        frame.length = static_cast<uint16_t>(chunk);
        // With null data the zeroed frame's data is never written, so every chunk carries zeros.
        if (source) std::memcpy(frame.data, source + sent, chunk);
        std::lock_guard exchange(device.ExchangeLock());
        if (!SendReport(device, frame)) break;
        frame.offset += chunk;
        sent += chunk;
    }
    // A failed second chunk of 1000 returns 512.
    return static_cast<int>(sent);
}

int ReadFeature(HidDevice& device, uint8_t command, uint8_t index, void* destination, uint32_t length) {
    const uint8_t answerCommand = command | kReadRequestBit;
    auto* target = static_cast<uint8_t*>(destination);
    uint32_t received = 0;
    while (received < length) {
        const uint32_t chunk = std::min(length - received, kMaxChunkLength);
        std::lock_guard exchange(device.ExchangeLock());
        // The request names the chunk's offset and length, with no data.
        if (WriteFeature(device, nullptr, answerCommand, index, received, chunk) != static_cast<int>(chunk)) break;
        FeatureFrame answer{};
        if (!ReceiveReport(device, answer)) break;
        // Drops an answer meant for another request.
        if (answer.command != answerCommand || answer.offset != received || answer.index != index) break;
        std::memcpy(target + received, answer.data, chunk);
        received += chunk;
    }
    return static_cast<int>(received);
}
