/*
 * Write feeds bytes one at a time through PutByte, which sends a 255-byte sub-block each time the
 * buffer fills. FlushBlock must be called to send the last partial block, and reads and seeks
 * raise.
 */
#include "image/gif/GIFWriter.h"

#include "image/gif/GIFException.h"

std::size_t TGIFWriter::Read(void*, std::size_t) { RaiseGIFError("Invalid stream operation"); }

std::int64_t TGIFWriter::Seek(std::int64_t, platform::SeekOrigin) { RaiseGIFError("Invalid stream operation"); }

std::size_t TGIFWriter::Write(const void* Buffer, std::size_t Count) {
    const auto* p = static_cast<const std::uint8_t*>(Buffer);
    for (std::size_t i = 0; i < Count; ++i) PutByte(p[i]);
    return Count;
}

void TGIFWriter::FlushBlock() {
    if (count_ == 0) return;
    // buffer_[0] holds the length byte, so the block and its data in buffer_[1..count_] go out in
    // one write.
    buffer_[0] = static_cast<std::uint8_t>(count_);
    target_.WriteBuffer(buffer_, static_cast<std::size_t>(count_) + 1);
    count_ = 0;
}
