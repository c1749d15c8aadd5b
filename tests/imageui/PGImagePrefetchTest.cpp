#include "imageui/PGImagePrefetch.h"

#include "imageui/PGImage.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A 24-bit JPEG with a pattern that depends on seed, so two seeds give two pictures.
fs::path SavePhoto(const std::string& name, int seed, int w = 96, int h = 64) {
    TPixelGraphic g;
    g.SetFormat(w, h, pf24Bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.SetPixel(x, y, ColorValue(RGB(x * 2 + seed, y * 3, (x ^ y) + seed * 7)));
    const fs::path file = qvtest::TestDir() / name;
    g.SaveToFile(file);
    return file;
}

std::vector<std::uint8_t> Pixels(const TPixelGraphic& g) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < g.GetHeight(); ++y) {
        const std::uint8_t* row = g.GetScanLine(y);
        out.insert(out.end(), row, row + g.GetWidth() * 3);
    }
    return out;
}

// The file as a control with these settings reads it without any read-ahead.
std::vector<std::uint8_t> DirectRead(const fs::path& file, TPGWarningAction warnings = pgwaOKCancelBox) {
    TPixelGraphic g;
    g.SetReadWarningAction(warnings);
    g.LoadFromFile(file);
    return Pixels(g);
}

// A control that counts the progress events of its own reading.
struct CountingControl {
    TPGImage control;
    int progress = 0;
    CountingControl() {
        control.OnPixelGraphicProgress = [this](QObject*, int, int, bool&) { ++progress; };
    }
};

} // namespace

TEST(PGImagePrefetch, FirstLoadTakesTheImageReadAheadOnce) {
    const fs::path file = SavePhoto("ahead.jpg", 1);
    TPGImagePrefetch prefetch(Q(file));
    CountingControl first;
    first.control.LoadFromFile(Q(file));
    EXPECT_EQ(first.progress, 0) << "the file was read again";
    ASSERT_NE(first.control.PeekPixelGraphic(), nullptr);
    EXPECT_EQ(Pixels(*first.control.PeekPixelGraphic()), DirectRead(file));
    EXPECT_EQ(first.control.PeekPixelGraphic()->GetReadWarningAction(), first.control.ReadWarningAction());
    EXPECT_EQ(first.control.FileName(), Q(file));

    // The image was handed out: the next load reads for itself.
    CountingControl second;
    second.control.LoadFromFile(Q(file));
    EXPECT_GT(second.progress, 0);
    EXPECT_EQ(Pixels(*second.control.PeekPixelGraphic()), DirectRead(file));
}

// Wherever the image read ahead may differ from what the control would read, it reads the file
// itself and shows what is there now.
TEST(PGImagePrefetch, ControlReadsItselfWhenTheReadAheadMayDiffer) {
    using Edit = std::function<void(const fs::path& file)>;
    struct Case {
        const char* what;
        Edit beforeRead, afterRead;
        std::function<void(TPGImage&)> setUp;
        bool openOther;
        TPGWarningAction warnings;
    };
    const Edit cutShort = [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) * 3 / 4); };
    const Edit rewrite = [](const fs::path& f) { SavePhoto(f.filename().string(), 9, 80, 40); };
    const std::vector<Case> cases = {
        {"another file opened first", nullptr, nullptr, nullptr, true, pgwaOKCancelBox},
        {"another background colour", nullptr, nullptr, [](TPGImage& c) { c.SetBackGroundColor(clWhite); }, false,
         pgwaOKCancelBox},
        {"file rewritten after the read", nullptr, rewrite, nullptr, false, pgwaOKCancelBox},
        {"file cut short: a warning, which this control ignores", cutShort, nullptr,
         [](TPGImage& c) { c.SetReadWarningAction(pgwaIgnore); }, false, pgwaIgnore},
    };
    const fs::path other = SavePhoto("other.jpg", 2);
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ++n;
        const fs::path file = SavePhoto("case" + std::to_string(n) + ".jpg", n);
        if (k.beforeRead) k.beforeRead(file);
        TPGImagePrefetch prefetch(Q(file));
        prefetch.WaitForRead();
        if (k.afterRead) k.afterRead(file);
        CountingControl c;
        if (k.setUp) k.setUp(c.control);
        const fs::path opened = k.openOther ? other : file;
        c.control.LoadFromFile(Q(opened));
        EXPECT_GT(c.progress, 0);
        ASSERT_NE(c.control.PeekPixelGraphic(), nullptr);
        EXPECT_EQ(Pixels(*c.control.PeekPixelGraphic()), DirectRead(opened, k.warnings));
        // Whatever happened, the read-ahead is over.
        EXPECT_EQ(TPGImagePrefetch::Take(Q(file), TColor(0)), nullptr);
    }
}

TEST(PGImagePrefetch, BrokenFileStillReportsTheLoadError) {
    const fs::path file = qvtest::TestDir() / "broken.jpg";
    std::ofstream(file) << "\xFF\xD8 this is no JPEG stream";
    TPGImagePrefetch prefetch(Q(file));
    TPGImage c;
    EXPECT_THROW(c.LoadFromFile(Q(file)), EPixelGraphic);
    EXPECT_EQ(c.PeekPixelGraphic(), nullptr);
}

TEST(PGImagePrefetch, OnePerProcessAndNothingForNoName) {
    const fs::path a = SavePhoto("one.jpg", 3), b = SavePhoto("two.jpg", 4);
    {
        const TPGImagePrefetch none{QString()};
        EXPECT_EQ(TPGImagePrefetch::Take(QString(), TColor(0)), nullptr);
    }
    TPGImagePrefetch first(Q(a));
    {
        TPGImagePrefetch second(Q(b)); // starts nothing while the first is alive
        EXPECT_EQ(TPGImagePrefetch::Take(Q(b), TColor(0)), nullptr);
    }
    // Asking for the wrong file ended the first too.
    EXPECT_EQ(TPGImagePrefetch::Take(Q(a), TColor(0)), nullptr);
}

TEST(PGImagePrefetch, DroppedWhileReadingOrUntaken) {
    const fs::path file = SavePhoto("big.jpg", 5, 1600, 1200);
    { TPGImagePrefetch abandoned(Q(file)); }
    {
        TPGImagePrefetch untaken(Q(file));
        untaken.WaitForRead();
    }
    // A later prefetch of the process starts afresh.
    TPGImagePrefetch again(Q(file));
    auto image = TPGImagePrefetch::Take(Q(file), TColor(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 1600);
}
