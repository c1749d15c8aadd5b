#include "image/gif/GIFReaderWriter.h"

#include "image/gif/GIFImage.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"

#include <algorithm>
#include <cstring>

namespace {

void CheckIndex(int Index) {
    if (Index > 1) throw EPixelGraphic("Index > 1");
}

// Progress start, then end on every path (with a final 100).
struct ProgressScope {
    TPixelGraphic& graphic;
    bool aborted = false;
    int last = 0;
    explicit ProgressScope(TPixelGraphic& g) : graphic(g) { graphic.ProgressStart(); }
    ~ProgressScope() {
        if (last != 100) graphic.Progress(100, 100);
        graphic.ProgressEnd();
    }
    void Step(int percent) {
        last = percent;
        aborted = graphic.Progress(percent, 100) || aborted;
    }
};

// The pixel image as a bitmap: indexed formats with their full colour table, 24 bits as is.
TGIFBitmap ToBitmap(TPixelGraphic& Graphic) {
    const int bits = Graphic.GetBitCount();
    const TGIFPixelFormat format = bits == 1   ? TGIFPixelFormat::pf1bit
                                   : bits == 4 ? TGIFPixelFormat::pf4bit
                                   : bits == 8 ? TGIFPixelFormat::pf8bit
                                               : TGIFPixelFormat::pf24bit;
    TGIFBitmap bmp(Graphic.GetWidth(), Graphic.GetHeight(), format);
    if (bits <= 8) {
        TGIFPalette pal;
        for (int i = 0; i < Graphic.GetMaxPaletteCount(); ++i) {
            const TColor c = Graphic.ColorTableEntry(std::uint32_t(i));
            pal.push_back({GetRValue(c), GetGValue(c), GetBValue(c)});
        }
        bmp.SetPalette(pal);
    }
    const std::size_t rowBytes = std::size_t(std::min<std::int64_t>(Graphic.GetRowBytes(), bmp.RowBytes()));
    for (int y = 0; y < Graphic.GetHeight(); ++y) std::memcpy(bmp.ScanLine(y), Graphic.GetScanLine(y), rowBytes);
    return bmp;
}

} // namespace

bool TGIFFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    return Header[0] + Header[1] + Header[2] == 214;
}

void TGIFFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    CheckIndex(Index);
    ProgressScope progress(Graphic);
    progress.Step(10);
    TGIFImage gif;
    gif.LoadFromStream(Stream);
    progress.Step(90);
    progress.Step(100);
    if (progress.aborted) return;
    // The logical screen can be far larger than the file's frames: the pixel store's size
    // check comes before the composing bitmap of the same size is allocated.
    Graphic.SetFormat(gif.GetWidth(), gif.GetHeight(), pf24Bit);
    TGIFBitmap composed;
    gif.AssignTo(composed);
    // A screen 0 pixels wide has no rows to copy (and null scan lines).
    for (int y = 0; composed.Width() > 0 && y < composed.Height(); ++y)
        std::memcpy(Graphic.GetScanLine(y), composed.ScanLine(y), std::size_t(composed.Width()) * 3);
    Graphic.Changed();
}

void TGIFFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                    std::string& Colors, int& Height, int& Width, std::string& Remark,
                                    std::string& SubFormat) {
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    CheckIndex(Index);
    TGIFImage gif;
    gif.LoadFromStream(Stream);
    Width = gif.GetWidth();
    Height = gif.GetHeight();
    BitCount = 8;
    Colors = "256";
    ImageCount = 1;
}

// The logical screen and the frame hold 16-bit sizes.
void TGIFFileFormatWriter::CheckSize(const TPixelGraphic& Graphic) const { CheckSides(Graphic, 0xFFFF, "GIF: "); }

void TGIFFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    CheckSize(Graphic);
    ProgressScope progress(Graphic);
    progress.Step(10);
    TGIFBitmap bmp = ToBitmap(Graphic);
    progress.Step(50);
    TGIFImage gif;
    gif.Assign(bmp);
    progress.Step(90);
    gif.SaveToStream(Stream);
    progress.Step(100);
}
