// The folder tree and the file list as a user sees them: a real window under Xvfb on a folder
// of real images, in each view style.
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include "tests/common/XSession.h"

#include <QApplication>
#include <QShortcut>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

// Tree and list side by side; keys 1 to 4 pick the list's view style.
class Browser : public QSplitter {
public:
    TNsShellTree tree;
    TNsShellList list;
    Browser() {
        addWidget(&tree);
        addWidget(&list);
        tree.SetIndent(19);
        list.SetMultiSelect(true);
        list.SetViewStyle(platform::vsReport);
        tree.SetShellList(&list);
        for (int style = 0; style < 4; ++style)
            connect(new QShortcut(QKeySequence(QString::number(style + 1)), this), &QShortcut::activated, this, [this, style] {
                list.SetViewStyle(static_cast<platform::TViewStyle>(style));
                setWindowTitle(QString("qvtest shell views %1").arg(style));
            });
    }

};

int BrowserMain(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "qvtest-views";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ShellStartup startup;
    Browser w;
    w.tree.BaseFolder().SetPath(args.at(0));
    w.tree.SelectPath(args.at(1));
    w.setWindowTitle("qvtest shell views 3");
    w.setGeometry(20, 40, 760, 420);
    w.setSizes({220, 540});
    w.show();
    return app.exec();
}

const bool registered = qvtest::RegisterHelper("shell-views", BrowserMain);

// Whether the area holds something other than the background.
bool HasContent(const qvtest::RgbImage& shot, int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = qvtest::PixelAt(shot, x, y);
            if (p[0] + p[1] + p[2] < 600) ++dark;
        }
    return dark > 50;
}

} // namespace

TEST(ShellViewsX, TreeAndListInEveryViewStyle) {
    QV_REQUIRE_TESTDATA("pngsuite");
    const auto base = qvtest::TestDir() / "pictures";
    std::filesystem::create_directories(base / "holiday" / "beach");
    std::filesystem::create_directories(base / "work");
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(qvtest::TestDataDir() / "pngsuite")) {
        if (e.path().extension() != ".png" || n++ >= 12) continue;
        std::filesystem::copy_file(e.path(), base / "holiday" / e.path().filename());
    }
    ASSERT_GT(n, 0);
    qvtest::XSession x;
    auto& proc = x.Start(qvtest::HelperCommand("shell-views", {base.native(), (base / "holiday").native()}));
    auto win = x.WaitForWindow("^qvtest shell views 3$");
    ASSERT_NE(win, 0u) << proc.Output();
    x.Activate(win);
    for (int style = 0; style < 4; ++style) {
        SCOPED_TRACE(style);
        x.Key({std::to_string(style + 1)});
        ASSERT_NE(x.WaitForWindow("^qvtest shell views " + std::to_string(style) + "$", 60000), 0u);
        // The list pane holds the images' icons and names, the tree its folders.
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                const auto shot = x.Screenshot(win);
                return HasContent(shot, 240, 30, 500, 120) && HasContent(shot, 5, 5, 200, 100);
            },
            30000));
        x.SaveScreenshot(qvtest::TestDir() / ("views" + std::to_string(style) + ".png"), win);
    }
}
