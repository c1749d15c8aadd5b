// The open and save dialogs' rules as tables: filter strings, extension handling on save and
// on a type change, the preview sizes, the information lines and the progress throttle.
#include "imageui/PGFileDialogRules.h"

#include <gtest/gtest.h>

namespace {

const std::vector<TPGFormatEntry> kBmpDib = {{"bmp", "Bitmap"}, {"dib", "Bitmap"}};
const std::vector<TPGFormatEntry> kWriters = {
    {"bmp", "Bitmap"}, {"jpg", "JPEG (JFIF compliant)"}, {"png", "Portable Network Graphics"}};

TEST(DialogRules, OpenFilterTexts) {
    EXPECT_EQ(BuildOpenFilter(kBmpDib),
              "Image files|*.bmp; *.dib|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|All files|*.*");
    EXPECT_EQ(BuildOpenFilter({}), "All files|*.*");
    EXPECT_EQ(BuildOpenFilter({{"tga", "Truevision Targa"}}),
              "Image files|*.tga|TGA - Truevision Targa|*.tga|All files|*.*");

    // Three entries with only BMP and DIB: images, one per format, all files.
    const auto entries = ParseFilter(BuildOpenFilter(kBmpDib));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Description, "Image files");
    EXPECT_EQ(SplitMasks(entries[0].Masks), (std::vector<std::string>{"*.bmp", "*.dib"}));
    EXPECT_EQ(entries[3].Masks, "*.*");
}

TEST(DialogRules, SaveFilterTextAndIndexes) {
    const std::string filter = BuildSaveFilter(kWriters);
    EXPECT_EQ(filter, "BMP - Bitmap|*.bmp|JPG - JPEG (JFIF compliant)|*.jpg|PNG - Portable Network Graphics|*.png|");
    ASSERT_EQ(ParseFilter(filter).size(), 3u);

    struct Case {
        int index;
        std::string open, save;
    };
    for (const Case& c : {Case{0, "", ""}, Case{1, "", "bmp"}, Case{2, "bmp", "jpg"}, Case{3, "jpg", "png"},
                          Case{4, "png", ""}, Case{5, "", ""}}) {
        EXPECT_EQ(OpenFilterExtension(kWriters, c.index), c.open) << c.index;
        EXPECT_EQ(SaveFilterExtension(kWriters, c.index), c.save) << c.index;
    }
}

TEST(DialogRules, SaveNameTable) {
    struct Case {
        std::string name;
        int current;
        int index;          // filter index chosen before the dialog runs
        std::string ext;    // extension of the entry selected at the end
        std::string result; // the name after an accepted dialog
    };
    const Case cases[] = {
        {"photo", 2, 2, "jpg", "photo.jpg"},
        {"/home/u/photo", 1, 1, "jpg", "/home/u/photo.jpg"},
        {"photo.PNG", 1, 3, "jpg", "photo.PNG"},      // an extension is kept, case and all
        {"photo.gif", 2, 2, "png", "photo.gif"},      // no gif writer: index unchanged
        {"a.b/photo", 3, 3, "png", "a.b/photo.png"},  // the dot of a folder is no extension
        {"photo.", 1, 1, "png", "photo."},            // "." counts as an extension
        {"photo", 1, 1, "", "photo"},                 // no extension to add
        {"", 1, 1, "png", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFilterIndexFor(c.name, kWriters, c.current), c.index) << c.name;
        EXPECT_EQ(WithDefaultExtension(c.name, c.ext), c.result) << c.name;
    }
}

TEST(DialogRules, TypeChangeTable) {
    struct Case {
        std::string path, folder, ext, result;
    };
    const Case cases[] = {
        {"/pics/photo", "/pics", "png", "photo.png"},
        {"/pics/photo.bmp", "/pics", "png", "photo.png"},
        {"/pics/photo.bmp", "/pics/", "png", "photo.png"},
        {"/pics/sub/photo.bmp", "/pics", "jpg", "/pics/sub/photo.jpg"},
        {"/other/photo", "/pics", "tif", "/other/photo.tif"},
        {"/pics/my.photo.bmp", "/pics", "png", "my.photo.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameForTypeChange(c.path, c.folder, c.ext), c.result) << c.path;
}

TEST(DialogRules, PreviewCopySizeTable) {
    struct Case {
        int w, h, maxW, maxH;
        TPGSize result;
    };
    const Case cases[] = {
        {1, 1000, 150, 140, {1, 140}},   // 0.14 cut to 0, then at least 1
        {1000, 1, 150, 140, {150, 1}},
        {400, 300, 150, 140, {150, 112}},
        {300, 400, 150, 140, {105, 140}},
        {200, 200, 150, 140, {140, 140}},
        {0, 10, 150, 140, {0, 0}},       // an empty image has no preview
        {10, 10, 0, 0, {1, 1}},          // a panel smaller than its frame still gets one pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewCopySize(c.w, c.h, c.maxW, c.maxH), c.result) << c.w << "x" << c.h;
}

TEST(DialogRules, PreviewPlacementTable) {
    struct Case {
        int imgW, imgH;
        TPGPlacement result;
    };
    // Client (0, 0, 104, 84): 100 x 80 inside the frame.
    const Case cases[] = {
        {50, 40, {27, 22, 50, 40}},   // fits: own size, centred
        {200, 80, {2, 22, 100, 40}},  // wider: full width
        {40, 160, {42, 2, 20, 80}},   // higher: full height
        {100, 80, {2, 2, 100, 80}},
    };
    for (const Case& c : cases) EXPECT_EQ(PreviewPlacement(0, 0, 104, 84, c.imgW, c.imgH), c.result) << c.imgW;
}

TEST(DialogRules, InfoLines) {
    TPGFileInfo info;
    info.Description = "Bitmap";
    info.SubFormat = "Windows, RLE8";
    info.Colors = "256";
    info.Width = 640;
    info.Height = 480;
    info.BitCount = 8;
    info.ImageCount = 1;
    EXPECT_EQ(InfoLines(info), (std::vector<std::string>{"Bitmap", "Windows, RLE8", "640x480x256 8 bit"}));
    info.SubFormat.clear();
    info.Remark = "note";
    info.ImageCount = 3;
    EXPECT_EQ(InfoLines(info), (std::vector<std::string>{"Bitmap", "note", "640x480x256 8 bit, 3"}));
}

TEST(DialogRules, ProgressThrottleNeedsAChangeAndANewBucketOrA16PercentStep) {
    TPreviewProgressThrottle t(1000);
    int percent = -1;
    EXPECT_FALSE(t.Report(0, 100, 1000, percent));   // 0 % is no change
    EXPECT_FALSE(t.Report(5, 100, 1050, percent));   // same bucket, same sixteenth
    EXPECT_TRUE(t.Report(5, 100, 1100, percent));    // new bucket
    EXPECT_EQ(percent, 5);
    EXPECT_TRUE(t.Report(16, 100, 1110, percent));   // same bucket, new sixteenth
    EXPECT_FALSE(t.Report(16, 100, 1300, percent));  // unchanged percent
    EXPECT_FALSE(t.Report(20, 100, 1150, percent));
    EXPECT_TRUE(t.Report(20, 100, 1200, percent));
    EXPECT_FALSE(t.Report(1, 0, 5000, percent));     // no maximum, no report
}

} // namespace
