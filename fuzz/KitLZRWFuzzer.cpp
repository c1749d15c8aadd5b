// The kit's LZRW block decoder, its chunked streams and the stream records. The first byte picks
// what the rest is fed to; the round-trip mode checks that every input up to a block survives
// compression unchanged.
#include "kit/base/KitLZRW.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void DecodeBlock(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(KitLZRWBlockSize);
    KitDecompressLZRW(data, size, out.data(), out.size());
}

void DecodeStream(const std::uint8_t* data, std::size_t size) {
    platform::ByteViewStream in(data, size);
    platform::MemoryStream out;
    KitDecompressStream(in, out);
}

// Records as the list containers read them: short strings, integers and payloads in either form.
void ReadRecords(const std::uint8_t* data, std::size_t size) {
    platform::ByteViewStream in(data, size);
    while (in.Remaining() > 0) {
        switch (KitReadByte(in) % 4) {
        case 0: KitReadShortString(in); break;
        case 1: KitReadInteger(in); break;
        case 2: KitReadPayload(in, false); break;
        default: KitReadPayload(in, true); break;
        }
    }
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = size < KitLZRWBlockSize ? size : KitLZRWBlockSize;
    std::vector<std::uint8_t> block(n + KitLZRWOvershoot);
    const std::size_t length = KitCompressLZRW(data, block.data(), n);
    if (length > n + 1) std::abort();
    std::vector<std::uint8_t> back(KitLZRWBlockSize);
    if (KitDecompressLZRW(block.data(), length, back.data(), back.size()) != n) std::abort();
    if (n != 0 && std::memcmp(back.data(), data, n) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return 0;
    try {
        switch (Data[0] % 4) {
        case 0: DecodeBlock(Data + 1, Size - 1); break;
        case 1: DecodeStream(Data + 1, Size - 1); break;
        case 2: ReadRecords(Data + 1, Size - 1); break;
        default: RoundTrip(Data + 1, Size - 1); break;
        }
    } catch (const platform::EReadError&) {
    }
    return 0;
}
