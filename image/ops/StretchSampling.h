#pragma once
// Sampling records of StretchRect: which source columns (or rows) make one target column
// and with which integer weights. Computed once per target column and row.
#include <cstdint>
#include <vector>

enum class TStretchKind : std::uint8_t { Fast, Interpolate, AreaAverage };

struct TStretchSample {
    int first = 0;     // first source column
    int last = 0;      // last source column (first when only one)
    int wFirst = 0;    // weight of the first column (the only one when first == last)
    int wMiddle = 0;   // weight of every column strictly between
    int wLast = 0;     // weight of the last column
};

struct TStretchAxis {
    std::vector<TStretchSample> samples; // one per target offset 0..dst - 1
    int divisor = 1;
};

// Records for dst target columns taken from the src source columns starting at srcStart.
TStretchAxis BuildStretchAxis(TStretchKind kind, int dst, int src, int srcStart);
