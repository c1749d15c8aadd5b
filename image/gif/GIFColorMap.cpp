/*
 * Holds up to 256 RGB entries in a fixed array, with count_ marking how many are live and
 * capacity_ only tracking the growth figure that Capacity() reports. Clear and SetCount never wipe
 * the array, so entries past count_ keep stale values. Lookups, appends, export and stream I/O all
 * work on the first count_ entries, and optimized_ only decides which duplicate IndexOf finds.
 */
#include "image/gif/GIFColorMap.h"

#include "image/gif/GIFStreamUtils.h"

#include <algorithm>

TGIFColor TGIFColorMap::Color(int Index) const {
    if (count_ == 0) RaiseGIFError("Color table is empty");
    if (Index < 0 || Index >= count_) {
        if (warning_) warning_(TGIFSeverity::gsWarning, "Invalid color index");
        Index = 0;
    }
    return colors_[Index];
}

void TGIFColorMap::SetColor(int Index, TGIFColor Color) {
    if (Index < 0 || Index >= count_) RaiseGIFError("Invalid color index");
    colors_[Index] = Color;
}

int TGIFColorMap::IndexOf(TGIFColor Color) const {
    if (optimized_) {
        for (int i = 0; i < count_; ++i)
            if (colors_[i] == Color) return i;
        return -1;
    }
    for (int i = count_ - 1; i >= 0; --i)
        if (colors_[i] == Color) return i;
    return -1;
}

// Capacity steps 0, 16, 32, 64, 96 and so on up to 256: below 16 it jumps to 16, otherwise to the
// next multiple of 32 above, capped at 256. Add and SetCount keep Needed at 256 or less.
void TGIFColorMap::Grow(int Needed) {
    while (capacity_ < Needed) capacity_ = capacity_ < 16 ? 16 : std::min(256, (capacity_ / 32 + 1) * 32);
}

int TGIFColorMap::Add(TGIFColor Color) {
    if (count_ >= 256) RaiseGIFError("Color table overflow");
    Grow(count_ + 1);
    colors_[count_] = Color;
    return count_++;
}

int TGIFColorMap::AddUnique(TGIFColor Color) {
    const int i = IndexOf(Color);
    return i >= 0 ? i : Add(Color);
}

void TGIFColorMap::Clear() {
    count_ = 0;
    capacity_ = 0;
    optimized_ = false;
}

void TGIFColorMap::SetCount(int Count) {
    count_ = std::clamp(Count, 0, 256);
    Grow(count_);
}

// Copies the entries, count, capacity and flag, but keeps this map's own warning handler.
void TGIFColorMap::Assign(const TGIFColorMap& Source) {
    colors_ = Source.colors_;
    count_ = Source.count_;
    capacity_ = Source.capacity_;
    optimized_ = Source.optimized_;
}

// Counts 0 and 1 still give 1 bit; a count of 3 gives 2, and 256 gives 8.
int TGIFColorMap::BitsPerPixel() const {
    int n = 1;
    while ((1 << n) < count_) ++n;
    return n;
}

void TGIFColorMap::LoadFromStream(platform::Stream& Stream, int Count) {
    Clear();
    std::uint8_t rgb[256 * 3];
    ReadExact(Stream, rgb, static_cast<std::size_t>(Count) * 3);
    // Clear runs first and the count is set only after the bytes are in, so if ReadExact throws
    // the map is left empty.
    SetCount(Count);
    for (int i = 0; i < Count; ++i) colors_[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
}

void TGIFColorMap::SaveToStream(platform::Stream& Stream) const {
    // Zero-filled, so padding up to the power of two is written as zeros; for example, 5 colours
    // give 3 bits and 8 entries, the last 3 all zero.
    std::uint8_t rgb[256 * 3] = {};
    const int entries = 1 << BitsPerPixel();
    for (int i = 0; i < count_; ++i) {
        rgb[3 * i] = colors_[i].Red;
        rgb[3 * i + 1] = colors_[i].Green;
        rgb[3 * i + 2] = colors_[i].Blue;
    }
    Stream.WriteBuffer(rgb, static_cast<std::size_t>(entries) * 3);
}

TGIFPalette TGIFColorMap::Export() const { return TGIFPalette(colors_.begin(), colors_.begin() + count_); }

void TGIFColorMap::ImportPalette(const TGIFPalette& Palette) {
    Clear();
    SetCount(static_cast<int>(std::min<std::size_t>(Palette.size(), 256)));
    std::copy_n(Palette.begin(), count_, colors_.begin());
}
