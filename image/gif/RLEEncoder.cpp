/*
 * Encodes a frame as runs of equal pixels in a code stream that GIF's LZW decoders read, without
 * keeping a string table: it only tracks how long a run of one pixel the decoder's table holds.
 * Each emitted code counts toward the point where the decoder widens codes (bumpPoint_) and the
 * point where a clear is forced (clearPoint_). For each run, FlushRun chooses between single
 * pixels, the longest known run code, and clearing to build runs of 1, 2, 3 … from scratch,
 * whichever TriangleCount shows to be cheaper.
 */
#include "image/gif/RLEEncoder.h"

#include <cmath>

namespace {
std::int64_t ISqrt(std::int64_t v) {
    // The floating-point sqrt can be off by one for large values; the two loops correct it to the
    // exact floor.
    auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}
} // namespace

bool TRLEEncoder::Plain(int Code) {
    Output(Code);
    justCleared_ = false;
    // Codes widen at bumpPoint_, and each widening moves the next point 2^codeSize_ further on.
    if (++count_ == bumpPoint_) {
        bumpPoint_ += 1 << codeSize_;
        ++codeSize_;
    }
    if (count_ >= clearPoint_) {
        ClearNow();
        return true;
    }
    return false;
}

void TRLEEncoder::ClearNow() {
    Output(clearCode_);
    count_ = 0;
    codeSize_ = initialCodeSize_ + 1;
    bumpPoint_ = bumpStart_;
    clearPoint_ = clearStart_;
    tableLen_ = 0;
    justCleared_ = true;
}

std::int64_t TRLEEncoder::TriangleCount(std::int64_t N) const {
    // One table of runs 1 to maxCodes_ covers maxCodes_*(maxCodes_+1)/2 pixels.
    const std::int64_t perTable = static_cast<std::int64_t>(maxCodes_) * (maxCodes_ + 1) / 2;
    std::int64_t cost = 0;
    if (N > perTable) {
        const std::int64_t tables = (N - 1) / perTable;
        // Each full table costs maxCodes_ codes plus one clear.
        cost += tables * (maxCodes_ + 1);
        N -= tables * perTable;
    }
    // k is the largest count with 1+2+…+k ≤ N, and any leftover costs one more code. For example,
    // N 10 gives k 4 with nothing left, so the cost is 4; N 12 gives k 4 plus 1, so 5.
    const std::int64_t k = (ISqrt(8 * N + 1) - 1) / 2;
    return cost + k + (N > k * (k + 1) / 2 ? 1 : 0);
}

void TRLEEncoder::FromClear(int Pixel, std::int64_t Length) {
    // While building runs, the forced clear waits until the table is full.
    clearPoint_ = maxCodes_;
    std::int64_t len = 1, lastLen = 0;
    while (Length >= len) {
        // Runs grow 1, 2, 3 …: length 1 is the pixel itself, and length n uses the code clearCode_
        // + n.
        const bool cleared = Plain(len == 1 ? Pixel : clearCode_ + static_cast<int>(len));
        Length -= len;
        if (cleared) {
            clearPoint_ = maxCodes_;
            len = 1;
            lastLen = 0;
        } else {
            lastLen = len++;
        }
    }
    tableLen_ = lastLen;
    tablePixel_ = Pixel;
    // The rest is shorter than the last run, so its code exists; it defines run lastLen + 1.
    if (Length > 0 && !Plain(Length == 1 ? Pixel : clearCode_ + static_cast<int>(Length))) tableLen_ = lastLen + 1;
    // The normal forced-clear point comes back once the build ends.
    clearPoint_ = clearStart_;
    if (count_ >= clearPoint_) ClearNow();
}

void TRLEEncoder::FlushRun(int Pixel, std::int64_t Length) {
    while (Length > 0) {
        if (Length == 1) {
            Plain(Pixel);
            return;
        }
        if (justCleared_) {
            FromClear(Pixel, Length);
            return;
        }
        const bool tableHelps = tableLen_ >= 2 && tablePixel_ == Pixel;
        // The number of codes needed when reusing the known run, rounded up; for example, Length
        // 10 with tableLen_ 3 gives 4.
        const std::int64_t repeated = tableHelps ? (Length + tableLen_ - 1) / tableLen_ : Length;
        // Clearing costs one code plus the build, and it is taken only when strictly cheaper.
        if (1 + TriangleCount(Length) < repeated) {
            ClearNow();
            continue;
        }
        if (!tableHelps) {
            Plain(Pixel);
            --Length;
        } else if (Length >= tableLen_) {
            const std::int64_t len = tableLen_; // an automatic clear empties the table
            Plain(clearCode_ + static_cast<int>(len));
            Length -= len;
        } else {
            Plain(clearCode_ + static_cast<int>(Length));
            Length = 0;
        }
    }
}

void TRLEEncoder::Compress() {
    bumpStart_ = clearCode_ - 1;
    // Small initial code sizes force a clear after 9 codes; others force one 2 codes below
    // clearCode_.
    clearStart_ = initialCodeSize_ <= 3 ? 9 : clearCode_ - 2;
    maxCodes_ = 4095 - (clearCode_ + 2);
    // The stream starts with a clear, which also sets justCleared_.
    ClearNow();
    const std::uint8_t* row = NextRow();
    int pixel = row[0];
    std::int64_t run = 0;
    for (; row; row = NextRow()) {
        for (int x = 0; x < width_; ++x) {
            // Runs carry across row ends, because rows form one pixel sequence.
            if (row[x] == pixel) {
                ++run;
                continue;
            }
            FlushRun(pixel, run);
            pixel = row[x];
            run = 1;
        }
    }
    // The last run is flushed after the final row.
    FlushRun(pixel, run);
}
