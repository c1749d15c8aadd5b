// The TIFF PackBits decoder on its own. The first byte picks the check: even, the rest are
// packets decoded into rows of a width given by the second and third bytes; odd, the rest is
// a row that must survive encoding and decoding unchanged.
#include "FuzzSupport.h"

#include "image/codecs/TIFFCodec.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void EndOfData() { throw platform::EReadError(); }

void DecodeRows(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 2) return;
    const std::size_t width = 1 + ((Data[0] | (Data[1] << 8)) & 0x0FFF);
    platform::ByteViewStream stream(Data + 2, Size - 2);
    TBufferedReader in(stream, 256, EndOfData);
    std::vector<std::uint8_t> row(width);
    try {
        while (PackBitsDecodeRow(in, row.data(), row.size())) {
        }
    } catch (const platform::Exception&) {
    }
}

void RoundTrip(const std::uint8_t* Data, std::size_t Size) {
    if (Size == 0) return;
    std::vector<std::uint8_t> packed;
    PackBitsEncodeRow(Data, Size, packed);
    platform::ByteViewStream stream(packed.data(), packed.size());
    TBufferedReader in(stream, 256, EndOfData);
    std::vector<std::uint8_t> row(Size);
    if (!PackBitsDecodeRow(in, row.data(), row.size()) || std::memcmp(row.data(), Data, Size) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return 0;
    if (Data[0] & 1) RoundTrip(Data + 1, Size - 1);
    else DecodeRows(Data + 1, Size - 1);
    return 0;
}
