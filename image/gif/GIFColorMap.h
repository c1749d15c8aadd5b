#pragma once
// A GIF colour table: up to 256 RGB entries with an "optimized" (sorted by use) flag.
#include "image/gif/GIFBitmap.h"
#include "image/gif/GIFException.h"

#include "platform/Stream.h"

#include <array>
#include <functional>
#include <string>

class TGIFColorMap {
public:
    using TWarningProc = std::function<void(TGIFSeverity, const std::string&)>;

    TGIFColorMap() = default;
    explicit TGIFColorMap(TWarningProc Warning) : warning_(std::move(Warning)) {}

    int Count() const { return count_; }
    // Grows to 16, then to the next multiple of 32, never above 256.
    int Capacity() const { return capacity_; }
    bool Optimized() const { return optimized_; }
    void SetOptimized(bool Value) { optimized_ = Value; }
    const TGIFColor* Data() const { return colors_.data(); }

    // Entry Index; a bad index warns "Invalid color index" and gives entry 0; an empty table
    // raises "Color table is empty".
    TGIFColor Color(int Index) const;
    void SetColor(int Index, TGIFColor Color);
    // From the first entry in an optimized table, from the last otherwise; -1 when absent.
    int IndexOf(TGIFColor Color) const;
    // Appends; raises "Color table overflow" when 256 entries exist.
    int Add(TGIFColor Color);
    // The colour's index, appending it when absent.
    int AddUnique(TGIFColor Color);
    void Clear();
    // Keeps the first Count entries.
    void SetCount(int Count);
    void Assign(const TGIFColorMap& Source);

    // The least n >= 1 with 2^n >= Count.
    int BitsPerPixel() const;
    void LoadFromStream(platform::Stream& Stream, int Count);
    // Writes 2^BitsPerPixel entries, those beyond Count as zero.
    void SaveToStream(platform::Stream& Stream) const;
    // The entries as a palette.
    TGIFPalette Export() const;
    void ImportPalette(const TGIFPalette& Palette);

private:
    void Grow(int Needed);
    std::array<TGIFColor, 256> colors_{};
    int count_ = 0;
    int capacity_ = 0;
    bool optimized_ = false;
    TWarningProc warning_;
};
