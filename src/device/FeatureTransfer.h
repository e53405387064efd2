// The feature-report frame and the two chunked transfers through a HidDevice.
//
// Every exchange with the keyboard is a 521-byte feature report: byte 0 the
// report ID (0), then a 520-byte frame. A write sends a block in chunks of at
// most 512 bytes; a read sends a request (the command with bit 7 set) for each
// chunk and accepts only the answer that echoes its command, offset and index.
// The transfer lock is held for exactly one driver call, so another thread's
// transfer may fall between a request and its answer: the echo check rejects
// an answer that belongs to someone else. A transfer on a closed device fails
// at once.
#pragma once

#include "device/HidDevice.h"

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "frames are little-endian, copied as they are");

inline constexpr uint32_t kMaxChunkLength = 512;
// Bit 7 of the command byte marks a read request and its answer.
inline constexpr uint8_t kReadRequestBit = 0x80;

#pragma pack(push, 1)
// The frame of one report, behind the report ID byte.
struct FeatureFrame {
    uint32_t offset;   // byte offset of this chunk within the addressed object
    uint16_t length;   // data bytes this chunk carries, 1-512
    uint8_t command;   // command code; a read request and its answer have bit 7 set
    uint8_t index;     // element, slot or profile number
    uint8_t data[kMaxChunkLength];
};
#pragma pack(pop)
static_assert(sizeof(FeatureFrame) == 520);
static_assert(sizeof(FeatureFrame) + 1 == kHidReportSize);

// Sends length bytes of data (zeros when data is null) to object (command,
// index) starting at offset. Returns the bytes the device accepted: length on
// success, less when a chunk failed.
int WriteFeature(HidDevice& device, const void* data, uint8_t command, uint8_t index, uint32_t offset,
                 uint32_t length);

// Reads length bytes of object (command, index) from offset 0 into
// destination. Returns the bytes received: length on success, less when a
// request, an answer or its echo failed; nothing past the last good chunk is
// written.
int ReadFeature(HidDevice& device, uint8_t command, uint8_t index, void* destination, uint32_t length);
