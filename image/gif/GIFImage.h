#pragma once
// TGIFImage: a GIF file held as an item tree (header with the logical screen and global
// colour table, frames with their extensions and pixels). Loads and saves GIF87a/GIF89a,
// composes and draws frames, and animates them through painters.
#include "image/gif/GIFBitmap.h"
#include "image/gif/GIFHeader.h"
#include "image/gif/GIFItem.h"
#include "image/gif/GIFSubImage.h"

#include "platform/Stream.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TGIFPainter;

// Draw options (GIFDrawOptions bits).
enum : std::uint32_t {
    goAsync = 1u << 0,           // painting on a thread of its own
    goTransparent = 1u << 1,
    goAnimate = 1u << 2,
    goLoop = 1u << 3,
    goLoopContinously = 1u << 4, // loop endlessly
    goValidateCanvas = 1u << 5,  // the painter stops when its target is gone
    goDirectDraw = 1u << 6,      // paint on the target, no buffer
    goClearOnLoop = 1u << 7,     // restore the background before the first frame of each pass
    goTile = 1u << 8,
    goDither = 1u << 9,          // bits 9 and 10: the fixed-palette choice
    goAutoDither = 1u << 10,
};
constexpr std::uint32_t GIFDefaultDrawOptions =
    goAsync | goTransparent | goAnimate | goLoop | goDither | goAutoDither;

enum class TGIFProgressStage { psStarting, psRunning, psEnding };

// An off-screen 24-bit surface that painters draw on and the owner shows.
using TGIFCanvas = std::shared_ptr<TGIFBitmap>;

class TGIFImage {
public:
    using TWarningEvent = std::function<void(TGIFImage& Sender, TGIFSeverity Severity, const std::string& Text)>;
    using TProgressEvent =
        std::function<void(TGIFImage& Sender, TGIFProgressStage Stage, int PercentDone, const std::string& Msg)>;
    using TNotifyEvent = std::function<void(TGIFImage& Sender)>;

    TGIFImage();
    ~TGIFImage();
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    // ---- the item tree
    TGIFHeader& Header() { return header_; }
    const TGIFHeader& Header() const { return header_; }
    std::vector<std::unique_ptr<TGIFSubImage>>& Images() { return images_; }
    const std::vector<std::unique_ptr<TGIFSubImage>>& Images() const { return images_; }
    TGIFColorMap& GlobalColorMap() { return header_.ColorMap(); }
    int GetWidth() const { return header_.Width(); }
    int GetHeight() const { return header_.Height(); }
    // Smaller than a frame's right or bottom edge raises "Image width (height) too small
    // for contained frames".
    void SetWidth(int Value);
    void SetHeight(int Value);
    bool GetEmpty() const { return images_.empty(); }
    TGIFVersion GetVersion() const;
    // The largest bit count of the global table and all local tables.
    int BitsPerPixel() const;

    // ---- settings
    std::uint32_t DrawOptions() const { return drawOptions_; }
    void SetDrawOptions(std::uint32_t Value) { drawOptions_ = Value; }
    int Compression() const { return compression_; }
    void SetCompression(int Value) { compression_ = Value; }
    int AnimationSpeed() const { return animationSpeed_; }
    void SetAnimationSpeed(int Value) { animationSpeed_ = Value; }
    std::optional<TColor> BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(std::optional<TColor> Value) { backgroundColor_ = Value; }
    int ThreadPriority() const { return threadPriority_; }
    void SetThreadPriority(int Value) { threadPriority_ = Value; }
    int ColorReduction() const { return colorReduction_; }
    void SetColorReduction(int Value) { colorReduction_ = Value; }
    int ReductionBits() const { return reductionBits_; }
    void SetReductionBits(int Value) { reductionBits_ = Value; }
    int DitherMode() const { return ditherMode_; }
    void SetDitherMode(int Value) { ditherMode_ = Value; }

    // ---- events
    TWarningEvent OnWarning;
    TProgressEvent OnProgress;
    TNotifyEvent OnStartPaint, OnLoop, OnPaint, OnEndPaint;
    virtual void Warning(TGIFItem* Sender, TGIFSeverity Severity, const std::string& Text);
    void Progress(TGIFProgressStage Stage, int Percent, const std::string& Msg);

    // ---- load and save
    void Clear();
    void LoadFromStream(platform::Stream& Stream);
    void SaveToStream(platform::Stream& Stream);
    void LoadFromFile(const std::filesystem::path& Path);
    void SaveToFile(const std::filesystem::path& Path);

    // ---- conversions
    void Assign(const TGIFImage& Source);
    // The bitmap becomes the only frame.
    void Assign(TGIFBitmap& Source);
    // Appends a frame made from the bitmap, enlarging the screen when it reaches past it.
    TGIFSubImage& Add(TGIFBitmap& Source);
    // Appends a copy of a frame of another image.
    TGIFSubImage& Add(const TGIFSubImage& Source);
    // The composed first frame: 24 bits at the logical screen size, the frame drawn
    // transparently over the background colour (empty when there is no frame).
    void AssignTo(TGIFBitmap& Target);
    // Enlarges the screen to hold a frame (with the warnings for each dimension).
    void FitFrame(const TGIFSubImage& Frame);

    // ---- palette
    TGIFPalette GetPalette();
    void SetPalette(const TGIFPalette& Palette);
    // Frames render into the 216-colour cube (draw option bits 9 and 10, screen depth).
    bool UsesFixedPalette() const;
    // The painters' background: explicit colour, else the global table's background entry,
    // else the window colour.
    TColor PaintBackgroundColor() const;

    // ---- drawing (painters and render pool)
    // Draws on an off-screen canvas; animated images get a painter.
    void Draw(const TGIFCanvas& Canvas, const TRect& Rect);
    // Tells every painter to stop and waits for them (serving their main-thread calls).
    void StopDraw();
    // Live painters (tests look at them; the list is locked).
    std::vector<std::shared_ptr<TGIFPainter>> Painters();
    std::shared_ptr<TGIFPainter> Paint(const TGIFCanvas& Canvas, const TRect& Rect, std::uint32_t Options);
    void PainterDone(TGIFPainter* Painter);

    // ---- limits and platform facts
    // One frame's pixel store must pass the pixel image's central size limit.
    static void CheckFrameSize(std::uint64_t Bytes);
    // Total pixel bytes all frames of one image may hold.
    static std::uint64_t PixelBudget;
    // The screen has 8 or fewer bits per pixel (the fixed palette then applies).
    static bool ScreenIs8Bit;
    // The system window colour (background when there is no global table).
    static TColor WindowColor;

    // Pixel budget bookkeeping for frames (raises when exceeded).
    void ClaimPixels(std::uint64_t OldBytes, std::uint64_t NewBytes);

private:
    void CheckDeclaredFrames(platform::Stream& Stream) const;
    void Changed();
    void DrawFrameDirect(const TGIFCanvas& Canvas, const TRect& Rect);

    TGIFHeader header_;
    std::vector<std::unique_ptr<TGIFSubImage>> images_;
    std::uint64_t pixelBytes_ = 0;
    std::uint32_t drawOptions_ = GIFDefaultDrawOptions;
    int compression_ = 0;
    int animationSpeed_ = 100;
    std::optional<TColor> backgroundColor_;
    int threadPriority_ = 0;
    int colorReduction_ = 6, reductionBits_ = 8, ditherMode_ = 0;
    std::optional<TGIFPalette> palette_;
    bool inGetPalette_ = false;

    std::mutex paintersLock_;
    std::vector<std::shared_ptr<TGIFPainter>> painters_;
    bool drawing_ = false;
    TGIFCanvas buffer_;
    std::weak_ptr<TGIFBitmap> bufferTarget_;
    TRect bufferRect_{};
};
