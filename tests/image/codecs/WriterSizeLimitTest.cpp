// Sizes a format's header cannot hold are refused before anything is written, so a save over
// an existing file leaves it as it was; the largest sizes each format holds are written whole,
// as readers no one here wrote confirm.
#include "CodecTestSupport.h"

#include "image/MessageTable.h"

namespace {

namespace fs = std::filesystem;
using namespace codectest;

// Two colours of an optimised palette (the 256-colour class every indexed writer takes), or
// a 24-bit picture; both with a diagonal of the second colour.
std::unique_ptr<TPixelGraphic> Picture(int width, int height, TPGPixelFormat format) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(width, height, format);
    if (format != pf24Bit) g->SetPaletteEntries({RGB(200, 30, 30), RGB(20, 40, 220)});
    for (int y = 0; y < height; ++y) g->SetPixelColor(std::min(y, width - 1), y, RGB(20, 40, 220));
    g->SetSaveColorResWarningAction(pgwaIgnore);
    return g;
}

// Width and height of a file as Pillow reads them.
std::pair<int, int> PillowSize(const fs::path& file) {
    const Bytes out = Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS=None; "
                            "print(*Image.open(sys.argv[1]).size)\" " +
                            Quote(file));
    int w = 0, h = 0;
    std::sscanf(std::string(out.begin(), out.end()).c_str(), "%d %d", &w, &h);
    return {w, h};
}

TEST(WriterSizeLimits, TooLargeIsRefusedBeforeWritingAndTheOldFileStays) {
    struct Case {
        const char* ext;
        int width, height;
        TPGPixelFormat format;
        const char* prefix;
    };
    const Case cases[] = {
        {"gif", 70000, 3, pf8Bit, "GIF: "},   {"gif", 3, 70000, pf8Bit, "GIF: "},
        {"tga", 65536, 2, pf8Bit, "TGA: "},   {"tga", 2, 65536, pf24Bit, "TGA: "},
        {"jpg", 65501, 2, pf24Bit, "JPG: "},  {"jpg", 2, 65501, pf24Bit, "JPG: "},
    };
    const Bytes before = {'G', 'O', 'O', 'D', 0, 1, 2, 3};
    for (const Case& c : cases) {
        const std::string what = std::string(c.ext) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        const fs::path dir = qvtest::TestDir() / ("case-" + std::string(c.ext) + std::to_string(c.width));
        fs::create_directories(dir);
        const fs::path target = dir / (std::string("pano.") + c.ext);
        qvtest::WriteFileBytes(target, before);
        auto g = Picture(c.width, c.height, c.format);
        try {
            g->SaveToFile(target);
            ADD_FAILURE() << what << ": saved";
        } catch (const EPGInvalidSize& e) {
            EXPECT_EQ(e.Message(), c.prefix + PGTextFmt(27, "TPixelGraphic")) << what;
        }
        EXPECT_EQ(qvtest::ReadFileBytes(target), before) << what;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << what << ": leftovers";
        // A stream gets nothing either.
        TFileFormatWriter* writer = FindFileFormatWriter(c.ext);
        ASSERT_NE(writer, nullptr);
        platform::MemoryStream s;
        EXPECT_THROW(writer->Write(s, *g), EPGInvalidSize) << what;
        EXPECT_EQ(s.Size(), 0) << what;
    }
}

TEST(WriterSizeLimits, LargestSizesAreWrittenWhole) {
    struct Case {
        const char* ext;
        int width, height;
        TPGPixelFormat format;
    };
    const Case cases[] = {
        {"gif", 65535, 2, pf8Bit},
        {"tga", 65535, 2, pf8Bit},
        {"jpg", 65500, 2, pf24Bit},
        // Past libpng's own reading default of 1,000,000; the format holds 2^31 - 1.
        {"png", 1000001, 1, pf8Bit},
    };
    for (const Case& c : cases) {
        const fs::path file = qvtest::TestDir() / (std::string("wide.") + c.ext);
        Picture(c.width, c.height, c.format)->SaveToFile(file);
        EXPECT_EQ(PillowSize(file), std::make_pair(c.width, c.height)) << c.ext;
        // What we write, we open again.
        TPixelGraphic back;
        back.LoadFromFile(file);
        EXPECT_EQ(std::make_pair(back.GetWidth(), back.GetHeight()), std::make_pair(c.width, c.height)) << c.ext;
    }
}

} // namespace
