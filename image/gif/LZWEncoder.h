#pragma once
// True LZW encoding with an open-addressed string table.
#include "image/gif/GIFEncoder.h"

#include <cstdint>
#include <memory>

// 8009 slots of (key shl 12) or code, all bits set when empty; key = (prefix shl 8) or pixel.
// Code 4095 is never stored, so no entry can look like an empty slot.
class THashTable {
public:
    static constexpr int kSize = 8009;
    THashTable() : slots_(new std::uint32_t[kSize]) { Clear(); }
    void Clear();
    // The code stored for Key, or -1.
    int Lookup(std::uint32_t Key) const {
        int h = Home(Key);
        const int d = Step(h);
        for (;;) {
            const std::uint32_t e = slots_[h];
            if (e == kEmpty) return -1;
            if ((e >> 12) == Key) return static_cast<int>(e & 0xFFF);
            if ((h -= d) < 0) h += kSize;
        }
    }
    void Insert(std::uint32_t Key, int Code) {
        int h = Home(Key);
        const int d = Step(h);
        while (slots_[h] != kEmpty)
            if ((h -= d) < 0) h += kSize;
        slots_[h] = (Key << 12) | static_cast<std::uint32_t>(Code);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static int Home(std::uint32_t key) { return static_cast<int>((key ^ (key >> 4)) % kSize); }
    static int Step(int h) { return h == 0 ? 1 : kSize - h; }
    std::unique_ptr<std::uint32_t[]> slots_;
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void Compress() override;

private:
    void Emit(int Code) {
        Output(Code);
        if (nextCode_ > limit_ && codeSize_ < 12) {
            ++codeSize_;
            limit_ = codeSize_ < 12 ? (1 << codeSize_) - 1 : 4096;
        }
    }
    int nextCode_ = 0;
    int limit_ = 0;
};
