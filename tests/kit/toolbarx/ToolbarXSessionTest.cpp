// Docks and toolbars as a user meets them: a real form under Xvfb and openbox, toolbars dragged
// with xdotool between docks, out to float and back, the arrangement kept across a restart, and
// a screenshot of docked and floating toolbars.
#include "kit/toolbarx/ToolbarButtonX.h"
#include "kit/toolbarx/ToolbarX.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"
#include "platform/qt/Registry.h"
#include "tests/common/XSession.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace {

const QString kKey = QStringLiteral("\\Software\\QvTest\\Toolbars");
const char* const kTitle = "qvtest toolbars";

// A glyph strip: a coloured square on magenta (the transparent colour), and a darker copy for
// the pushed state when two images are asked for.
QImage Glyph(QColor colour, int images) {
    QImage img(16 * images, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    for (int i = 0; i < images; ++i) {
        p.fillRect(16 * i + 3, 3, 10, 10, i == 0 ? colour : colour.darker());
        p.setPen(Qt::black);
        p.drawRect(16 * i + 3, 3, 9, 9);
    }
    return img;
}

class ToolbarForm : public platform::TForm {
public:
    ToolbarForm() {
        setWindowTitle(kTitle);
        setGeometry(100, 100, 640, 420);
        docks_[1] = new TDockX(this, dpTop);
        docks_[1]->SetBoundLines(blTop);
        docks_[1]->SetFixAlign(true);
        docks_[2] = new TDockX(this, dpLeft);
        docks_[3] = new TDockX(this, dpRight);
        docks_[4] = new TDockX(this, dpBottom);
        AddToolbar("ToolbarX1", docks_[1], 5, Qt::red);
        AddToolbar("ToolbarX2", docks_[4], 3, Qt::blue);
        AddToolbar("ToolbarX3", docks_[3], 2, Qt::darkGreen);
        Loaded();
    }

    // Puts each toolbar where the registry says; a dock number that no dock has leaves it where
    // the form put it.
    void Restore() {
        platform::TRegistry reg;
        if (!reg.OpenKey(kKey, false)) return;
        for (TToolbarX* t : toolbars_) {
            const QString n = t->objectName();
            if (!reg.ValueExists(n + ".Dock")) continue;
            const int dock = reg.ReadInteger(n + ".Dock");
            if (dock == 0) {
                t->DropFloating(QPoint(reg.ReadInteger(n + ".Left"), reg.ReadInteger(n + ".Top")));
            } else if (docks_.count(dock)) {
                t->SetDockRow(reg.ReadInteger(n + ".Row"));
                t->SetDockPos(reg.ReadInteger(n + ".Pos"));
                t->SetDockedTo(docks_[dock]);
            }
        }
    }

    // One line per toolbar: name, dock number, row, position, screen geometry, shown.
    std::string State() const {
        std::ostringstream s;
        for (TToolbarX* t : toolbars_) {
            const QRect g(t->mapToGlobal(QPoint(0, 0)), t->size());
            s << "STATE " << t->objectName().toStdString() << " " << DockNumber(t) << " " << t->DockRow() << " "
              << t->DockPos() << " " << g.x() << " " << g.y() << " " << g.width() << " " << g.height() << " "
              << t->isVisible() << "\n";
        }
        const QRect m(menuButton_->mapToGlobal(QPoint(0, 0)), menuButton_->size());
        s << "MENUBUTTON " << m.x() << " " << m.y() << " " << m.width() << " " << m.height() << " " << menuShown_
          << " " << menu_.isVisible() << "\n";
        for (const auto& [n, d] : docks_) {
            const QRect g(d->mapToGlobal(QPoint(0, 0)), d->size());
            s << "DOCK " << n << " " << g.x() << " " << g.y() << " " << g.width() << " " << g.height() << "\n";
        }
        return s.str();
    }

    void Save() const {
        platform::TRegistry reg;
        reg.OpenKey(kKey, true);
        for (TToolbarX* t : toolbars_) {
            const QString n = t->objectName();
            reg.WriteInteger(n + ".Dock", DockNumber(t));
            reg.WriteInteger(n + ".Row", t->DockRow());
            reg.WriteInteger(n + ".Pos", t->DockPos());
            reg.WriteInteger(n + ".Left", t->FloatingPosition().x());
            reg.WriteInteger(n + ".Top", t->FloatingPosition().y());
        }
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Q) close();
    }

private:
    int DockNumber(const TToolbarX* t) const {
        for (const auto& [n, d] : docks_)
            if (t->Docked() && t->DockedTo() == d) return n;
        return 0;
    }

    void AddToolbar(const char* name, TDockX* dock, int buttons, QColor colour) {
        auto* t = new TToolbarX(dock);
        t->setObjectName(name);
        t->SetCaption(name);
        t->SetDefaultDock(docks_[1]);
        for (int i = 0; i < buttons; ++i) {
            auto* b = new TToolbarButtonX(t);
            b->setGeometry(30 * i, 0, 25, 25);
            b->SetGlyph(Glyph(QColor(colour).lighter(100 + 25 * i), 2));
            if (i == 1) b->SetEnabled(false);
            if (i == 2) {
                b->SetGroupIndex(1);
                b->SetDown(true);
            }
            if (i % 2 == 1 && i + 1 < buttons) (new TToolbarSepX(t))->setGeometry(30 * i + 27, 0, 6, 25);
        }
        toolbars_.push_back(t);
        if (toolbars_.size() > 1) return;
        // the first toolbar ends in a button with a drop-down menu
        menuButton_ = new TToolbarButtonX(t);
        menuButton_->setGeometry(30 * buttons, 0, 25, 25);
        menuButton_->SetGlyph(Glyph(Qt::black, 1));
        menu_.addAction("First");
        menu_.addAction("Second");
        menuButton_->SetDropdownMenu(&menu_);
        QObject::connect(&menu_, &QMenu::aboutToShow, [this] { ++menuShown_; });
    }

    std::map<int, TDockX*> docks_;
    std::vector<TToolbarX*> toolbars_;
    QMenu menu_;
    TToolbarButtonX* menuButton_ = nullptr;
    int menuShown_ = 0;
};

int ToolbarFormMain(const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "toolbarform";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    ToolbarForm form;
    app.SetMainForm(&form);
    form.show();
    form.Restore();
    // Report and keep the arrangement whenever it changes.
    std::string last;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const std::string state = form.State();
        if (state == last) return;
        last = state;
        form.Save();
        std::printf("%sEND\n", state.c_str());
        std::fflush(stdout);
    });
    poll.start(50);
    return app.exec();
}

const bool registered = qvtest::RegisterHelper("toolbar-form", ToolbarFormMain);

struct BarState {
    int dock = -1, row = 0, pos = 0, x = 0, y = 0, w = 0, h = 0, visible = 0;
};
struct FormState {
    std::map<std::string, BarState> bars;
    std::map<int, QRect> docks;
    QRect menuButton;
    int menuShown = 0;
    bool menuVisible = false;
};

// The last complete state the helper printed.
FormState LastState(const std::string& output) {
    FormState st;
    const auto end = output.rfind("END\n");
    if (end == std::string::npos) return st;
    const auto begin = output.rfind("END\n", end == 0 ? 0 : end - 1);
    std::istringstream in(output.substr(begin == std::string::npos ? 0 : begin + 4, end - (begin == std::string::npos ? 0 : begin + 4)));
    std::string word;
    while (in >> word) {
        if (word == "STATE") {
            std::string name;
            BarState b;
            in >> name >> b.dock >> b.row >> b.pos >> b.x >> b.y >> b.w >> b.h >> b.visible;
            st.bars[name] = b;
        } else if (word == "MENUBUTTON") {
            int x, y, w, h, visible;
            in >> x >> y >> w >> h >> st.menuShown >> visible;
            st.menuButton = QRect(x, y, w, h);
            st.menuVisible = visible;
        } else if (word == "DOCK") {
            int n, x, y, w, h;
            in >> n >> x >> y >> w >> h;
            st.docks[n] = QRect(x, y, w, h);
        }
    }
    return st;
}

class ToolbarSession : public ::testing::Test {
protected:
    qvtest::XSession x;
    qvtest::XProcess* proc = nullptr;
    qvtest::WindowId win = 0;

    void StartForm() {
        proc = &x.Start(qvtest::HelperCommand("toolbar-form"));
        win = x.WaitForWindow(std::string("^") + kTitle + "$");
        ASSERT_NE(win, 0u) << proc->Output();
        x.Activate(win);
        ASSERT_TRUE(qvtest::WaitUntil([&] { return LastState(proc->Output()).bars.size() == 3; }, 30000));
    }
    FormState State() const { return LastState(proc->Output()); }
    // Waits until the state satisfies cond.
    bool WaitFor(const std::function<bool(const FormState&)>& cond) {
        return qvtest::WaitUntil([&] { return cond(State()); }, 30000);
    }
    // A floating bar shown where the window system put it (inside the form's area, not at the
    // origin it reports before the server has placed it).
    static bool Floats(const BarState& b, const QRect& top) {
        return b.dock == 0 && b.visible && b.x > top.x() && b.y > top.y();
    }
    // The middle of a docked bar's drag handle.
    static QPoint Handle(const BarState& b, bool vertical) {
        return vertical ? QPoint(b.x + b.w / 2, b.y + 6) : QPoint(b.x + 6, b.y + b.h / 2);
    }
};

TEST_F(ToolbarSession, DraggedBetweenDocksOutToFloatBackByDoubleClickAndKeptAcrossARestart) {
    StartForm();
    FormState s = State();
    ASSERT_EQ(s.bars["ToolbarX1"].dock, 1);
    const QRect left = s.docks[2];
    const QRect top = s.docks[1];
    EXPECT_EQ(top.height(), 25 + 4 + 1);

    // top dock -> left dock (just off the form's left edge, level with the dock)
    QPoint h = Handle(s.bars["ToolbarX1"], false);
    x.Drag(h.x(), h.y(), left.x() - 4, left.y() + 60);
    ASSERT_TRUE(WaitFor([](const FormState& st) { return st.bars.at("ToolbarX1").dock == 2; })) << proc->Output();
    s = State();
    EXPECT_EQ(s.docks[2].width(), 25 + 4);
    EXPECT_EQ(s.docks[1].height(), 1); // empty, fixed alignment

    // Escape mid-drag changes nothing
    h = Handle(s.bars["ToolbarX1"], true);
    x.MoveMouse(h.x(), h.y());
    x.Xdotool({"mousedown", "1"});
    x.MoveMouse(h.x() + 150, h.y() + 100);
    x.Key({"Escape"});
    x.Xdotool({"mouseup", "1"});
    x.MoveMouse(h.x() + 160, h.y() + 100);
    EXPECT_EQ(State().bars["ToolbarX1"].dock, 2);

    // out to float in the middle of the form
    x.Drag(h.x(), h.y(), top.x() + 300, top.y() + 180);
    ASSERT_TRUE(WaitFor([&](const FormState& st) { return Floats(st.bars.at("ToolbarX1"), top); })) << proc->Output();
    s = State();
    const BarState wide = s.bars["ToolbarX1"];

    // its right edge dragged inward re-wraps it into lines
    x.Drag(wide.x + wide.w - 2, wide.y + wide.h / 2, wide.x + wide.w / 2, wide.y + wide.h / 2);
    ASSERT_TRUE(WaitFor([&](const FormState& st) {
        const BarState& b = st.bars.at("ToolbarX1");
        return b.w < wide.w && b.h > wide.h;
    })) << proc->Output();
    const BarState floating = State().bars["ToolbarX1"];
    EXPECT_EQ(floating.x, wide.x); // the left edge stays
    EXPECT_LE(floating.w, wide.w / 2);

    // a double-click on its caption docks it in its default dock
    x.MoveMouse(floating.x + 20, floating.y + 4 + 7);
    x.Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(WaitFor([](const FormState& st) { return st.bars.at("ToolbarX1").dock == 1; })) << proc->Output();

    // the bottom toolbar out to float, with Ctrl held over the right dock: it never docks there
    s = State();
    h = Handle(s.bars["ToolbarX2"], false);
    const QRect right = s.docks[3];
    x.Xdotool({"keydown", "ctrl"});
    x.Drag(h.x(), h.y(), right.x() + 10, right.y() + right.height() - 40);
    x.Xdotool({"keyup", "ctrl"});
    ASSERT_TRUE(WaitFor([&](const FormState& st) { return Floats(st.bars.at("ToolbarX2"), top); })) << proc->Output();
    const BarState x2 = State().bars["ToolbarX2"];

    // quit, start again: the arrangement comes back
    x.Activate(win);
    x.Key({"q"});
    ASSERT_EQ(proc->Wait(10000), 0) << proc->Output();
    StartForm();
    ASSERT_TRUE(WaitFor([&](const FormState& st) {
        const BarState& b = st.bars.at("ToolbarX2");
        return Floats(b, top) && std::abs(b.x - x2.x) <= 2 && std::abs(b.y - x2.y) <= 2;
    })) << proc->Output();
    s = State();
    EXPECT_EQ(s.bars["ToolbarX1"].dock, 1);
    EXPECT_EQ(s.bars["ToolbarX3"].dock, 3);

    // look at it: toolbars in two docks and one floating
    const auto png = qvtest::TestDir() / "toolbars.png";
    x.SaveScreenshot(png);
    const auto shot = x.Screenshot();
    const BarState b2 = s.bars["ToolbarX2"];
    // the floating caption is drawn in the active caption colour (navy)
    const auto caption = qvtest::PixelAt(shot, b2.x + 10, b2.y + 4 + 2);
    EXPECT_EQ(caption, (std::array<std::uint8_t, 3>{0, 0, 128}));
}

TEST_F(ToolbarSession, ClickOnADropDownButtonWhileItsMenuIsOpenClosesTheMenu) {
    StartForm();
    const QRect button = State().menuButton;
    const QPoint middle = button.center();
    x.Click(middle.x(), middle.y());
    ASSERT_TRUE(WaitFor([](const FormState& st) { return st.menuShown == 1 && st.menuVisible; })) << proc->Output();
    // (a point the pointer is not at yet: xdotool waits for a move that happens)
    x.Click(middle.x() + 2, middle.y());
    ASSERT_TRUE(WaitFor([](const FormState& st) { return !st.menuVisible; })) << proc->Output();
    // give a wrongly replayed press the time to open it again, then look
    x.MoveMouse(middle.x() + 4, middle.y());
    x.MoveMouse(middle.x(), middle.y());
    EXPECT_EQ(State().menuShown, 1);
    EXPECT_FALSE(State().menuVisible);
}

} // namespace
