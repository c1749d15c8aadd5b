// The real qvview under Xvfb, driven by keys: rotate, undo, print to a PDF file and acquire from
// SANE's test backend, each result checked in the files the program writes.
#include "../common/XSession.h"

#include "platform/qt/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A 40 x 30 picture whose quarter turn is easy to tell apart, as a BMP (no gamma to correct on load).
fs::path WritePicture(const fs::path& dir) {
    const fs::path bmp = dir / "in.bmp";
    qvtest::Run({"/usr/bin/convert", "-size", "40x30", "gradient:red-blue", "-fill", "yellow", "-draw", "rectangle 0,0 9,4",
                 "-depth", "8", "-type", "TrueColor", "BMP3:" + bmp.string()});
    return bmp;
}

// Pixels equal, as ImageMagick reads both files.
bool SamePixels(const fs::path& a, const fs::path& b) {
    const auto r = qvtest::Run({"/usr/bin/compare", "-metric", "AE", a.string(), b.string(), "null:"});
    return r.exitCode == 0 && r.err.find('0') == 0;
}

struct Viewer {
    qvtest::XSession x;
    qvtest::XProcess* process = nullptr;
    qvtest::WindowId frame = 0;
    fs::path dir = qvtest::TestDir();

    explicit Viewer(const fs::path& file) {
        // No association offer at start.
        platform::TRegistry reg(platform::HKEY_CURRENT_USER);
        reg.OpenKey("SOFTWARE\\Morlane\\QvZip", true);
        reg.WriteString("ShowAssocDialog", "1");
        process = &x.Start({qvtest::ProgramPath("qvview").string(), file.string()});
        frame = x.WaitForWindow("^QvViewer");
    }

    // Save As through the save dialog with a full path.
    void SaveAs(const fs::path& target) {
        x.Activate(frame);
        x.Key({"ctrl+s"});
        const auto dialog = x.WaitForWindow("^Save As$");
        ASSERT_NE(dialog, 0u);
        x.Type(target.string());
        x.Key({"Return"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(target); }, 60000)) << target;
        ASSERT_TRUE(x.WaitForNoWindow("^Save As$"));
    }
};

TEST(QvViewEditing, RotateUndoPrintAndAcquireEndToEnd) {
    if (!qvtest::HaveTool("/usr/bin/Xvfb") || !qvtest::HaveTool("/usr/bin/compare")) GTEST_SKIP() << "tools missing";
    const fs::path dir = qvtest::TestDir();
    const fs::path in = WritePicture(dir);
    // SANE's test backend alone, colour.
    const fs::path sane = std::getenv("SANE_CONFIG_DIR");
    fs::create_directories(sane);
    std::ofstream(sane / "dll.conf") << "test\n";
    // A short pause in the scan keeps its progress window up long enough to be seen.
    std::ofstream(sane / "test.conf") << "number_of_devices 1\nresolution 50.0\nmode Color\ntest-picture \"Color pattern\"\n"
                                         "read-delay true\nread-delay-duration 200000\n";

    Viewer v(in);
    ASSERT_NE(v.frame, 0u);

    // Rotate: Ctrl+R and the dialog's default, a quarter turn to the right.
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+r"});
    ASSERT_NE(v.x.WaitForWindow("^Rotate$"), 0u);
    v.x.Key({"Return"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Rotate$"));
    v.SaveAs(dir / "rot.png");
    qvtest::Run({"/usr/bin/convert", in.string(), "-rotate", "90", (dir / "want.png").string()});
    EXPECT_TRUE(SamePixels(dir / "rot.png", dir / "want.png"));

    // Undo brings the picture before the turn back.
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+z"});
    v.SaveAs(dir / "undone.png");
    EXPECT_TRUE(SamePixels(dir / "undone.png", in));

    // Print to a PDF file: the setup dialog, with no printer, prints to print.pdf in the home folder.
    const fs::path pdf = fs::path(std::getenv("HOME")) / "print.pdf";
    v.x.Activate(v.frame);
    v.x.Key({"alt+f"});
    v.x.Key({"t"});
    ASSERT_NE(v.x.WaitForWindow("^Print"), 0u);
    v.x.Key({"Return"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Print"));
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+p"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }, 60000));
    ASSERT_TRUE(qvtest::WaitUntil([&] {
        return qvtest::Run({"/usr/bin/pdfinfo", pdf.string()}).out.find("Pages:           1\n") != std::string::npos;
    }, 10000));

    // Acquire: File > "Acquire Image...", the dialog's "Acquire", then OK; a new child holds the scan.
    v.x.Activate(v.frame);
    v.x.Key({"alt+f"});
    for (int i = 0; i < 6; ++i) v.x.Key({"Down"});
    v.x.Key({"Return"});
    const qvtest::WindowId acquire = v.x.WaitForWindow("^Acquire Image");
    ASSERT_NE(acquire, 0u);
    // From "Select source" to "Acquire"; after the scan on to "Interactive", where Return is OK's.
    // The scan's progress window can come and go between two looks, so the scan counts as done
    // when the dialog shows the test pattern's pure colours and no progress window stands.
    const auto showsPattern = [&] {
        const qvtest::RgbImage shot = v.x.Screenshot(acquire);
        int saturated = 0;
        for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
            const auto [lo, hi] = std::minmax({shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]});
            saturated += hi > 200 && lo < 50;
        }
        return saturated > 500;
    };
    ASSERT_FALSE(showsPattern()) << "the dialog shows pure colours before any scan";
    v.x.Activate(acquire);
    v.x.Key({"Tab", "space"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return v.x.Windows("frontend-tester").empty() && showsPattern(); }, 30000))
        << "no scanned picture in the dialog";
    v.x.Activate(acquire);
    v.x.Key({"Tab", "Return"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Acquire Image$"));
    v.SaveAs(dir / "scan.png");
    const auto want = qvtest::Run({"/usr/bin/scanimage", "-d", "test:0", "--format=png", "--mode", "Color", "--resolution", "50",
                                   "--test-picture", "Color pattern", "-l", "0", "-t", "0", "-x", "76", "-y", "25", "-o",
                                   (dir / "scanimage.png").string()});
    ASSERT_EQ(want.exitCode, 0) << want.err;
    EXPECT_TRUE(SamePixels(dir / "scan.png", dir / "scanimage.png"));
}

} // namespace
