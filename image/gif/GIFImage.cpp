/*
 * Implements TGIFImage. Loading reads the header, pre-scans the declared frame sizes against the
 * per-frame limit and the pixel budget, and then turns each run of extensions and image data into
 * a TGIFSubImage until the trailer. Saving writes the header, the frames and the trailer. Frames
 * account for their pixel memory through ClaimPixels against the static PixelBudget. Changed stops
 * the painters and drops the draw buffer and the cached palette. Draw either renders the first
 * frame at once or starts TGIFPainter objects. These are kept in a mutex-guarded list, and Draw
 * waits on them by pumping the main-thread queue.
 */
#include "image/gif/GIFImage.h"

#include "image/gif/GIFDraw.h"
#include "image/gif/GIFMainQueue.h"
#include "image/gif/GIFPainter.h"
#include "image/gif/GIFPalettes.h"
#include "image/gif/GIFStreamUtils.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"

#include <algorithm>

void TGIFImage::CheckFrameSize(std::uint64_t Bytes) {
    // A frame larger than PGMaxImageBytes raises EPGInvalidSize, independent of the running total.
    if (Bytes > std::uint64_t(PGMaxImageBytes)) throw EPGInvalidSize(PGTextFmt(27, "TGIFImage"));
}
// 512 << 20 = 536,870,912 bytes shared by all frames of one image.
std::uint64_t TGIFImage::PixelBudget = std::uint64_t(512) << 20;
bool TGIFImage::ScreenIs8Bit = false;
TColor TGIFImage::WindowColor = clWhite;

TGIFImage::TGIFImage() : header_(this) {}

TGIFImage::~TGIFImage() {
    // Painters are stopped before the frames are freed, so none is left drawing from a destroyed
    // frame.
    StopDraw();
    images_.clear();
}

void TGIFImage::Warning(TGIFItem*, TGIFSeverity Severity, const std::string& Text) {
    if (OnWarning) OnWarning(*this, Severity, Text);
}

void TGIFImage::Progress(TGIFProgressStage Stage, int Percent, const std::string& Msg) {
    if (OnProgress) OnProgress(*this, Stage, Percent, Msg);
}

void TGIFImage::ClaimPixels(std::uint64_t OldBytes, std::uint64_t NewBytes) {
    // rest is everything held except the caller's old share, clamped at zero. With
    // pixelBytes_=1000, Old=300 and New=500, rest is 700, and the growth passes only if 500 <=
    // PixelBudget-700.
    const std::uint64_t rest = pixelBytes_ - std::min(pixelBytes_, OldBytes);
    // Only growth is checked, so shrinking never throws. The min keeps the unsigned subtraction
    // from wrapping when rest already exceeds the budget.
    if (NewBytes > OldBytes && NewBytes > PixelBudget - std::min(PixelBudget, rest))
        throw EPGInvalidSize(PGTextFmt(27, "TGIFImage"));
    pixelBytes_ = rest + NewBytes;
}

void TGIFImage::Changed() {
    // Painters are stopped first, then the buffer and the palette cache are dropped, so the next
    // Draw or GetPalette rebuilds them.
    StopDraw();
    buffer_.reset();
    palette_.reset();
}

// ---- size and version

TGIFVersion TGIFImage::GetVersion() const {
    // The result is the highest frame version, at least gv87a; this relies on the enum being
    // ordered by version.
    if (images_.empty()) return TGIFVersion::gvUnknown;
    TGIFVersion v = TGIFVersion::gv87a;
    for (const auto& f : images_) v = std::max(v, f->GetVersion());
    return v;
}

int TGIFImage::BitsPerPixel() const {
    // Starts from the global table's depth, or 1 without one, and then takes the largest local
    // table.
    int bits = header_.ColorMap().Count() > 0 ? header_.ColorMap().BitsPerPixel() : 1;
    for (const auto& f : images_)
        if (f->ColorMap().Count() > 0) bits = std::max(bits, f->ColorMap().BitsPerPixel());
    return bits;
}

void TGIFImage::SetWidth(int Value) {
    for (const auto& f : images_)
        if (!f->Empty() && f->Right() > Value) RaiseGIFError("Image width too small for contained frames");
    Changed();
    header_.SetWidth(Value);
}

void TGIFImage::SetHeight(int Value) {
    for (const auto& f : images_)
        if (!f->Empty() && f->Bottom() > Value) RaiseGIFError("Image height too small for contained frames");
    Changed();
    header_.SetHeight(Value);
}

void TGIFImage::FitFrame(const TGIFSubImage& Frame) {
    bool grew = false;
    // The screen only grows here. Each enlarged dimension gets its own warning, followed by one
    // summary warning.
    if (Frame.Right() > header_.Width()) {
        Warning(nullptr, TGIFSeverity::gsWarning, "Image width too small for contained frames");
        header_.SetWidth(Frame.Right());
        grew = true;
    }
    if (Frame.Bottom() > header_.Height()) {
        Warning(nullptr, TGIFSeverity::gsWarning, "Image height too small for contained frames");
        header_.SetHeight(Frame.Bottom());
        grew = true;
    }
    if (grew) Warning(nullptr, TGIFSeverity::gsWarning, "Image exceeds Logical Screen size");
}

// ---- load and save

void TGIFImage::Clear() {
    // Painters are stopped before the frames go, and the budget count restarts at zero with them.
    Changed();
    images_.clear();
    header_.Clear();
    pixelBytes_ = 0;
}

// Reads ahead over the block structure and refuses a file whose declared frames pass the
// size limit or together the budget, before any frame is decoded: a small file of many
// full-screen frames would otherwise fill the budget before it fails. Stops quietly where
// the data ends; the load proper reports that.
void TGIFImage::CheckDeclaredFrames(platform::Stream& Stream) const {
    const std::int64_t start = Stream.Position();
    std::uint64_t total = 0;
    try {
        for (;;) {
            const std::uint8_t b = ReadStreamByte(Stream);
            // Zero bytes between blocks are skipped as padding, as the main load loop does too.
            if (b == 0) continue;
            if (b == '!') {
                // The label is read and discarded, since the body of every extension is skipped as
                // sub-blocks.
                ReadStreamByte(Stream); // label; every extension's data is sub-blocks
                SkipDataBlocks(Stream);
                continue;
            }
            // Any other byte, including the trailer ';', ends the scan.
            if (b != ',') break;
            std::uint8_t d[9];
            ReadExact(Stream, d, 9);
            // In the 9 bytes after ',', left and top come first (d[0..3]); width and height are
            // little-endian at d[4..7].
            const int w = d[4] | (d[5] << 8), h = d[6] | (d[7] << 8);
            // A zero width or height counts as the whole screen: a 640 x 480 screen gives 307,200
            // bytes.
            const std::uint64_t bytes = w == 0 || h == 0 ? std::uint64_t(GetWidth()) * std::uint64_t(GetHeight())
                                                         : std::uint64_t(w) * std::uint64_t(h);
            CheckFrameSize(bytes);
            total += bytes;
            if (total > PixelBudget) throw EPGInvalidSize(PGTextFmt(27, "TGIFImage"));
            // Skips the local colour table of 3 * (2 << n) bytes: n=7 gives 768.
            if (d[8] & 0x80) Stream.Seek(3 * (2 << (d[8] & 7)), platform::SeekOrigin::Current);
            ReadStreamByte(Stream); // LZW code size
            SkipDataBlocks(Stream);
        }
    } catch (const GIFException&) {
    }
    // The stream is rewound so the real load starts at the first block after the header.
    Stream.SetPosition(start);
}

void TGIFImage::LoadFromStream(platform::Stream& Stream) {
    Clear();
    Progress(TGIFProgressStage::psStarting, 0, "Loading...");
    // Clamped to 1 so the percentage below never divides by zero.
    const std::int64_t size = std::max<std::int64_t>(1, Stream.Size());
    try {
        header_.LoadFromStream(Stream);
        // Runs after the header, because zero-sized frames are measured against the screen size.
        CheckDeclaredFrames(Stream);
        for (;;) {
            std::uint8_t b = ReadStreamByte(Stream);
            while (b == 0) b = ReadStreamByte(Stream);
            if (b == ';') break;
            // Steps back one byte so the frame reader sees the '!' or ',' itself.
            Stream.Seek(-1, platform::SeekOrigin::Current);
            if (b != '!' && b != ',') {
                // Never taken for a descriptor: warn and end the list.
                Warning(nullptr, TGIFSeverity::gsWarning, "Unknown GIF block type");
                TGIFTrailer(this).LoadFromStream(Stream);
                break;
            }
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->LoadFromStream(Stream);
            // A screen smaller than the first frame (often 0 x 0) would show nothing of it.
            if (images_.empty()) FitFrame(*frame);
            images_.push_back(std::move(frame));
            Progress(TGIFProgressStage::psRunning, static_cast<int>(Stream.Position() * 100 / size), "Loading...");
        }
    } catch (...) {
        Progress(TGIFProgressStage::psEnding, 100, "Loading...");
        throw;
    }
    Progress(TGIFProgressStage::psEnding, 100, "Loading...");
}

void TGIFImage::SaveToStream(platform::Stream& Stream) {
    // With no frames the version would be unknown, so saving is refused.
    if (images_.empty()) RaiseGIFError("Unsupported GIF version");
    Progress(TGIFProgressStage::psStarting, 0, "Saving...");
    header_.SaveToStream(Stream);
    for (std::size_t i = 0; i < images_.size(); ++i) {
        images_[i]->SaveToStream(Stream);
        Progress(TGIFProgressStage::psRunning, static_cast<int>((i + 1) * 100 / images_.size()), "Saving...");
    }
    TGIFTrailer(this).SaveToStream(Stream);
    Progress(TGIFProgressStage::psEnding, 100, "Saving...");
}

void TGIFImage::LoadFromFile(const std::filesystem::path& Path) {
    platform::FileStream s(Path, platform::FileMode::OpenRead);
    LoadFromStream(s);
}

void TGIFImage::SaveToFile(const std::filesystem::path& Path) {
    platform::WriteFileAtomically(Path, [&](platform::Stream& s) { SaveToStream(s); });
}

// ---- conversions

void TGIFImage::Assign(const TGIFImage& Source) {
    // Without this guard, Clear would wipe the source before it is copied.
    if (&Source == this) return;
    Clear();
    Progress(TGIFProgressStage::psStarting, 0, "Copying...");
    header_.Assign(Source.header_);
    drawOptions_ = Source.drawOptions_;
    compression_ = Source.compression_;
    animationSpeed_ = Source.animationSpeed_;
    backgroundColor_ = Source.backgroundColor_;
    threadPriority_ = Source.threadPriority_;
    colorReduction_ = Source.colorReduction_;
    reductionBits_ = Source.reductionBits_;
    ditherMode_ = Source.ditherMode_;
    // Event handlers are copied along with the settings.
    OnWarning = Source.OnWarning;
    OnProgress = Source.OnProgress;
    OnStartPaint = Source.OnStartPaint;
    OnLoop = Source.OnLoop;
    OnPaint = Source.OnPaint;
    OnEndPaint = Source.OnEndPaint;
    for (std::size_t i = 0; i < Source.images_.size(); ++i) {
        // Each copy is owned by this image, so its pixel claims count against this image's budget.
        auto f = std::make_unique<TGIFSubImage>(this);
        f->Assign(*Source.images_[i]);
        images_.push_back(std::move(f));
        Progress(TGIFProgressStage::psRunning, static_cast<int>((i + 1) * 100 / Source.images_.size()), "Copying...");
    }
    Progress(TGIFProgressStage::psEnding, 100, "Copying...");
}

void TGIFImage::Assign(TGIFBitmap& Source) {
    Clear();
    // Add enlarges the screen when the bitmap does not fit.
    Add(Source);
}

TGIFSubImage& TGIFImage::Add(TGIFBitmap& Source) {
    Changed();
    auto f = std::make_unique<TGIFSubImage>(this);
    f->AssignBitmap(Source);
    FitFrame(*f);
    images_.push_back(std::move(f));
    return *images_.back();
}

TGIFSubImage& TGIFImage::Add(const TGIFSubImage& Source) {
    Changed();
    auto f = std::make_unique<TGIFSubImage>(this);
    f->Assign(Source);
    // A frame of another image that used that image's global table keeps its colours.
    if (f->ColorMap().Count() == 0 && Source.Image() != this) f->ColorMap().Assign(Source.ActiveColorMap());
    FitFrame(*f);
    images_.push_back(std::move(f));
    return *images_.back();
}

void TGIFImage::AssignTo(TGIFBitmap& Target) {
    // The target is replaced by a 24-bit bitmap at screen size and then filled with the paint
    // background.
    Target = TGIFBitmap(GetWidth(), GetHeight(), TGIFPixelFormat::pf24bit);
    FillCanvasRect(Target, TRect{0, 0, GetWidth(), GetHeight()}, PaintBackgroundColor());
    for (const auto& f : images_) {
        if (f->Empty()) continue;
        // Only the first non-empty frame is drawn, transparently and untiled; the break stops
        // there.
        DrawGIFFrame(Target, *f, TRect{f->Left(), f->Top(), f->Right(), f->Bottom()}, true, false, GetWidth(),
                     GetHeight());
        break;
    }
}

// ---- palette

bool TGIFImage::UsesFixedPalette() const {
    // goDither alone gives true. goDither together with goAutoDither gives true only when
    // ScreenIs8Bit is set.
    return (drawOptions_ & goDither) && (!(drawOptions_ & goAutoDither) || ScreenIs8Bit);
}

TGIFPalette TGIFImage::GetPalette() {
    // Re-entry while a palette is being built raises instead of recursing.
    if (inGetPalette_) RaiseGIFError("No global or local color table defined");
    // The cached palette stays valid until Changed clears it.
    if (palette_) return *palette_;
    inGetPalette_ = true;
    TGIFPalette p;
    if (UsesFixedPalette())
        p = CreateCubePalette216();
    else if (header_.ColorMap().Count() > 0)
        p = header_.ColorMap().Export();
    else if (!images_.empty())
        p = images_.front()->ActiveColorMap().Export();
    inGetPalette_ = false;
    palette_ = p;
    return p;
}

void TGIFImage::SetPalette(const TGIFPalette& Palette) {
    Changed();
    // The palette becomes the global table, and each frame's bitmap is freed so it is rendered
    // again with the new colours.
    header_.ColorMap().ImportPalette(Palette);
    for (const auto& f : images_) f->FreeBitmap();
}

TColor TGIFImage::PaintBackgroundColor() const {
    if (backgroundColor_) return *backgroundColor_;
    const TGIFColorMap& map = header_.ColorMap();
    if (map.Count() > 0) {
        // A background index past the table falls back to entry 0: index 20 in a 16-entry table
        // uses entry 0.
        const int i = header_.BackgroundColorIndex() < map.Count() ? header_.BackgroundColorIndex() : 0;
        const TGIFColor c = map.Data()[i];
        return RGB(c.Red, c.Green, c.Blue);
    }
    return WindowColor;
}

// ---- drawing

std::vector<std::shared_ptr<TGIFPainter>> TGIFImage::Painters() {
    // Returns a copy, so callers can iterate while painters remove themselves through PainterDone.
    std::lock_guard g(paintersLock_);
    return painters_;
}

void TGIFImage::PainterDone(TGIFPainter* Painter) {
    std::lock_guard g(paintersLock_);
    painters_.erase(std::remove_if(painters_.begin(), painters_.end(), [&](const auto& p) { return p.get() == Painter; }),
                    painters_.end());
}

void TGIFImage::StopDraw() {
    // Every painter is asked to stop before any waiting starts. The loop then serves main-thread
    // calls until each painter has taken itself out of the list.
    for (const auto& p : Painters()) p->Stop();
    auto& queue = TGIFMainThreadQueue::Instance();
    while (!Painters().empty()) queue.Pump(10);
}

std::shared_ptr<TGIFPainter> TGIFImage::Paint(const TGIFCanvas& Canvas, const TRect& Rect, std::uint32_t Options) {
    // Returns nullptr when there is nothing to draw: no frames, an empty or inverted rect, or no
    // canvas.
    if (GetEmpty() || Rect.Width() <= 0 || Rect.Height() <= 0 || !Canvas) return nullptr;
    auto painter = std::make_shared<TGIFPainter>(*this, Canvas, Rect, Options);
    {
        std::lock_guard g(paintersLock_);
        // The painter is registered before Start, so a painter that finishes at once still finds
        // itself in PainterDone.
        painters_.push_back(painter);
    }
    painter->Start();
    return painter;
}

void TGIFImage::DrawFrameDirect(const TGIFCanvas& Canvas, const TRect& Rect) {
    for (const auto& f : images_) {
        if (f->Empty()) continue;
        const bool tile = drawOptions_ & goTile;
        const std::int64_t sw = std::max(1, GetWidth()), sh = std::max(1, GetHeight());
        // Maps the frame rectangle from screen coordinates into Rect. With a screen 100 wide, a
        // Rect 200 wide and a frame left of 10, the frame lands at Rect.Left+20. The 64-bit math
        // avoids overflow, and the clamp to 1 avoids division by zero on a 0 x 0 screen.
        const TRect dest{Rect.Left + int(f->Left() * Rect.Width() / sw), Rect.Top + int(f->Top() * Rect.Height() / sh),
                         Rect.Left + int(f->Right() * Rect.Width() / sw),
                         Rect.Top + int(f->Bottom() * Rect.Height() / sh)};
        // When tiling, the frame covers the whole Rect instead of its scaled position.
        DrawGIFFrame(*Canvas, *f, tile ? Rect : dest, drawOptions_ & goTransparent, tile, GetWidth(), GetHeight());
        return;
    }
}

// A still image (or one frame) is drawn at once. An animation gets a painter; without the
// direct option it paints into a buffer the size of Rect, which is copied onto the canvas
// once the first frame is there (and on later calls while the buffer lives).
void TGIFImage::Draw(const TGIFCanvas& Canvas, const TRect& Rect) {
    // The flag blocks re-entry, for example from messages pumped below; the Reset guard clears it
    // on every return.
    if (drawing_ || !Canvas) return;
    drawing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{drawing_};
    // A single frame, or animation turned off, is drawn at once with no painter.
    if (images_.size() == 1 || !(drawOptions_ & goAnimate)) {
        DrawFrameDirect(Canvas, Rect);
        return;
    }
    const bool direct = drawOptions_ & goDirectDraw;
    // A buffered painter already exists, so the canvas just gets the buffer's current content.
    if (buffer_ && !direct) {
        CopyCanvasRect(*Canvas, Rect, *buffer_, 0, 0);
        return;
    }
    for (const auto& p : Painters()) {
        // Nothing is started when a live painter already targets the same canvas, or the same
        // buffer, and the same rect.
        if (p->SameTarget(direct ? Canvas : bufferTarget_.lock(), direct ? Rect : bufferRect_) && !p->Terminated())
            return;
    }
    // Otherwise any old painters are stopped before a new one starts.
    StopDraw();
    TGIFCanvas target = Canvas;
    TRect rect = Rect;
    if (!direct) {
        buffer_ = std::make_shared<TGIFBitmap>(Rect.Width(), Rect.Height(), TGIFPixelFormat::pf24bit);
        // The buffer is seeded with what the canvas already shows under Rect, so transparent areas
        // keep it.
        CopyCanvasRect(*buffer_, TRect{0, 0, Rect.Width(), Rect.Height()}, *Canvas, Rect.Left, Rect.Top);
        target = buffer_;
        rect = TRect{0, 0, Rect.Width(), Rect.Height()};
        // Remembered as the buffered target that the painter match above compares against.
        bufferTarget_ = buffer_;
        bufferRect_ = rect;
    }
    auto painter = Paint(target, rect, drawOptions_);
    if (direct || !painter) return;
    auto& queue = TGIFMainThreadQueue::Instance();
    // Waits until the first frame is drawn or the painter ends. If GIFProcessMessages returns
    // false, Draw leaves without copying.
    while (!painter->FrameDrawn() && !painter->Finished()) {
        queue.Pump(10);
        if (GIFProcessMessages && !GIFProcessMessages()) return;
    }
    CopyCanvasRect(*Canvas, Rect, *buffer_, 0, 0);
}
