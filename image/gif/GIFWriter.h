#pragma once
// A write-only stream that cuts what it is given into GIF data sub-blocks.
#include "platform/Stream.h"

#include <cstdint>

class TGIFWriter : public platform::Stream {
public:
    explicit TGIFWriter(platform::Stream& Target) : target_(Target) {}
    ~TGIFWriter() override = default;

    std::size_t Read(void* Buffer, std::size_t Count) override;                      // raises
    std::int64_t Seek(std::int64_t Offset, platform::SeekOrigin Origin) override;   // raises
    std::size_t Write(const void* Buffer, std::size_t Count) override;

    void PutByte(std::uint8_t Value) {
        buffer_[1 + count_++] = Value;
        if (count_ == 255) FlushBlock();
    }
    // Emits the collected bytes as one sub-block (nothing when there are none).
    void FlushBlock();

private:
    platform::Stream& target_;
    std::uint8_t buffer_[256];
    int count_ = 0;
};
