// The end-to-end harness itself: a real window in a private X server, found, looked at and typed to.
#include "../common/XSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A red window that quits with exit code 7 when it gets the key "q".
class RedWindow : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Q) QApplication::exit(7);
    }
};

int RedWindowMain(const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "redwindow";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    RedWindow w;
    w.setWindowTitle("qvtest red window");
    w.setStyleSheet("background: #ff0000");
    w.setAttribute(Qt::WA_StyledBackground);
    w.setGeometry(100, 100, 200, 150);
    w.show();
    return app.exec();
}

const bool registered = qvtest::RegisterHelper("red-window", RedWindowMain);

} // namespace

TEST(XSession, FindsLooksAtAndTypesToARealWindow) {
    qvtest::XSession x;
    auto& proc = x.Start(qvtest::HelperCommand("red-window"));
    const auto win = x.WaitForWindow("^qvtest red window$");
    ASSERT_NE(win, 0u) << proc.Output();
    EXPECT_EQ(x.WindowTitle(win), "qvtest red window");
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            const auto g = x.Geometry(win);
            const auto shot = x.Screenshot();
            const auto p = qvtest::PixelAt(shot, g.x + g.width / 2, g.y + g.height / 2);
            return p[0] > 200 && p[1] < 50 && p[2] < 50;
        },
        30000));
    x.Activate(win);
    x.Key({"q"});
    EXPECT_EQ(proc.Wait(60000), 7) << proc.Output();
    EXPECT_TRUE(x.WaitForNoWindow("^qvtest red window$", 60000));
}

// A window mapped as soon as the session is there is framed: the session hands itself over only
// once openbox frames windows (one mapped earlier in openbox's start-up could stay unmapped until
// some other event reached openbox), and its own probe window is gone by then. A few sessions, as
// whether a map falls in that gap is a matter of timing.
TEST(XSession, AWindowMappedAsSoonAsTheSessionIsThereIsFramed) {
    for (int round = 0; round < 3; ++round) {
        qvtest::XSession x;
        EXPECT_TRUE(x.ListedWindows().empty()) << "round " << round;
        EXPECT_TRUE(x.Xdotool({"search", "--name", "probe"}).out.empty()) << "round " << round;
        auto& proc = x.Start({"xev", "-name", "qvtest early window", "-event", "structure"});
        // visible only once the window manager has mapped it
        const auto win = x.WaitForWindow("^qvtest early window$");
        ASSERT_NE(win, 0u) << "round " << round << ": " << proc.Output();
        EXPECT_TRUE(qvtest::WaitUntil([&] { return x.Framed(win); }, 60000)) << "round " << round;
        EXPECT_TRUE(x.ListedWindows().count(win)) << "round " << round;
    }
}
