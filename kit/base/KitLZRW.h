#pragma once
// The kit's private binary formats: the LZRW1-style block compressor with run items, the chunked
// compressed stream built on it, and the small stream records (integer, byte, short string,
// sized payload) that the list containers and the wave object write and read.
//
// Everything here is byte-exact with files written by earlier versions, and Qt-free so that the
// decoders can be fuzzed on their own. Decoders treat their input as hostile: anything that does
// not describe a valid block or stream raises EKitLZRWError (an EReadError) and never reads or
// writes out of bounds.
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The most source bytes one block encodes (and so the most one block decodes to).
inline constexpr std::size_t KitLZRWBlockSize = 32781;
// Room the encoder may use beyond its input before it falls back to the stored form.
inline constexpr std::size_t KitLZRWOvershoot = 6;

class EKitLZRWError : public platform::EReadError {
public:
    explicit EKitLZRWError(const std::string& why) { SetMessage("LZRW: " + why); }
};

// Compresses n (at most KitLZRWBlockSize) bytes into destination, which must hold
// n + KitLZRWOvershoot bytes. Returns the block length: the compressed form (0x40, groups of a
// big-endian control word and up to 16 literal, copy or run items) or, when that is not
// shorter than the input, the stored form (0x80 and the bytes).
std::uint16_t KitCompressLZRW(const std::uint8_t* source, std::uint8_t* destination, std::size_t n);

// Decodes a block of the given length into destination, which holds capacity bytes.
// Returns the decoded length. Raises EKitLZRWError for an empty or cut block, a copy from
// before the start of the output, or output beyond capacity.
std::size_t KitDecompressLZRW(const std::uint8_t* source, std::size_t length, std::uint8_t* destination,
                              std::size_t capacity = KitLZRWBlockSize);

// Writes count bytes of source (from its position; count must not pass its end, else
// EReadError before anything is written) as an int32 total followed by chunks (int32 length,
// block), each chunk encoding the next KitLZRWBlockSize source bytes. Ends positioned after
// what it wrote.
void KitCompressStream(platform::Stream& source, platform::Stream& destination, std::int64_t count);
// Reads one compressed stream and appends its decoded bytes to destination.
void KitDecompressStream(platform::Stream& source, platform::MemoryStream& destination);

// Stream records: int32 little-endian, one byte, and a short string (a length byte and that
// many bytes). Short strings are UTF-8 and cut to 255 bytes at a character boundary.
void KitWriteInteger(platform::Stream& stream, std::int32_t value);
std::int32_t KitReadInteger(platform::Stream& stream);
void KitWriteByte(platform::Stream& stream, std::uint8_t value);
std::uint8_t KitReadByte(platform::Stream& stream);
void KitWriteShortString(platform::Stream& stream, const std::string& value);
std::string KitReadShortString(platform::Stream& stream);

// A payload stored either as a compressed stream or as a sized payload (int32 n, n bytes).
void KitWritePayload(platform::Stream& stream, std::span<const std::uint8_t> payload, bool compressed);
// Reads what KitWritePayload wrote into a fresh memory stream positioned at its start. A size
// that is negative or passes the end of the stream raises EReadError before anything is
// allocated.
platform::MemoryStream KitReadPayload(platform::Stream& stream, bool compressed);
