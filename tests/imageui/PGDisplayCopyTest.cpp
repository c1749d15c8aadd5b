/*
 * Tests DecideDisplayCopy, which takes the screen depth, the image and box sizes, the mode flags
 * and the state of any existing display copy, and decides whether the copy is dirty, whether to
 * free it, and whether to draw from the image, from the copy or by starting a build. Base builds a
 * 200 x 100 image in a box of the same size, marked dirty as if newly loaded, and each case
 * changes a few fields of it. A second test checks the helpers for copy size, scale-first and copy
 * depth.
 */
#include "imageui/PGDisplayCopy.h"

#include <gtest/gtest.h>

namespace {

using Src = TPGDrawSource;

// Fields Base does not set keep whatever TPGDisplayCopyInput starts with. Because the box matches
// the image, quality mode needs no scaling here.
TPGDisplayCopyInput Base(int screen, int bits, bool quality) {
    TPGDisplayCopyInput in;
    in.ScreenBits = screen;
    in.HasImage = true;
    in.ImageBits = bits;
    in.ImageWidth = in.BoxWidth = 200;
    in.ImageHeight = in.BoxHeight = 100;
    in.Quality = quality;
    in.Dirty = true; // a new image
    return in;
}

TEST(PGDisplayCopy, DecisionTable) {
    struct Case {
        const char* what;
        TPGDisplayCopyInput in;
        bool dirty, freeCopy;
        Src src;
    };
    std::vector<Case> cases;
    // Each case takes its own copy of the input, so a case built by a lambda cannot affect the
    // others.
    auto add = [&](const char* what, TPGDisplayCopyInput in, bool dirty, bool freeCopy, Src src) {
        cases.push_back({what, in, dirty, freeCopy, src});
    };
    add("no image", [] { auto i = Base(24, 24, true); i.HasImage = false; return i; }(), true, false, Src::Image);
    add("true colour, fast, 8-bit image", Base(24, 8, false), true, false, Src::Image);
    add("true colour, quality, unscaled", Base(24, 24, true), true, false, Src::Image);
    // A 100-wide box under a 200-wide image needs a scaled copy in quality mode, so a build
    // starts.
    add("true colour, quality, box smaller", [] { auto i = Base(24, 24, true); i.BoxWidth = 100; return i; }(), true,
        false, Src::StartBuild);
    add("fast mode ignores the box size", [] { auto i = Base(24, 24, false); i.BoxWidth = 100; return i; }(), true,
        false, Src::Image);
    add("copy built for the box is used", [] {
        auto i = Base(24, 24, true);
        i.BoxWidth = i.BuiltWidth = 100;
        i.BuiltHeight = 100;
        i.Dirty = false;
        i.CopyExists = true;
        return i;
    }(), false, false, Src::Copy);
    // The built size of 100 x 100 no longer matches the 120 x 100 box, so the copy is stale: it is
    // marked dirty, freed and rebuilt.
    add("box resized: copy dropped and rebuilt", [] {
        auto i = Base(24, 24, true);
        i.BoxWidth = 120;
        i.BuiltWidth = 100;
        i.BuiltHeight = 100;
        i.Dirty = false;
        i.CopyExists = true;
        return i;
    }(), true, true, Src::StartBuild);
    // With KeepOldPaintPixelGraphic the stale copy is not freed, so it can still be drawn while
    // the thread builds.
    add("box resized, keep old copy while the thread builds", [] {
        auto i = Base(24, 24, true);
        i.BoxWidth = 120;
        i.BuiltWidth = 100;
        i.BuiltHeight = 100;
        i.Dirty = false;
        i.CopyExists = true;
        i.KeepOldPaintPixelGraphic = true;
        return i;
    }(), true, false, Src::StartBuild);
    // With UseThread off, the keep-old flag has no effect and the copy is freed.
    add("keep old needs the thread", [] {
        auto i = Base(24, 24, true);
        i.BoxWidth = 120;
        i.CopyExists = true;
        i.KeepOldPaintPixelGraphic = true;
        i.UseThread = false;
        return i;
    }(), true, true, Src::StartBuild);
    // The built size matches the box and a build is pending, so the existing copy is drawn and no
    // new build starts.
    add("build pending: wait for it", [] {
        auto i = Base(24, 24, true);
        i.BoxWidth = i.BuiltWidth = 120;
        i.BuiltHeight = 100;
        i.Dirty = false;
        i.BuildPending = true;
        return i;
    }(), false, false, Src::Copy);
    add("copy no longer needed is freed", [] {
        auto i = Base(24, 24, false);
        i.Dirty = false;
        i.CopyExists = true;
        return i;
    }(), false, true, Src::Image);
    add("8-bit screen, 24-bit image", Base(8, 24, false), true, false, Src::StartBuild);
    add("8-bit screen, 8-bit image, source palette", [] {
        auto i = Base(8, 8, false);
        i.KeepImagePalette = true;
        return i;
    }(), true, false, Src::Image);
    add("8-bit screen, 8-bit image, another palette", Base(8, 8, false), true, false, Src::StartBuild);
    add("8-bit screen, reduce on load, not dirty", [] {
        auto i = Base(8, 8, false);
        i.ReduceOnLoad = true;
        i.Dirty = false;
        return i;
    }(), false, false, Src::Image);
    add("4-bit screen, system-16 image", [] {
        auto i = Base(4, 4, false);
        i.ImageIsSys16 = true;
        return i;
    }(), true, false, Src::Image);
    add("4-bit screen, other 16-colour image", Base(4, 4, false), true, false, Src::StartBuild);
    add("4-bit screen, 1-bit image, reduce on load", [] {
        auto i = Base(4, 1, false);
        i.ReduceOnLoad = true;
        i.Dirty = false;
        return i;
    }(), false, false, Src::Image);
    add("4-bit screen, 8-bit image", [] {
        auto i = Base(4, 8, false);
        i.ImageIsSys16 = true;
        return i;
    }(), true, false, Src::StartBuild);
    // At 24 bits, a 40000 x 30000 box needs 40000 * 30000 * 3 = 3.6e9 bytes, far above the limit
    // in the label, so the image is drawn directly and the existing copy is freed.
    add("above 256 MiB: drawn directly", [] {
        auto i = Base(24, 24, true);
        i.ImageWidth = 4000;
        i.ImageHeight = 3000;
        i.BoxWidth = 40000;
        i.BoxHeight = 30000;
        i.CopyExists = true;
        return i;
    }(), true, true, Src::Image);
    // The label goes with every expectation, so a failure names its case.
    for (const auto& c : cases) {
        const auto d = DecideDisplayCopy(c.in);
        EXPECT_EQ(d.Dirty, c.dirty) << c.what;
        EXPECT_EQ(d.FreeCopy, c.freeCopy) << c.what;
        EXPECT_EQ(d.Source, c.src) << c.what;
    }
}

TEST(PGDisplayCopy, BuildSizeAndScaleFirst) {
    auto in = Base(8, 24, true);
    in.BoxWidth = 100;
    in.BoxHeight = 50;
    in.Allow24BitStretch = true;
    EXPECT_TRUE(DisplayCopyScalesFirst(in));
    // The 100 x 50 box gives 5000 bytes for the 8-bit copy plus 15000 bytes for the 24-bit
    // intermediate, 3 bytes a pixel, for 20000 bytes in all.
    EXPECT_EQ(DisplayCopyBytes(in), 100u * 50 + 300u * 50); // 8-bit copy and 24-bit intermediate at the box size
    // Clearing OptimizePalette24 turns scale-first off even though Allow24BitStretch is still set.
    in.OptimizePalette24 = false;
    EXPECT_FALSE(DisplayCopyScalesFirst(in));
    in.ScreenBits = 4;
    in.Quality = false; // the copy has the image size
    // The copy is 200 x 100 pixels at 4 bits, half a byte each, which gives 10000 bytes.
    EXPECT_EQ(DisplayCopyBytes(in), 100u * 100);
    // Copy depth from screen depth: a 1-bit screen gets a 4-bit copy, an 8-bit screen stays at 8,
    // and a 16-bit screen gets 24.
    EXPECT_EQ(DisplayCopyBits(1), 4);
    EXPECT_EQ(DisplayCopyBits(8), 8);
    EXPECT_EQ(DisplayCopyBits(16), 24);
}

} // namespace
