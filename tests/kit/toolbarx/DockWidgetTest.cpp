// Docks and toolbars on a real form (offscreen): sizes of docks with bars, the docking
// transitions and their events, floating windows and their visibility, misplacement errors.
#include "kit/toolbarx/CaptureLoop.h"
#include "kit/toolbarx/ToolbarButtonX.h"
#include "kit/toolbarx/ToolbarX.h"
#include "platform/Exception.h"
#include "platform/qt/Form.h"
#include "platform/qt/SysColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A form like the viewer's frame: four docks and one toolbar of 25 x 25 buttons in groups.
struct Frame {
    std::unique_ptr<platform::TForm> form = std::make_unique<platform::TForm>();
    TDockX* top;
    TDockX* left;
    TDockX* right;
    TDockX* bottom;
    TToolbarX* toolbar;
    std::vector<TToolbarButtonX*> buttons;

    // Builds the four docks first and then the toolbar on the top dock. The default of 3 groups
    // gives six buttons and two separators, which every size computed below is based on.
    explicit Frame(int groups = 3) {
        form->resize(640, 480);
        top = new TDockX(form.get(), dpTop);
        // The one-pixel line on the top dock's top edge is the + 1 in its height of 25 + 4 + 1 =
        // 30. It is also why the toolbar sits at y 1 rather than 0.
        top->SetBoundLines(blTop);
        // With fix-align the top dock keeps one pixel even when it holds no visible bar. The left,
        // right and bottom docks shrink to 0.
        top->SetFixAlign(true);
        left = new TDockX(form.get(), dpLeft);
        right = new TDockX(form.get(), dpRight);
        bottom = new TDockX(form.get(), dpBottom);
        toolbar = new TToolbarX(top);
        toolbar->setObjectName("ToolbarX1");
        toolbar->SetCaption("Toolbar");
        // The default dock is where ToggleDocking sends a floating bar back (see
        // DoubleClickFloatsAndDocksAtTheDefaultDockFirst).
        toolbar->SetDefaultDock(top);
        for (int g = 0; g < groups; ++g) {
            for (int i = 0; i < 2; ++i) {
                auto* b = new TToolbarButtonX(toolbar);
                // These x positions only give the order of the buttons. Group 1's first button is
                // placed at x 100, yet the bar lays it out at 56, so the gaps between groups are
                // closed.
                b->setGeometry(100 * g + 30 * i, 0, 25, 25);
                buttons.push_back(b);
            }
            // A separator goes only between groups: for 3 groups, g 0 and g 1 each add one, 6
            // pixels wide, at x 60 and 160.
            if (g + 1 < groups) (new TToolbarSepX(toolbar))->setGeometry(100 * g + 60, 0, 6, 25);
        }
        // Loaded comes after every child exists and before show. The processEvents that follows
        // lets pending events run, so the tests can read sizes right away.
        form->Loaded();
        form->show();
        QApplication::setActiveWindow(form.get());
        QApplication::processEvents();
    }
};

// The toolbar width adds up to 11 + 150 + 12 + 2 = 175.
TEST(DockX, ViewerTopDockFitsOneRowOfButtonsAndItsBoundLine) {
    Frame f;
    // 25 for the button, 4 for the bar's 2-pixel border above and below, and 1 for the blTop line.
    EXPECT_EQ(f.top->height(), 25 + 4 + 1);
    // Empty docks without fix-align take no space at all.
    EXPECT_EQ(f.left->width(), 0);
    EXPECT_EQ(f.bottom->height(), 0);
    EXPECT_EQ(f.toolbar->DockedTo(), f.top);
    // border 2 + handle 9 on the left, border 2 on the right; 6 buttons and 2 separators
    EXPECT_EQ(f.toolbar->width(), 11 + 6 * 25 + 2 * 6 + 2);
    EXPECT_EQ(f.toolbar->geometry().topLeft(), QPoint(0, 1));
    // Positions are relative to the client widget, after the border and handle. Buttons 0 and 1
    // fill x 0..49 and the separator fills 50..55, so buttons[2] starts at 56.
    EXPECT_EQ(f.buttons[2]->geometry(), QRect(2 * 25 + 6, 0, 25, 25));
}

// Reads the grabbed bar's middle row and two pixels near its bottom, comparing each with the
// system colours the docked frame is drawn in.
TEST(DockX, DockedFrameWithItsDragHandle) {
    Frame f;
    const QImage img = f.toolbar->grab().toImage();
    const QRgb hi = platform::ToQColor(clBtnHighlight, f.toolbar).rgb();
    const QRgb sh = platform::ToQColor(clBtnShadow, f.toolbar).rgb();
    const QRgb face = platform::ToQColor(clBtnFace, f.toolbar).rgb();
    const int y = img.height() / 2;
    // raised border, a frame in the bar's colour, then two raised 3-pixel bars at 4 and 7
    const QRgb row[] = {hi, face, face, face, hi, face, sh, hi, face, sh, face};
    for (int x = 0; x < 11; ++x) EXPECT_EQ(img.pixel(x, y), row[x]) << "x = " << x;
    // The last column is the shadow side of the raised border.
    EXPECT_EQ(img.pixel(img.width() - 1, y), sh);
    EXPECT_EQ(img.pixel(4, img.height() - 3), hi); // the highlight pixel at the bars' far end
    // Column 6, the first bar's shadow side, reaches down to the same row as the highlight at
    // column 4.
    EXPECT_EQ(img.pixel(6, img.height() - 3), sh);
    // without the dock's drag, no handle: the controls start after the border
    f.top->SetAllowDrag(false);
    // With drag off, the 9-pixel handle disappears from the bar, so the width drops to 2 + 150 +
    // 12 + 2 = 166.
    EXPECT_EQ(f.toolbar->ClientWidget()->x(), 2);
    EXPECT_EQ(f.toolbar->width(), 2 + 6 * 25 + 2 * 6 + 2);
}

// Hiding the only bar leaves the fix-align dock at its single pixel. The height of 30 is checked
// again with no processEvents in between, so the dock must resize as soon as the bar is shown.
TEST(DockX, EmptyDockWithFixAlignIsOnePixel) {
    Frame f;
    f.toolbar->setVisible(false);
    QApplication::processEvents();
    EXPECT_EQ(f.top->height(), 1);
    f.toolbar->setVisible(true);
    EXPECT_EQ(f.top->height(), 30);
}

// Docked on the left, the bar turns vertical and its handle moves to the top. Its height becomes
// 11 + 150 + 12 + 2 = 175, and the left dock's width 25 + 4 = 29, since that dock has no bound
// line.
TEST(DockX, VerticalDockStacksButtonsDownwards) {
    Frame f;
    f.toolbar->SetDockedTo(f.left);
    QApplication::processEvents();
    EXPECT_EQ(f.left->width(), 25 + 4);
    // The top dock, now empty, falls back to its fix-align pixel.
    EXPECT_EQ(f.top->height(), 1);
    EXPECT_EQ(f.toolbar->height(), 11 + 6 * 25 + 2 * 6 + 2);
    // Vertical layout stacks buttons[1] right below buttons[0], at x 0 and y 25 in the client.
    EXPECT_EQ(f.buttons[1]->geometry().topLeft(), QPoint(0, 25));
}

// With lines on both edges, the bottom dock is 25 + 4 + 2 = 31 high. The shadow line is on top and
// the highlight line at the bottom, and the bar starts below the top line.
TEST(DockX, BoundLinesAndBackgroundTilesContinuedOnBars) {
    Frame f;
    f.bottom->SetBoundLines(blTop | blBottom);
    auto* bar = new TToolbarX(f.bottom);
    auto* button = new TToolbarButtonX(bar);
    button->setGeometry(0, 0, 25, 25);
    button->SetOpaque(false); // the background shows through a flat button
    QApplication::processEvents();
    ASSERT_EQ(f.bottom->height(), 25 + 4 + 2);
    QImage lines = f.bottom->grab().toImage();
    // Column 300 lies past the short one-button bar, so these two pixels are the dock's own lines.
    EXPECT_EQ(lines.pixel(300, 0), platform::ToQColor(clBtnShadow, f.bottom).rgb());
    EXPECT_EQ(lines.pixel(300, lines.height() - 1), platform::ToQColor(clBtnHighlight, f.bottom).rgb());
    EXPECT_EQ(bar->y(), 1);

    // a 4 x 4 tile, red in its top-left pixel: the dock and the bar's client show the same grid
    QImage tile(4, 4, QImage::Format_RGB32);
    tile.fill(Qt::white);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    f.bottom->SetBackground(QPixmap::fromImage(tile));
    // Grabbing the form rather than the dock gives the dock and the bar's client in one image, in
    // form coordinates.
    const QImage dock = f.form->grab().toImage();
    const QPoint client = bar->ClientWidget()->mapTo(f.form.get(), QPoint(0, 0));
    const QPoint origin = f.bottom->mapTo(f.form.get(), QPoint(0, 0));
    const auto red = [&](QPoint p) { return dock.pixel(p) == qRgb(255, 0, 0); };
    // tiles line up with the dock's parent's origin
    for (QPoint p : {origin + QPoint(400, 2), client + QPoint(0, 0), client + QPoint(3, 1)}) {
        EXPECT_EQ(red(p), p.x() % 4 == 0 && p.y() % 4 == 0) << p.x() << "," << p.y();
    }
    // Rounds the client origin up to the next multiple of 4 on each axis. For example, a client at
    // (13, 442) gives (16, 444), a point that must be red whatever offset the client has.
    const QPoint grid((client.x() + 3) / 4 * 4, (client.y() + 3) / 4 * 4);
    EXPECT_TRUE(red(grid));
}

// Each misplacement must throw EInvalidOperation with its exact text. The lambda turns the outcome
// into a string, and gives "no error" when nothing throws.
TEST(DockX, MisplacementsRaiseWithTheirTexts) {
    Frame f;
    const auto message = [](const std::function<void()>& act) {
        try {
            act();
        } catch (const platform::EInvalidOperation& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    // A dock may be created neither on a toolbar nor on another dock.
    EXPECT_EQ(message([&] { new TDockX(f.toolbar, dpTop); }),
              "A TDockX control cannot be placed inside a tool window or another TDockX");
    EXPECT_EQ(message([&] { new TDockX(f.top, dpTop); }),
              "A TDockX control cannot be placed inside a tool window or another TDockX");
    // The top dock already holds the toolbar, so changing its position is refused.
    EXPECT_EQ(message([&] { f.top->SetPosition(dpBottom); }),
              "Cannot change Position of a TDockX if it already contains controls");
    // A plain widget on the form is neither a dock nor the form. The toolbar may not move onto it,
    // and a separator may not be created on it.
    QWidget panel(f.form.get());
    EXPECT_EQ(message([&] { f.toolbar->SetParent(&panel); }),
              "A tool window can only be placed on a TDockX or directly on the form");
    EXPECT_EQ(message([&] { new TToolbarSepX(&panel); }), "TToolbarSepX can only be placed on a TToolbarX");
    // A bar created without a parent cannot float. The message names it by its object name.
    TToolbarX orphan(nullptr);
    orphan.setObjectName("Orphan");
    EXPECT_EQ(message([&] { orphan.SetDockedTo(nullptr); }), "Control 'Orphan' has no parent window");
    // After all the refused changes, the toolbar is still on the top dock.
    EXPECT_EQ(f.toolbar->DockedTo(), f.top);
}

TEST(ToolWindowX, TransitionsFireInOrder) {
    Frame f;
    std::vector<std::string> log;
    // Returns a handler that appends the given name. The log is captured by reference and the name
    // by value, so one helper serves all five events and the log keeps their firing order.
    const auto record = [&](const char* name) { return [&log, name](QObject*) { log.push_back(name); }; };
    f.toolbar->OnDockChanging = record("changing");
    f.toolbar->OnRecreating = record("recreating");
    f.toolbar->OnMove = record("move");
    f.toolbar->OnRecreated = record("recreated");
    f.toolbar->OnDockChanged = record("changed");
    f.toolbar->SetDockedTo(nullptr); // float
    EXPECT_TRUE(f.toolbar->Floating());
    EXPECT_TRUE(f.toolbar->isWindow());
    // Floating fires "changing" first and "changed" last, with the recreation and the move in
    // between.
    EXPECT_EQ(log, (std::vector<std::string>{"changing", "recreating", "move", "recreated", "changed"}));
    log.clear();
    f.toolbar->SetDockedTo(nullptr); // the same parent: nothing fires
    EXPECT_TRUE(log.empty());
    // Docking on the right fires the same five events again and makes that dock 25 + 4 = 29 wide.
    f.toolbar->SetDockedTo(f.right);
    EXPECT_EQ(f.toolbar->DockedTo(), f.right);
    EXPECT_EQ(f.right->width(), 29);
    EXPECT_EQ(log.size(), 5u);
}

// The toolbar goes to the left dock, then floats. The second toggle docks it on its default dock,
// the top, at row 0 and position 0, ahead of the bar already there.
TEST(ToolWindowX, DoubleClickFloatsAndDocksAtTheDefaultDockFirst) {
    Frame f;
    // A second one-button bar on the top dock, which the returning toolbar has to push along.
    auto* other = new TToolbarX(f.top);
    (new TToolbarButtonX(other))->resize(25, 25);
    QApplication::processEvents();
    f.toolbar->SetDockedTo(f.left);
    // The other bar takes position 0 while the toolbar is away, so the return must claim that
    // position from it.
    other->SetDockPos(0);
    f.toolbar->ToggleDocking();
    EXPECT_TRUE(f.toolbar->Floating());
    f.toolbar->ToggleDocking();
    EXPECT_EQ(f.toolbar->DockedTo(), f.top);
    EXPECT_EQ(f.toolbar->DockRow(), 0);
    EXPECT_EQ(f.toolbar->DockPos(), 0);
    EXPECT_GE(other->x(), f.toolbar->width()); // the other bar moved along behind it
}

// The floating bar follows its form. Minimising the form hides the bar while Visible, the wished
// state, stays true; restoring shows the bar again, and hiding the form hides it too.
TEST(ToolWindowX, FloatingToolbarHidesWithItsForm) {
    Frame f;
    // HideWhenInactive is off so that the application's activity state cannot hide the bar on its
    // own.
    f.toolbar->SetHideWhenInactive(false);
    f.toolbar->SetDockedTo(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(f.toolbar->isVisible());
    f.form->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(f.toolbar->isVisible());
    EXPECT_TRUE(f.toolbar->Visible()); // the wish stays
    f.form->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(f.toolbar->isVisible());
    f.form->hide();
    QApplication::processEvents();
    EXPECT_FALSE(f.toolbar->isVisible());
}

// A press in the close box with the release elsewhere must not close the bar. A press and release
// inside the box must hide it and fire OnClose, once for each round, without resizing it.
TEST(ToolWindowX, CloseButtonHidesOnlyWhenReleasedOverIt) {
    Frame f;
    f.toolbar->SetHideWhenInactive(false);
    f.toolbar->SetDockedTo(nullptr);
    QApplication::processEvents();
    int closed = 0;
    f.toolbar->OnClose = [&](QObject*) { ++closed; };
    // For a width of 100 and a frame of 4 this rect is (81, 4, 96, 19), as ToolFramesTest shows.
    // The point inside lies 5 pixels in from the box's top-left corner.
    const TRect box = toolbarx::CloseButtonRect(f.toolbar->width(), f.toolbar->FloatingFrameWidth());
    const QPoint inside(box.Left + 5, box.Top + 5);
    QTest::mousePress(f.toolbar, Qt::LeftButton, {}, inside);
    // The release lands near the bottom-left corner, on the frame rather than the box, so the
    // close is cancelled.
    QTest::mouseMove(f.toolbar, QPoint(5, f.toolbar->height() - 8));
    QTest::mouseRelease(f.toolbar, Qt::LeftButton, {}, QPoint(5, f.toolbar->height() - 8));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(f.toolbar->Visible());
    // the box's rightmost column is the box's too, not the resizing frame's
    for (const QPoint at : {inside, QPoint(box.Right - 1, box.Top + 5)}) {
        const QSize size = f.toolbar->size();
        // Each round shows the bar again, since the previous round's close hid it.
        f.toolbar->setVisible(true);
        QTest::mousePress(f.toolbar, Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.toolbar, Qt::LeftButton, {}, at);
        EXPECT_FALSE(f.toolbar->Visible()) << at.x();
        // A press in the box taken as a frame resize would show up as a change of size here.
        EXPECT_EQ(f.toolbar->size(), size);
    }
    EXPECT_EQ(closed, 2);
}

// Checks a docked bar's size limits. Then a button on the form with automatic drag is dropped on
// the bar's handle: the bar's handlers must see dsDragEnter first and receive the source.
TEST(ToolbarX, FloatingWindowLimitsAndDropsFromOtherControls) {
    Frame f;
    EXPECT_EQ(f.toolbar->minimumSize(), QSize(1, 1));
    EXPECT_EQ(f.toolbar->maximumSize(), QSize(32767, 32767));
    // a button dragged onto the toolbar: the toolbar is asked and takes the drop
    auto* source = new TToolbarButtonX(f.form.get());
    source->setGeometry(300, 300, 25, 25);
    // With dmAutomatic, the press and move below start the drag; no drag call is made.
    source->Drag().DragMode = dmAutomatic;
    std::vector<TDragState> over;
    QObject* dropped = nullptr;
    // Accepts in every state and keeps the states in order. The test needs at least one, and the
    // first must be dsDragEnter.
    f.toolbar->Drag().OnDragOver = [&](QObject* sender, QObject*, int, int, TDragState state, bool& accept) {
        EXPECT_EQ(sender, f.toolbar);
        over.push_back(state);
        accept = true;
    };
    f.toolbar->Drag().OnDragDrop = [&](QObject*, QObject* from, int, int) { dropped = from; };
    QApplication::processEvents();
    // on the toolbar's drag handle, where no button of its own is
    const QPoint target = f.toolbar->mapTo(f.form.get(), QPoint(6, f.toolbar->height() / 2));
    QTest::mousePress(source, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(f.form.get(), target);
    QTest::mouseRelease(f.form.get(), Qt::LeftButton, {}, target);
    ASSERT_FALSE(over.empty());
    EXPECT_EQ(over.front(), dsDragEnter);
    EXPECT_EQ(dropped, source);
}

// Shift+Escape leaves activation alone. Plain Escape hands activation back to the form, which may
// arrive later; the test waits up to 2 seconds for it.
TEST(ToolWindowX, EscapeInAFloatingWindowGivesTheFocusBackToTheForm) {
    Frame f;
    f.toolbar->SetHideWhenInactive(false);
    f.toolbar->SetDockedTo(nullptr);
    QWidget elsewhere;
    elsewhere.show();
    // Another window is made active so that a return to the form can be seen.
    QApplication::setActiveWindow(&elsewhere);
    QTest::keyClick(f.toolbar, Qt::Key_Escape, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &elsewhere);
    QTest::keyClick(f.toolbar, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.form.get(); }, 2000));
}

// A click delivered to the floating bar's native window must reach the button once, and must then
// leave the form active and the bar inactive.
TEST(ToolWindowX, ClickInAFloatingToolbarActivatesTheForm) {
    Frame f;
    f.toolbar->SetHideWhenInactive(false);
    f.toolbar->SetDockedTo(nullptr);
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    int clicks = 0;
    f.buttons[0]->OnClick = [&](QObject*) { ++clicks; };
    // as the window system delivers it: to the tool window's native window
    QTest::mouseClick(f.toolbar->windowHandle(), Qt::LeftButton, {}, f.buttons[0]->mapTo(f.toolbar, QPoint(5, 5)));
    EXPECT_EQ(clicks, 1); // the click is not eaten
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == f.form.get(); }, 2000));
    EXPECT_FALSE(f.toolbar->isActiveWindow());
}

// Positions set before Loaded are taken as form client coordinates and mapped to the screen. A
// position off every screen ends with the whole bar inside the primary screen's available area.
TEST(ToolWindowX, FloatingPositionsGivenWhileTheFormIsBuiltAreInItsClientAndOnScreen) {
    platform::TForm form;
    form.setGeometry(200, 100, 400, 300);
    auto* near = new TToolbarX(&form);
    near->SetFloatingPosition(QPoint(40, 50));
    auto* far = new TToolbarX(&form);
    far->SetFloatingPosition(QPoint(5000, 5000)); // off every screen
    form.Loaded();
    EXPECT_EQ(near->FloatingPosition(), form.mapToGlobal(QPoint(40, 50)));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(far->FloatingPosition(), far->size()))) << far->FloatingPosition().x();
}

// The drag loop fed with the events it filters: the pointer over a dock, Ctrl, a refusing dock.
TEST(DragLoop, TargetFollowsThePointerCtrlAndRequestDock) {
    Frame f;
    // The grab offset lies inside the bar's left border-and-handle area, x 0..10.
    const QPoint grab(5, 14);
    new toolbarx::DragLoop(*f.toolbar, grab, f.toolbar->mapToGlobal(grab), false);
    auto* loop = dynamic_cast<toolbarx::DragLoop*>(toolbarx::CaptureLoop::Current());
    ASSERT_NE(loop, nullptr);
    const auto moveTo = [&](QPoint global, Qt::KeyboardModifiers mods = {}) {
        // Moves are sent straight to the toolbar with the left button held, and the loop filters
        // them there.
        QMouseEvent e(QEvent::MouseMove, f.toolbar->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(f.toolbar, &e);
    };
    const QPoint overLeft = f.left->mapToGlobal(QPoint(0, 100));
    moveTo(overLeft);
    EXPECT_EQ(loop->Target(), f.left);
    EXPECT_EQ(loop->Outline().width(), 25 + 4); // the outline takes the size the bar would have there
    // Ctrl pressed during the drag switches docking off at once, and released on again
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(f.toolbar, &ctrl);
    EXPECT_EQ(loop->Target(), nullptr);
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(f.toolbar, &ctrlUp);
    EXPECT_EQ(loop->Target(), f.left);
    // a dock that refuses is passed over
    int asked = 0;
    // The dock is asked with itself as sender and the dragged bar as argument. Refusing leaves the
    // drag with no target.
    f.left->OnRequestDock = [&](QObject* sender, TCustomToolWindowX* bar, bool& accept) {
        ++asked;
        EXPECT_EQ(sender, f.left);
        EXPECT_EQ(bar, f.toolbar);
        accept = false;
    };
    // A one-pixel move is enough for the dock to be asked again, and asked counts exactly one
    // request.
    moveTo(overLeft + QPoint(0, 1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(loop->Target(), nullptr);
    // Without the handler, the left dock takes the bar again on the next move.
    f.left->OnRequestDock = nullptr;
    moveTo(overLeft);
    loop->End(true);
    EXPECT_EQ(f.toolbar->DockedTo(), f.left);
    EXPECT_EQ(toolbarx::CaptureLoop::Current(), nullptr);
}

// Escape after a move far from any dock ends the loop and leaves the bar where it was: on the top
// dock at (0, 1).
TEST(DragLoop, EscapeCancels) {
    Frame f;
    const QPoint grab(5, 14);
    new toolbarx::DragLoop(*f.toolbar, grab, f.toolbar->mapToGlobal(grab), false);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 300), f.toolbar->mapToGlobal(QPoint(300, 300)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(f.toolbar, &move);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.toolbar, &escape);
    EXPECT_EQ(toolbarx::CaptureLoop::Current(), nullptr);
    EXPECT_EQ(f.toolbar->DockedTo(), f.top);
    EXPECT_EQ(f.toolbar->pos(), QPoint(0, 1));
}

// Floating, the client holds one line of 4 + 150 + 12 + 4 = 170 pixels. A right limit of 70 breaks
// that line at the separators.
TEST(ToolbarX, FloatingToolbarWrapsAtFloatRightX) {
    Frame f;
    f.toolbar->SetDockedTo(nullptr);
    const int unwrapped = f.toolbar->ClientWidget()->width();
    EXPECT_EQ(unwrapped, 4 + 6 * 25 + 2 * 6 + 4);
    f.toolbar->SetFloatRightX(70);
    // One group needs 4 + 50 + 4 = 58 pixels, which fits within 70; two groups do not.
    EXPECT_EQ(f.toolbar->ClientWidget()->width(), 4 + 2 * 25 + 4); // a line holds one group
    // Two wraps give three lines.
    EXPECT_EQ(f.toolbar->Wraps().size(), 2u);
    // 2 + three lines of 25 + two separators of 6 + 1 = 90.
    EXPECT_EQ(f.toolbar->ClientWidget()->height(), 2 + 3 * 25 + 2 * 6 + 1);
}

} // namespace
