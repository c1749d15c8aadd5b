/*
 * Implements the buffered reader's refill, bulk-read, skip and seek paths, an RGB/BGR swap, an
 * exact decimal power of two and a dimension check. The reader's unread bytes always lie between
 * cur_ and end_ inside window_. Byte and Read take bytes from that range and refill it from the
 * stream. When data runs out they call the end handler and then throw EReadError. Position and
 * Seek keep the logical position right by counting the unread window bytes back off the stream
 * position.
 */
#include "image/codecs/CodecIO.h"

#include "image/PGraphic.h"
#include "platform/Exception.h"

#include <algorithm>

TBufferedReader::TBufferedReader(platform::Stream& stream, std::size_t windowSize, EndHandler onEnd)
    : stream_(stream), window_(windowSize), onEnd_(onEnd) {
    // The window starts empty, so the first Byte or Read refills it.
    cur_ = end_ = window_.data();
}

bool TBufferedReader::TryRefill() {
    const std::size_t n = stream_.Read(window_.data(), window_.size());
    cur_ = window_.data();
    end_ = cur_ + n;
    return n != 0;
}

void TBufferedReader::Refill() {
    if (!TryRefill()) {
        onEnd_();
        throw platform::EReadError(); // a handler that returns still must not hand out bytes
    }
}

void TBufferedReader::Read(void* dest, std::size_t count) {
    // A read of nothing may come with no buffer at all (an empty table's data()).
    if (count == 0) return;
    auto* out = static_cast<std::uint8_t*>(dest);
    const std::size_t first = std::min(count, Available());
    std::memcpy(out, cur_, first);
    cur_ += first;
    out += first;
    count -= first;
    if (count == 0) return;
    // A rest at least one window long goes straight from the stream into dest with no copy through
    // the window; a shorter rest needs exactly one refill.
    if (count >= window_.size()) {
        if (stream_.Read(out, count) != count) {
            onEnd_();
            throw platform::EReadError();
        }
        return;
    }
    Refill();
    // The single refill must supply the whole rest; a stream that returns fewer bytes ends the
    // read here.
    if (Available() < count) {
        onEnd_();
        throw platform::EReadError();
    }
    std::memcpy(out, cur_, count);
    cur_ += count;
}

void TBufferedReader::Skip(std::int64_t count) {
    // A skip inside the window only moves cur_; a longer one seeks from the logical position, and
    // Seek drops the window.
    if (count <= static_cast<std::int64_t>(Available())) cur_ += count;
    else Seek(Position() + count);
}

// Example: a full 1024-byte window read from stream position 0, with 24 bytes still unread, gives
// 1024 - 24 = 1000.
std::int64_t TBufferedReader::Position() { return stream_.Position() - static_cast<std::int64_t>(Available()); }

void TBufferedReader::Seek(std::int64_t position) {
    stream_.SetPosition(position);
    cur_ = end_ = window_.data();
}

void CopySwapRB(const std::uint8_t* src, std::size_t srcStep, std::uint8_t* dst, std::size_t dstStep,
                std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, src += srcStep, dst += dstStep) {
        const std::uint8_t a = src[0], b = src[1], c = src[2];
        dst[0] = c;
        dst[1] = b;
        dst[2] = a;
    }
}

std::string PowerOfTwoText(unsigned bits) {
    // Doubling in base 10^9 limbs, least significant first: fast enough for any header value.
    constexpr std::uint32_t kBase = 1000000000;
    std::vector<std::uint32_t> limbs{1};
    for (unsigned i = 0; i < bits; ++i) {
        std::uint32_t carry = 0;
        for (std::uint32_t& l : limbs) {
            const std::uint32_t v = l * 2 + carry;
            // v is at most 2 * 999999999 + 1, which fits in 32 bits, so carry is 0 or 1.
            carry = v >= kBase;
            l = carry ? v - kBase : v;
        }
        if (carry) limbs.push_back(1);
    }
    std::string text = std::to_string(limbs.back());
    for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
        const std::string part = std::to_string(*it);
        // Lower limbs are zero-padded to nine digits; for bits 30 the limbs are {73741824, 1},
        // giving "1" + "073741824".
        text.append(9 - part.size(), '0').append(part);
    }
    return text;
}

int CheckedDimension(std::uint64_t value) {
    // Zero passes unchanged; only values above INT32_MAX raise.
    if (value > std::uint64_t(INT32_MAX)) throw EPGInvalidSize(PGTextFmt(27, "TPixelGraphic"));
    return static_cast<int>(value);
}
