// The kit's control bases and labels: jump targets through a stand-in desktop opener, the label
// that no opener serves, the link colours, auto size, alignment and bounds-change kinds.
#include "kit/base/KitLabels.h"

#include "platform/qt/Cursors.h"
#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// In its own process on an X display (only a real platform opens links), since Qt finds the
// desktop's opener once per process: PATH = args[0],
// then a click on a label with mode args[1] ("internet" or "application"), caption args[2] and
// Jump args[3]. Prints the label's state after the click.
int JumpHelper(const std::vector<std::string>& args) {
    ::setenv("PATH", args[0].c_str(), 1);
    int argc = 1;
    char name[] = "helper";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TKitSimpleLabel label;
    label.SetCaption(QString::fromStdString(args[2]));
    label.SetJump(QString::fromStdString(args[3]));
    // Any mode text other than "internet" selects application mode.
    label.SetJumpMode(args[1] == "internet" ? jmInternet : jmApplication);
    label.show();
    // The click at (2,2) lands on the caption's first pixels and triggers the jump.
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(2, 2));
    // The output line holds enabled or disabled, link or none, and the font colour in hex; the
    // tests compare it as text.
    std::printf("%s %s %08x\n", label.isEnabled() ? "enabled" : "disabled", label.JumpMode() == jmNone ? "none" : "link",
                static_cast<unsigned>(ColorValue(label.FontColor())));
    return 0;
}
const bool registered = qvtest::RegisterHelper("jump-label", JumpHelper);

// A stand-in for xdg-open that writes what it was asked to open.
fs::path FakeOpener(const fs::path& log) {
    // The script is written as xdg-open in one shared bin folder, and each call rewrites it with a
    // new log path.
    const fs::path dir = qvtest::TestDir() / "bin";
    fs::create_directories(dir);
    // The argument is written to a .part file and then moved into place, so WaitForFile never
    // reads a half-written log.
    std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << log.string() << ".part' && /bin/mv '"
                                    << log.string() << ".part' '" << log.string() << "'\n";
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    return dir;
}

// Polls every 20 ms for up to 30 s, since the opener runs apart from the helper. Returns "<nothing
// opened>" on timeout.
std::string WaitForFile(const fs::path& file) {
    QDeadlineTimer deadline(30000);
    while (!fs::exists(file) && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!fs::exists(file)) return "<nothing opened>";
    const auto bytes = qvtest::ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// The session is static, so one X server started on the first call serves every helper run in this
// file.
qvtest::CommandResult RunJump(const std::vector<std::string>& args) {
    static qvtest::XSession session(qvtest::XSession::Options{640, 480, false});
    return session.Run(qvtest::HelperCommand("jump-label", args));
}

// With an empty Jump, a caption containing @ becomes a mailto: link. A blank Jump (" ") still
// falls back to the caption. A real Jump overrides the caption.
TEST(KitLabel, JumpTargets) {
    ASSERT_TRUE(registered);
    struct Case {
        const char* name;
        const char* mode;
        const char* caption;
        const char* jump;
        const char* opened;
    };
    const Case cases[] = {
        {"mail address from the caption", "internet", "a@b.c", "", "mailto:a@b.c"},
        {"caption without @", "internet", "https://example.org/x", " ", "https://example.org/x"},
        {"Jump wins over the caption", "internet", "a@b.c", "https://example.org/", "https://example.org/"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = qvtest::TestDir() / ("opened" + std::to_string(++n));
        fs::remove(log);
        const auto r = RunJump({FakeOpener(log).string(), c.mode, c.caption, c.jump});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 13), "enabled link ");
        EXPECT_EQ(WaitForFile(log), c.opened);
    }
}

TEST(KitLabel, ApplicationJumpRunsTheProgram) {
    const fs::path marker = qvtest::TestDir() / "ran";
    const fs::path script = qvtest::TestDir() / "program.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf ok > '" << marker.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    // PATH holds only system folders, so the script itself, given as Jump, must be what runs.
    const auto r = RunJump({"/usr/bin:/bin", "application", "Run", script.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(WaitForFile(marker), "ok");
}

// PATH is an empty folder, so no xdg-open can be found. The label then ends disabled with no jump
// mode and colour 00000000.
TEST(KitLabel, ALinkNothingOpensBecomesAPlainDisabledLabel) {
    const fs::path empty = qvtest::TestDir() / "nothing";
    fs::create_directories(empty);
    const auto r = RunJump({empty.string(), "internet", "example.org", ""});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "disabled none 00000000\n");
}

TEST(KitLabel, LinkColours) {
    // The pointing-hand cursor is registered under -255 first, so the link label's cursor can be
    // checked.
    platform::SetScreenCursor(TCursor(-255), QCursor(Qt::PointingHandCursor)); // as the kit application does
    TKitSimpleLabel label;
    EXPECT_EQ(label.ActiveColor(), RGB(128, 0, 128));
    EXPECT_EQ(label.InActiveColor(), RGB(0, 0, 255));
    label.SetCaption("link");
    // jmCustom makes the label look and click like a link without opening anything.
    label.SetJumpMode(jmCustom); // no target is opened
    EXPECT_EQ(label.FontColor(), label.InActiveColor());
    EXPECT_TRUE(label.font().underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    int clicks = 0;
    label.OnClick = [&](QObject*) { ++clicks; };
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(label.ClickCount(), 1);
    // After one click the label keeps the active, visited colour.
    EXPECT_EQ(label.FontColor(), label.ActiveColor()); // visited
    label.SetJumpMode(jmNone);
    EXPECT_EQ(label.FontColor(), clBlack);
    EXPECT_FALSE(label.font().underline());
}

TEST(KitLabel, AutoSizeAndAccelerator) {
    QWidget parent;
    TKitSimpleLabel label(&parent);
    const QFontMetrics metrics(label.font());
    label.SetCaption("&");
    // A caption of only "&" is sized as one space plus 2 pixels; the mark itself takes no width.
    EXPECT_EQ(label.width(), metrics.horizontalAdvance(u' ') + 2);
    label.SetCaption("Name");
    const int plain = label.width();
    label.SetCaption("&Name");
    EXPECT_EQ(label.width(), plain); // the accelerator mark takes no room
    // With ShowAccelChar off, the "&" is drawn, so the label grows.
    label.SetShowAccelChar(false);
    EXPECT_GT(label.width(), plain);
}

// Converts to RGB32 so images and pixels compare the same regardless of the grab's format.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A new label is transparent with an empty caption, so it paints nothing over the parent. After it
// turns opaque and gets a caption, its red background shows.
TEST(KitLabel, TransparentEmptyLabelPaintsNothing) {
    QWidget parent;
    parent.resize(60, 30);
    parent.setStyleSheet("background: rgb(10, 200, 30)");
    parent.setAutoFillBackground(true);
    const QImage before = Grab(parent);
    auto* label = new TKitSimpleLabel(&parent);
    label->SetAutoSize(false);
    label->setGeometry(0, 0, 60, 30);
    EXPECT_EQ(Grab(parent), before);
    label->SetTransparent(false);
    label->SetColor(RGB(255, 0, 0));
    label->SetCaption(" ");
    EXPECT_EQ(Grab(parent).pixel(5, 5), qRgb(255, 0, 0));
}

TEST(KitLabel, MultiLineBottomRightPlacesTheTextOnce) {
    TKitSimpleLabel label;
    label.SetAutoSize(false);
    label.SetTransparent(false);
    label.SetColor(RGB(255, 255, 255));
    label.SetMultiLine(true);
    label.SetAlignment(agBottomRight);
    label.resize(200, 100);
    label.SetCaption("ab");
    const QImage image = Grab(label);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    // In a 200x100 label, bottom-right text must start past x 150 and y 60; drawn a second time
    // elsewhere, ink would appear further left or up.
    EXPECT_GT(ink.left(), 150);
    EXPECT_GT(ink.top(), 60);
}

// A call with unchanged bounds reports nothing. Kind 1 is a size change, 2 a move and 3 both.
TEST(KitLabel, BoundsChangeKinds) {
    TKitBaseGraphicControl control;
    EXPECT_EQ(control.size(), QSize(30, 30));
    EXPECT_TRUE(control.Transparent());
    std::vector<int> kinds;
    control.OnBoundsChange = [&](QObject*, int kind) { kinds.push_back(kind); };
    control.SetBounds(0, 0, 30, 30);
    control.SetBounds(0, 0, 40, 30);
    control.SetBounds(5, 0, 40, 30);
    control.SetBounds(6, 1, 41, 31);
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3}));
    // A windowed control defaults to 100x40 and takes no tab focus.
    TKitCustomControl windowed;
    EXPECT_EQ(windowed.size(), QSize(100, 40));
    EXPECT_FALSE(windowed.focusPolicy() & Qt::TabFocus);
}

// Index changes alone never call ListChanged, with or without a list. Attaching a list, changing
// the list index, and changes to the attached list itself each do.
TEST(KitLabel, ContainerComponentIndexes) {
    TKitContainerComponent component;
    int changes = 0;
    struct Probe : TKitContainerComponent {
        int* count;
        explicit Probe(int* c) : count(c) {}
        void ListChanged() override { ++*count; }
    } probe(&changes);
    probe.SetImageIndex(3); // no list yet: no change
    EXPECT_EQ(changes, 0);
    TKitImageList list;
    probe.SetImageList(&list);
    EXPECT_EQ(changes, 1);
    probe.SetImageIndex(-1);
    probe.SetImageIndex(3);
    EXPECT_EQ(probe.ImageIndex(), 3);
    EXPECT_EQ(changes, 1);
    probe.SetListIndex(2);
    EXPECT_EQ(changes, 2);
    list.Add(); // the list's change reaches the component
    EXPECT_EQ(changes, 3);
}

} // namespace
