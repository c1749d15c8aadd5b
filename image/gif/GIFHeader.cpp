/*
 * Reads and writes the GIF signature, the logical screen descriptor and the optional global colour
 * table. Loading splits the packed descriptor byte into colour resolution, table presence, table
 * size and the sort flag. Saving rebuilds that byte from the global table and from the local
 * tables of the owning image's frames, and writes "89a" or "87a" from the image's version.
 * Warnings from the colour map are passed on through this item's Warning.
 */
#include "image/gif/GIFHeader.h"

#include "image/gif/GIFImage.h"
#include "image/gif/GIFStreamUtils.h"

#include <algorithm>
#include <cctype>

TGIFHeader::TGIFHeader(TGIFImage* Image)
    : TGIFItem(Image), colorMap_([this](TGIFSeverity s, const std::string& t) { Warning(s, t); }) {}

void TGIFHeader::Clear() {
    width_ = height_ = 0;
    background_ = aspect_ = 0;
    colorResolution_ = 0;
    colorMap_.Clear();
}

void TGIFHeader::Assign(const TGIFHeader& Source) {
    width_ = Source.width_;
    height_ = Source.height_;
    background_ = Source.background_;
    aspect_ = Source.aspect_;
    colorResolution_ = Source.colorResolution_;
    colorMap_.Assign(Source.colorMap_);
}

namespace {
bool IsGIFSignature(const std::uint8_t* b) {
    // Only the first three bytes are checked, and case does not matter; the version digits after
    // them are accepted as they are.
    return std::toupper(b[0]) == 'G' && std::toupper(b[1]) == 'I' && std::toupper(b[2]) == 'F';
}
} // namespace

void TGIFHeader::LoadFromStream(platform::Stream& Stream) {
    std::uint8_t sig[6];
    const std::int64_t start = Stream.Position();
    ReadExact(Stream, sig, 6);
    if (!IsGIFSignature(sig)) {
        // Some files carry a 4-byte prefix before the signature.
        Stream.SetPosition(start + 4);
        ReadExact(Stream, sig, 6);
        if (!IsGIFSignature(sig)) RaiseGIFError("Invalid GIF signature");
    }
    std::uint8_t d[7];
    ReadExact(Stream, d, 7);
    // The descriptor fields are little-endian 16-bit values: d[0]=0x40, d[1]=0x01 gives 320.
    width_ = d[0] | (d[1] << 8);
    height_ = d[2] | (d[3] << 8);
    colorResolution_ = (d[4] >> 4) & 7;
    background_ = d[5];
    aspect_ = d[6];
    colorMap_.Clear();
    if (d[4] & 0x80) {
        // The low three bits give the table size as 2 << n entries: n=7 gives 256, n=0 gives 2.
        colorMap_.LoadFromStream(Stream, 2 << (d[4] & 7));
        colorMap_.SetOptimized(d[4] & 0x08);
    }
}

void TGIFHeader::SaveToStream(platform::Stream& Stream) {
    const TGIFImage& image = *Image();
    const bool v89 = image.GetVersion() == TGIFVersion::gv89a;
    // Resolution starts at the global table's bits minus one and is raised by any larger local
    // table.
    int resolution = colorMap_.Count() > 0 ? colorMap_.BitsPerPixel() - 1 : 0;
    int frameBits = 1;
    for (const auto& f : image.Images()) {
        if (f->ColorMap().Count() == 0) continue;
        resolution = std::max(resolution, f->ColorMap().BitsPerPixel() - 1);
        frameBits = std::max(frameBits, f->ColorMap().BitsPerPixel());
    }
    std::uint8_t packed = static_cast<std::uint8_t>(resolution << 4);
    if (colorMap_.Count() > 0) {
        packed |= 0x80 | (colorMap_.BitsPerPixel() - 1);
        if (colorMap_.Optimized()) packed |= 0x08;
    } else {
        // With no global table, 0x80 stays clear, but the low bits still carry the largest frame
        // depth minus one: a frame with 4 bits per pixel gives 3.
        packed |= frameBits - 1;
    }
    const std::uint8_t d[13] = {'G',
                                'I',
                                'F',
                                '8',
                                std::uint8_t(v89 ? '9' : '7'),
                                'a',
                                std::uint8_t(width_),
                                std::uint8_t(width_ >> 8),
                                std::uint8_t(height_),
                                std::uint8_t(height_ >> 8),
                                packed,
                                background_,
                                aspect_};
    Stream.WriteBuffer(d, sizeof d);
    // The table is written only when flag 0x80 was set above, so the flag and the data always
    // agree.
    if (colorMap_.Count() > 0) colorMap_.SaveToStream(Stream);
}
