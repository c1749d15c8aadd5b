#pragma once
// Run-length GIF encoding without a string table: it emits pixel codes and codes for runs
// that a standard decoder's own table already holds, keeping that table in step by counting.
#include "image/gif/GIFEncoder.h"

#include <cstdint>

class TRLEEncoder : public TGIFEncoder {
protected:
    void Compress() override;

private:
    // One code; returns true when it triggered an automatic clear.
    bool Plain(int Code);
    void ClearNow();
    void FlushRun(int Pixel, std::int64_t Length);
    // Right after a clear: the pixel, then the codes being defined for runs 2, 3, 4, ...
    void FromClear(int Pixel, std::int64_t Length);
    // Codes a run of N needs from a clear (clear code not included).
    std::int64_t TriangleCount(std::int64_t N) const;

    int count_ = 0;       // codes since the last clear
    int bumpPoint_ = 0;   // count at which the decoder's code size grows
    int clearPoint_ = 0;  // count at which a clear is due
    int bumpStart_ = 0, clearStart_ = 0, maxCodes_ = 0;
    std::int64_t tableLen_ = 0; // runs of tablePixel_ of length 2..tableLen_ are codes clear + length
    int tablePixel_ = 0;
    bool justCleared_ = false;
};
