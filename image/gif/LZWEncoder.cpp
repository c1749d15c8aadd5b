/*
 * Compresses a frame's rows with LZW, reading pixels through NextRow and keying the string table
 * on prefix code and pixel; once codes pass 4094 it emits a clear code and restarts the table.
 */
#include "image/gif/LZWEncoder.h"

#include <algorithm>

void THashTable::Clear() { std::fill_n(slots_.get(), kSize, kEmpty); }

void TLZWEncoder::Compress() {
    THashTable table;
    nextCode_ = clearCode_ + 2;
    limit_ = (1 << codeSize_) - 1;
    Emit(clearCode_);
    const std::uint8_t* row = NextRow();
    // The first pixel seeds the prefix, so the scan of the first row starts at x = 1.
    int prefix = row[0];
    int x = 1;
    for (; row; row = NextRow(), x = 0) {
        for (; x < width_; ++x) {
            const int pixel = row[x];
            const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(pixel);
            const int code = table.Lookup(key);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            Emit(prefix);
            prefix = pixel;
            // Code 4095 is never assigned; instead the table is cleared and the code width resets.
            if (nextCode_ > 4094) {
                table.Clear();
                nextCode_ = clearCode_ + 2;
                Emit(clearCode_);
                // After a clear, codes restart one bit wider than the initial code size.
                codeSize_ = initialCodeSize_ + 1;
                limit_ = (1 << codeSize_) - 1;
            } else {
                table.Insert(key, nextCode_++);
            }
        }
    }
    // The last pending prefix is emitted once the final row is done.
    Emit(prefix);
}
