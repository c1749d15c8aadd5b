/*
 * Decides whether the control paints its image directly or through a display copy, working from a
 * snapshot of screen depth, image format, sizes and settings. It also says whether an existing
 * copy must be freed first and whether a build starts. A build that would allocate more than the
 * limit is refused, and the image is drawn directly instead. No state is kept between calls.
 */
#include "imageui/PGDisplayCopy.h"

namespace {

bool Scaled(const TPGDisplayCopyInput& in) {
    // Scaling counts only in a quality stretch mode; in fast mode a box of any size is not treated
    // as scaled.
    return in.Quality && (in.BoxWidth != in.ImageWidth || in.BoxHeight != in.ImageHeight);
}

std::uint64_t PixelBytes(int bits, int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    // Rows are padded to 32 bits. For example, 3 pixels at 24 bits are 72 bits, rounded up to 96,
    // which gives 12 bytes per row.
    const std::uint64_t rowBytes = (std::uint64_t(bits) * std::uint64_t(w) + 31) / 32 * 4;
    return rowBytes * std::uint64_t(h);
}

} // namespace

// Screens of up to 7 bits get 4-bit copies, 8-bit screens get 8-bit copies, and all deeper screens
// get 24-bit copies.
int DisplayCopyBits(int screenBits) { return screenBits <= 7 ? 4 : screenBits == 8 ? 8 : 24; }

bool DisplayCopyScalesFirst(const TPGDisplayCopyInput& in) {
    return in.Allow24BitStretch && Scaled(in) && in.ScreenBits == 8 && in.OptimizePalette24;
}

std::uint64_t DisplayCopyBytes(const TPGDisplayCopyInput& in) {
    const int w = in.Quality ? in.BoxWidth : in.ImageWidth;
    const int h = in.Quality ? in.BoxHeight : in.ImageHeight;
    std::uint64_t bytes = PixelBytes(DisplayCopyBits(in.ScreenBits), w, h);
    if (DisplayCopyScalesFirst(in)) bytes += PixelBytes(24, in.BoxWidth, in.BoxHeight);
    return bytes;
}

TPGDisplayCopyDecision DecideDisplayCopy(const TPGDisplayCopyInput& in) {
    TPGDisplayCopyDecision d;
    const int S = in.ScreenBits, B = in.ImageBits;
    d.Dirty = in.Dirty || (in.Quality && !in.ReduceOnLoad &&
                           (in.BoxWidth != in.BuiltWidth || in.BoxHeight != in.BuiltHeight));
    bool needed = false;
    if (in.HasImage) {
        // A copy is needed when a palette screen shows a deeper image, or when a quality mode
        // scales it.
        needed = (S < B && S <= 8) || Scaled(in);
        if (B <= 8 && S <= 8) {
            if (S == 4)
                needed = needed || (!in.ImageIsSys16 && (!in.ReduceOnLoad || d.Dirty));
            else if (!needed)
                needed = in.KeepImagePalette ? false : !in.ReduceOnLoad || d.Dirty;
        }
        // A copy this large would exhaust memory for a picture no screen shows at once.
        if (needed && DisplayCopyBytes(in) > kMaxDisplayCopyBytes) needed = false;
    }
    // A dirty copy may stay on show during a rebuild only when both keep-old and threading are on.
    const bool dropOld = !in.KeepOldPaintPixelGraphic || !in.UseThread;
    d.FreeCopy = in.CopyExists && (!needed || (d.Dirty && dropOld));
    const bool copyExists = in.CopyExists && !d.FreeCopy;
    if (!needed)
        d.Source = TPGDrawSource::Image;
    else if (!d.Dirty && (copyExists || in.BuildPending))
        d.Source = TPGDrawSource::Copy;
    else
        d.Source = TPGDrawSource::StartBuild;
    return d;
}
