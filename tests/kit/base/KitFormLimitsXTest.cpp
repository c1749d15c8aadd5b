// A form's tracking limits and maximized rectangle under a real window manager: the limits hold
// for the outer frame once the window manager has framed the form, applying them again moves
// nothing, and a maximize puts the form on its maximized rectangle (reported as maximized) until
// the next maximize request.
#include "kit/base/KitForm.h"

#include "platform/qt/Application.h"
#include "platform/qt/Form.h"
#include "tests/common/XSession.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

const char* const kTitle = "qvtest limits";

// Modes: "limits" (outer 300 x 200 to 600 x 450), "trackinfo" (a form of its own minimum
// 250 x 150 whose OnTrackInfo changes nothing, the limits applied again three times once framed),
// "maximized" (maximized rectangle at x 100, the window manager's top, 500 x 400).
int LimitsHelper(const std::vector<std::string>& args) {
    const std::string mode = args.empty() ? "limits" : args[0];
    int argc = 1;
    char name[] = "limits";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    platform::TForm form;
    form.SetCaption(kTitle);
    form.setGeometry(150, 120, 400, 300);
    if (mode == "trackinfo") form.setMinimumSize(250, 150);
    auto* kit = new TKitForm(&form);
    int lastFlag = -1;
    kit->OnSize = [&](QObject*, int, int, int flag) { lastFlag = flag; };
    if (mode == "limits") {
        kit->SetTrackMinWidth(300);
        kit->SetTrackMinHeight(200);
        kit->SetTrackMaxWidth(600);
        kit->SetTrackMaxHeight(450);
    } else if (mode == "trackinfo") {
        kit->OnTrackInfo = [](QObject*, int&, int&, int&, int&) {};
    } else {
        kit->SetMaximizedPosX(100);
        kit->SetMaximizedWidth(500);
        kit->SetMaximizedHeight(400);
    }
    form.Loaded();
    form.show();
    bool reapplied = false;
    std::string last;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QRect f = form.frameGeometry(), g = form.geometry();
        const bool framed = f != g;
        if (mode == "trackinfo" && framed && !reapplied) {
            reapplied = true;
            for (int i = 0; i < 3; ++i) kit->SetTrackMaxWidth(kit->TrackMaxWidth());
        }
        std::ostringstream s;
        s << "STATE framed=" << framed << " min=" << form.minimumWidth() << "," << form.minimumHeight()
          << " max=" << form.maximumWidth() << "," << form.maximumHeight() << " frame=" << f.x() << "," << f.y() << ","
          << f.width() << "," << f.height() << " margins=" << g.x() - f.x() << "," << g.y() - f.y() << ","
          << f.right() - g.right() << "," << f.bottom() - g.bottom() << " maximized=" << form.isMaximized()
          << " flag=" << lastFlag << " reapplied=" << reapplied << " text=" << kit->PlacementText().toStdString() << "\n";
        if (s.str() == last) return;
        last = s.str();
        std::printf("%s", last.c_str());
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}

const bool registered = qvtest::RegisterHelper("limits-form", LimitsHelper);

struct Report {
    bool framed = false, maximized = false, reapplied = false;
    QSize min, max;
    QRect frame;
    QMargins margins;
    int flag = -1;
    std::string text;
};

Report LastReport(const std::string& output) {
    Report r;
    const auto at = output.rfind("STATE ");
    if (at == std::string::npos) return r;
    const std::string line = output.substr(at, output.find('\n', at) - at);
    int framed = 0, maximized = 0, reapplied = 0, minW = 0, minH = 0, maxW = 0, maxH = 0, fx = 0, fy = 0, fw = 0, fh = 0, ml = 0, mt = 0,
        mr = 0, mb = 0;
    char text[128] = {};
    std::sscanf(line.c_str(),
                "STATE framed=%d min=%d,%d max=%d,%d frame=%d,%d,%d,%d margins=%d,%d,%d,%d maximized=%d flag=%d reapplied=%d "
                "text=%127s",
                &framed, &minW, &minH, &maxW, &maxH, &fx, &fy, &fw, &fh, &ml, &mt, &mr, &mb, &maximized, &r.flag, &reapplied,
                text);
    r.framed = framed;
    r.maximized = maximized;
    r.reapplied = reapplied;
    r.min = QSize(minW, minH);
    r.max = QSize(maxW, maxH);
    r.frame = QRect(fx, fy, fw, fh);
    r.margins = QMargins(ml, mt, mr, mb);
    r.text = text;
    return r;
}

class LimitsSession : public ::testing::Test {
protected:
    qvtest::XSession x;
    qvtest::XProcess* proc = nullptr;
    qvtest::WindowId win = 0;

    void Start(const std::string& mode) {
        ASSERT_TRUE(registered);
        proc = &x.Start(qvtest::HelperCommand("limits-form", {mode}));
        win = x.WaitForWindow(std::string("^") + kTitle + "$");
        ASSERT_NE(win, 0u) << proc->Output();
        ASSERT_TRUE(WaitFor([](const Report& r) { return r.framed; })) << proc->Output();
    }
    Report Last() const { return LastReport(proc->Output()); }
    bool WaitFor(const std::function<bool(const Report&)>& cond) {
        return qvtest::WaitUntil([&] { return cond(Last()); }, 30000);
    }
};

TEST_F(LimitsSession, LimitsHoldForTheOuterFrameInRealResizes) {
    Start("limits");
    const auto frameSize = [](const Report& s) {
        return QSize(s.margins.left() + s.margins.right(), s.margins.top() + s.margins.bottom());
    };
    // fitted to the frame once the window manager has put it round the form
    EXPECT_TRUE(WaitFor([&](const Report& s) {
        return s.min == QSize(300, 200) - frameSize(s) && s.max == QSize(600, 450) - frameSize(s);
    })) << proc->Output();
    ASSERT_FALSE(frameSize(Last()).isNull()) << "openbox frames its windows";
    x.Xdotool({"windowsize", std::to_string(win), "100", "100"});
    EXPECT_TRUE(WaitFor([](const Report& s) { return s.frame.size() == QSize(300, 200); })) << proc->Output();
    x.Xdotool({"windowsize", std::to_string(win), "2000", "2000"});
    EXPECT_TRUE(WaitFor([](const Report& s) { return s.frame.size() == QSize(600, 450); })) << proc->Output();
}

TEST_F(LimitsSession, ApplyingTheLimitsAgainMovesNothing) {
    Start("trackinfo");
    // OnTrackInfo starts from the form's own minimum with the frame round it, every time.
    EXPECT_TRUE(WaitFor([](const Report& s) { return s.reapplied && s.min == QSize(250, 150); })) << proc->Output();
    x.Xdotool({"windowsize", std::to_string(win), "100", "100"});
    EXPECT_TRUE(WaitFor([&](const Report& s) { return s.frame.size() == QSize(250, 150) + QSize(
        s.margins.left() + s.margins.right(), s.margins.top() + s.margins.bottom()); })) << proc->Output();
    EXPECT_EQ(Last().min, QSize(250, 150));
}

TEST_F(LimitsSession, MaximizeTakesTheMaximizedRectangleUntilTheNextRequest) {
    Start("maximized");
    const Report normal = Last();
    const std::string normalText = normal.text;
    ASSERT_EQ(normalText.substr(0, 6), "200,0,");
    const auto maximize = [&] { x.Run({"wmctrl", "-r", kTitle, "-b", "add,maximized_vert,maximized_horz"}); };
    maximize();
    // x 100, 500 x 400 from the properties; the top is the window manager's (0)
    ASSERT_TRUE(WaitFor([](const Report& s) { return s.frame == QRect(100, 0, 500, 400); })) << proc->Output();
    Report m = Last();
    EXPECT_FALSE(m.maximized);
    EXPECT_EQ(m.flag, 2);
    // reported maximized, with the normal rectangle from before
    EXPECT_EQ(m.text, "200,0,3," + normalText.substr(8)) << normalText;
    x.SaveScreenshot(qvtest::TestDir() / "maximized.png");
    maximize();
    EXPECT_TRUE(WaitFor([&](const Report& s) { return s.frame == normal.frame && s.text == normalText; }))
        << proc->Output();
}

} // namespace
