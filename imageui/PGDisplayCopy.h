#pragma once
// Whether the display control draws its image directly or through a display copy (converted
// for a palette screen, or scaled with a quality stretch mode), as a pure decision.
#include <cstdint>

// Memory a display copy build may use; above it the image is drawn directly and scaled at paint.
constexpr std::uint64_t kMaxDisplayCopyBytes = 256ull << 20;

struct TPGDisplayCopyInput {
    int ScreenBits = 24; // S
    bool HasImage = false;
    int ImageBits = 24; // B: 1, 4, 8 or 24
    int ImageWidth = 0, ImageHeight = 0;
    int BoxWidth = 0, BoxHeight = 0;
    int BuiltWidth = 0, BuiltHeight = 0; // the size the current copy was built for
    bool ImageIsSys16 = false; // the image's palette identity is pSys16
    // Palette8BitSys8BitGraphic is pSource or equals the image's palette identity.
    bool KeepImagePalette = false;
    // Palette8BitSys24BitGraphic is pOptimized252Sys16.
    bool OptimizePalette24 = true;
    bool Allow24BitStretch = false;
    bool Quality = false; // StretchMode is not smFast
    bool ReduceOnLoad = false;
    bool Dirty = false;
    bool CopyExists = false;
    bool KeepOldPaintPixelGraphic = false;
    bool UseThread = true;
    bool BuildPending = false; // the paint thread of the last build was not stopped
};

enum class TPGDrawSource : std::uint8_t {
    Image,      // draw the shown image
    Copy,       // draw what the display copy slot holds (maybe nothing yet)
    StartBuild, // start a build, then draw what the slot holds
};

struct TPGDisplayCopyDecision {
    bool Dirty = false;
    bool FreeCopy = false; // stop the paint thread and free the copy first
    TPGDrawSource Source = TPGDrawSource::Image;
};

TPGDisplayCopyDecision DecideDisplayCopy(const TPGDisplayCopyInput& in);

// Bits per pixel of a display copy for a screen of screenBits.
int DisplayCopyBits(int screenBits);
// Whether a build scales into a 24-bit intermediate first.
bool DisplayCopyScalesFirst(const TPGDisplayCopyInput& in);
// Bytes a build allocates: the copy, plus the intermediate when it scales first.
std::uint64_t DisplayCopyBytes(const TPGDisplayCopyInput& in);
