// The open dialog on a real X server (Xvfb): a folder of fixtures, one file selected, its
// preview and information lines drawn. The screenshot is kept as a test artifact
// (build-test/artifacts/open-dialog-preview.png) for a person to look at.
#include "imageui/PGOpenDialog.h"

#include "imageui/PreviewFileDialog.h"
#include "tests/common/TestSupport.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const fs::path kArtifact = fs::path(QV_BINARY_DIR) / "artifacts" / "open-dialog-preview.png";

// Quarters in magenta, yellow, cyan and a grey ramp: easy to find in the screenshot.
void MakeFixture(const fs::path& file, int width, int height) {
    TPixelGraphic g;
    g.SetFormat(width, height, pf24Bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, low = y >= height / 2;
            const TColor c = !right && !low  ? RGB(255, 0, 255)
                             : right && !low ? RGB(255, 255, 0)
                             : !right && low ? RGB(0, 255, 255)
                                             : RGB(x * 255 / width, x * 255 / width, x * 255 / width);
            g.SetPixel(x, y, ColorValue(c));
        }
    g.SaveToFile(file);
}

int CountColor(const QImage& img, QRgb color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
}

// Runs in the child under Xvfb.
void ShootOpenDialog() {
    const fs::path dir = qvtest::TestDir() / "fixtures";
    fs::create_directories(dir);
    MakeFixture(dir / "quarters.bmp", 400, 300);
    MakeFixture(dir / "small.bmp", 40, 30);
    MakeFixture(dir / "tall.bmp", 50, 200);

    TPGOpenDialog dialog;
    dialog.SetInitialDir(dir.string());
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.RunningDialog() && dialog.RunningDialog()->isVisible(); }));
        TPreviewFileDialog& d = *dialog.RunningDialog();
        // Ends the dialog also when an assertion below stops early.
        struct Closer {
            TPreviewFileDialog& d;
            ~Closer() {
                if (d.isVisible()) d.reject();
            }
        } closer{d};
        auto* list = d.FileDialog()->findChild<QListView*>("listView");
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 3; }, 5000));
        d.FileDialog()->selectFile(QString::fromStdString((dir / "quarters.bmp").string()));
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString() == "quarters.bmp")
                list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.PreviewImage() != nullptr; }, 10000));
        QTest::qWait(500); // let the window manager-less server show the last paint
        fs::create_directories(kArtifact.parent_path());
        const QPixmap shot = d.screen()->grabWindow(0);
        ASSERT_TRUE(shot.save(QString::fromStdString(kArtifact.string())));
    });
    dialog.Execute();
}

TEST(DialogScreenshot, OpenDialogShowsPreviewAndInformation) {
    if (std::getenv("QV_XVFB_CHILD")) {
        ShootOpenDialog();
        return;
    }
    if (!qvtest::HaveTool("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    std::error_code ec;
    fs::remove(kArtifact, ec);
    const auto r = qvtest::Run({"/usr/bin/env", "QV_XVFB_CHILD=1", "QT_QPA_PLATFORM=xcb", "/usr/bin/xvfb-run", "-a",
                                "-s", "-screen 0 1024x768x24", fs::read_symlink("/proc/self/exe").string(),
                                "--gtest_filter=DialogScreenshot.OpenDialogShowsPreviewAndInformation"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    QImage shot(QString::fromStdString(kArtifact.string()));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    // The 400 x 300 fixture is shown fitted into the preview window, about 135 x 101 pixels,
    // so each quarter is about 67 x 50 pixels.
    EXPECT_GT(CountColor(shot, qRgb(255, 0, 255)), 2000);
    EXPECT_GT(CountColor(shot, qRgb(0, 255, 255)), 2000);
}

} // namespace
