// Toolbar buttons: the Down and group rules, the click and its states, repeat timing driven by
// a fake clock, combo presses, glyph strips and the generated disabled image, and the layout of
// glyph and caption.
#include "kit/toolbarx/ToolbarButtonX.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTimerEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Group {
    QWidget parent;
    TToolbarButtonX* a = new TToolbarButtonX(&parent);
    TToolbarButtonX* b = new TToolbarButtonX(&parent);
    TToolbarButtonX* c = new TToolbarButtonX(&parent);
    Group(int index, bool allowAllUp) {
        for (auto* x : {a, b, c}) {
            x->SetGroupIndex(index);
            x->SetAllowAllUp(allowAllUp);
        }
    }
};

TEST(ToolbarButton, DownNeedsAGroup) {
    Group g(0, false);
    g.a->SetDown(true);
    EXPECT_FALSE(g.a->Down());
    EXPECT_EQ(g.a->State(), bsUp);
}

TEST(ToolbarButton, GroupWithoutAllowAllUpKeepsOneDown) {
    Group g(1, false);
    g.a->SetDown(true);
    EXPECT_EQ(g.a->State(), bsDown);
    g.a->SetDown(false); // refused
    EXPECT_TRUE(g.a->Down());
    g.a->Click(); // clicking the down button does not release it
    EXPECT_TRUE(g.a->Down());
    g.b->Click(); // another member releases it
    EXPECT_TRUE(g.b->Down());
    EXPECT_FALSE(g.a->Down());
    EXPECT_EQ(g.a->State(), bsUp);
}

TEST(ToolbarButton, AllowAllUpSpreadsToTheGroupAndLetsTheButtonUp) {
    Group g(2, false);
    g.a->SetAllowAllUp(true);
    g.a->SetDown(true);
    EXPECT_TRUE(g.b->AllowAllUp());
    EXPECT_TRUE(g.c->AllowAllUp());
    g.a->Click();
    EXPECT_FALSE(g.a->Down());
    // another group is untouched
    auto* other = new TToolbarButtonX(&g.parent);
    other->SetGroupIndex(3);
    other->SetDown(true);
    g.b->SetDown(true);
    EXPECT_TRUE(other->Down());
}

// A grouped button linked to an action: each click on it is one change, seen alike by Down and
// by the action's Checked, and the action runs once.
TEST(ToolbarButton, ClickOnAGroupedActionButtonChangesDownAndCheckedOnce) {
    for (const bool allowAllUp : {true, false}) {
        SCOPED_TRACE(allowAllUp ? "AllowAllUp" : "one stays down");
        Group g(1, false);
        for (auto* x : {g.a, g.b, g.c}) x->SetAllowAllUp(allowAllUp); // after the group is made, which spreads it
        QAction a, b;
        g.a->SetAction(&a);
        g.b->SetAction(&b);
        std::vector<bool> runs;
        QObject::connect(&a, &QAction::triggered, [&](bool checked) { runs.push_back(checked); });
        g.parent.show();
        QTest::mouseClick(g.a, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(g.a->Down());
        EXPECT_TRUE(a.isChecked());
        EXPECT_EQ(runs, std::vector<bool>{true});
        QTest::mouseClick(g.a, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(g.a->Down(), !allowAllUp);
        EXPECT_EQ(a.isChecked(), g.a->Down());
        EXPECT_EQ(runs.size(), 2u);
        // a member that goes down releases the other, whose action follows
        g.a->SetDown(true);
        QTest::mouseClick(g.b, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(g.b->Down());
        EXPECT_TRUE(b.isChecked());
        EXPECT_FALSE(g.a->Down());
        EXPECT_FALSE(a.isChecked());
        // the action drives the button; a change the group refuses puts the action back
        a.setChecked(true);
        EXPECT_TRUE(g.a->Down());
        EXPECT_FALSE(g.b->Down());
        EXPECT_FALSE(b.isChecked());
        a.setChecked(false);
        EXPECT_EQ(g.a->Down(), !allowAllUp);
        EXPECT_EQ(a.isChecked(), g.a->Down());
    }
}

TEST(ToolbarButton, LinkedActionGivesDownAndImageIndexAndTakesDownOnAssign) {
    QWidget parent;
    auto* button = new TToolbarButtonX(&parent);
    button->SetGroupIndex(1);
    button->SetAllowAllUp(true);
    TKitAction action;
    action.setCheckable(true);
    action.setChecked(true);
    action.SetImageIndex(2);
    button->SetAction(&action);
    EXPECT_TRUE(button->Down());
    EXPECT_EQ(button->ImageIndex(), 2);
    action.SetImageIndex(0);
    EXPECT_EQ(button->ImageIndex(), 0);
    button->SetAction(nullptr);
    action.SetImageIndex(1); // no longer linked
    EXPECT_EQ(button->ImageIndex(), 0);
    QAction other;
    other.setCheckable(true);
    button->AssignTo(&other);
    EXPECT_TRUE(other.isChecked());
}

QImage Filled(QColor colour) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Counts the paints a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(ToolbarButton, EveryButtonOnAnImageListHearsItsChangesAndAGoneButtonNoLonger) {
    QWidget parent;
    TCustomImageList list(16, 16);
    list.Add(Filled(Qt::red));
    auto* first = new TToolbarButtonX(&parent);
    auto* second = new TToolbarButtonX(&parent);
    second->move(30, 0);
    auto* gone = new TToolbarButtonX(&parent);
    for (auto* b : {first, second, gone}) { // the last to hook the list goes first
        b->SetImages(&list);
        b->SetImageIndex(1); // not in the list yet
    }
    delete gone; // a change of the list must not reach it
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QCoreApplication::processEvents();
    PaintCounter firstPaints, secondPaints;
    first->installEventFilter(&firstPaints);
    second->installEventFilter(&secondPaints);
    list.Add(Filled(Qt::blue));
    QCoreApplication::processEvents();
    EXPECT_GE(firstPaints.paints, 1);
    EXPECT_GE(secondPaints.paints, 1);
    for (auto* b : {first, second}) EXPECT_EQ(b->grab().toImage().pixel(11, 11), QColor(Qt::blue).rgb());
}

TEST(ToolbarButton, ImageIndexOutsideTheListDrawsNoImage) {
    QWidget parent;
    TCustomImageList list(16, 16);
    list.Add(Filled(Qt::red));
    auto* b = new TToolbarButtonX(&parent);
    b->SetImages(&list);
    parent.show();
    const QRgb face = b->grab().toImage().pixel(11, 11); // no index: nothing drawn
    for (const int index : {1, 7, -1}) {
        b->SetImageIndex(index);
        QImage shown;
        EXPECT_NO_THROW(shown = b->grab().toImage()) << index;
        EXPECT_EQ(shown.pixel(11, 11), face) << index;
        b->SetEnabled(false); // the disabled image is built from the same cell
        EXPECT_NO_THROW(b->grab()) << index;
        b->SetEnabled(true);
    }
    b->SetImageIndex(0);
    EXPECT_EQ(b->grab().toImage().pixel(11, 11), QColor(Qt::red).rgb());
}

TEST(ToolbarButton, DisabledStateAndBack) {
    Group g(1, false);
    g.a->SetDown(true);
    g.a->SetEnabled(false);
    EXPECT_EQ(g.a->State(), bsDisabled);
    g.a->SetEnabled(true);
    EXPECT_EQ(g.a->State(), bsDown);
    g.b->SetEnabled(false);
    g.b->SetEnabled(true);
    EXPECT_EQ(g.b->State(), bsUp);
}

TEST(ToolbarButton, ReleaseOutsideDoesNotClick) {
    QWidget parent;
    auto* b = new TToolbarButtonX(&parent);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    parent.show();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->State(), bsPushed);
    QTest::mouseMove(b, QPoint(50, 5));
    EXPECT_EQ(b->State(), bsUp);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(50, 5));
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

// A clock for Qt timers: advancing it fires each due timer of the watched object through the
// timer event Qt itself would send.
class FakeTimerClock {
public:
    explicit FakeTimerClock(const QTimer* const* timer) : timer_(timer) {}
    void Advance(int ms) {
        for (int t = 0; t < ms; ++t) {
            const QTimer* timer = *timer_;
            if (!timer || !timer->isActive()) {
                elapsed_ = 0;
                continue;
            }
            if (++elapsed_ >= timer->interval()) {
                elapsed_ = 0;
                QTimerEvent e(timer->timerId());
                QCoreApplication::sendEvent(const_cast<QTimer*>(timer), &e);
            }
        }
    }

private:
    const QTimer* const* timer_;
    int elapsed_ = 0;
};

TEST(ToolbarButton, RepeatClicksAfter400ThenEvery100WhileHeldOverIt) {
    QWidget parent;
    parent.resize(200, 100);
    auto* b = new TToolbarButtonX(&parent);
    b->SetRepeating(true);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    parent.show();
    QCursor::setPos(b->mapToGlobal(QPoint(5, 5)));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1); // at once on the press
    ASSERT_NE(b->RepeatTimer(), nullptr);
    EXPECT_EQ(b->RepeatTimer()->interval(), 400);
    const QTimer* timer = b->RepeatTimer();
    FakeTimerClock clock(&timer);
    clock.Advance(399);
    EXPECT_EQ(clicks, 1);
    clock.Advance(1);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(b->RepeatTimer()->interval(), 100);
    clock.Advance(300);
    EXPECT_EQ(clicks, 5);
    // moved off: the next tick stops the repeat until the pointer comes back
    QCursor::setPos(b->mapToGlobal(QPoint(100, 5)));
    QTest::mouseMove(b, QPoint(100, 5));
    clock.Advance(200);
    EXPECT_EQ(clicks, 5);
    EXPECT_FALSE(b->RepeatTimer()->isActive());
    QCursor::setPos(b->mapToGlobal(QPoint(5, 5)));
    QTest::mouseMove(b, QPoint(5, 5));
    EXPECT_TRUE(b->RepeatTimer()->isActive());
    clock.Advance(100);
    EXPECT_EQ(clicks, 6);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->RepeatTimer(), nullptr);
    EXPECT_EQ(clicks, 6); // a repeating button does not click again on release
}

TEST(ToolbarButton, ComboClicksLeftOfItsArrowPart) {
    QWidget parent;
    auto* b = new TToolbarButtonX(&parent);
    QMenu menu;
    menu.addAction("One");
    b->SetDropdownMenu(&menu);
    b->SetDropdownCombo(true);
    EXPECT_EQ(b->width(), 23 + 11);
    int clicks = 0;
    b->OnClick = [&](QObject*) { ++clicks; };
    parent.show();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 12, 5));
    EXPECT_EQ(clicks, 1);
    // a press in the arrow part drops the menu instead
    bool shown = false;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        shown = true;
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(b->width() - 5, 5));
    EXPECT_TRUE(shown);
    EXPECT_EQ(clicks, 1);
    b->SetDropdownCombo(false);
    EXPECT_EQ(b->width(), 23);
}

TEST(ToolbarButton, DropDownMenuShowsUnderTheButtonAfterTheClick) {
    QWidget parent;
    parent.setGeometry(100, 100, 200, 100);
    auto* b = new TToolbarButtonX(&parent);
    b->move(20, 10);
    QMenu menu;
    menu.addAction("One");
    b->SetDropdownMenu(&menu);
    std::vector<std::string> log;
    b->OnClick = [&](QObject*) { log.push_back("click"); };
    QPoint shownAt;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        log.push_back("menu");
        QTimer::singleShot(0, &menu, [&] {
            shownAt = menu.pos();
            menu.close();
        });
    });
    parent.show();
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(log, (std::vector<std::string>{"click", "menu"})); // a whole-button drop-down clicks first
    EXPECT_EQ(shownAt, b->mapToGlobal(QPoint(0, b->height())));
    EXPECT_EQ(b->State(), bsUp);
}

TEST(ToolbarButton, NumGlyphsFromTheGlyphShape) {
    const std::pair<QSize, int> cases[] = {{{32, 16}, 2}, {{80, 16}, 5}, {{96, 16}, 1}, {{16, 16}, 1},
                                           {{40, 16}, 1}, {{16, 0}, 1}};
    for (const auto& [size, n] : cases) EXPECT_EQ(toolbarx::NumGlyphsFor(size.width(), size.height()), n) << size.width();
    TToolbarButtonX b;
    b.SetNumGlyphs(0);
    EXPECT_EQ(b.NumGlyphs(), 1);
    b.SetNumGlyphs(9);
    EXPECT_EQ(b.NumGlyphs(), 5);
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(Qt::red);
    b.SetGlyph(strip);
    EXPECT_EQ(b.NumGlyphs(), 2);
    TCustomImageList list(16, 16);
    b.SetImages(&list);
    EXPECT_EQ(b.NumGlyphs(), 1);
}

TEST(ToolbarButton, DisabledImageIsTheShapeInHighlightThenShadow) {
    // 3 x 2: transparent (magenta at bottom-left), black, white / transparent, silver, blue
    QImage cell(3, 2, QImage::Format_RGB32);
    const QRgb magenta = qRgb(255, 0, 255);
    cell.setPixel(0, 0, magenta);
    cell.setPixel(1, 0, qRgb(0, 0, 0));
    cell.setPixel(2, 0, qRgb(255, 255, 255));
    cell.setPixel(0, 1, magenta);
    cell.setPixel(1, 1, qRgb(192, 192, 192));
    cell.setPixel(2, 1, qRgb(0, 0, 255));
    const QRgb hi = qRgb(1, 1, 1), sh = qRgb(2, 2, 2);
    const QImage d = toolbarx::DisabledImage(cell, QImage(), magenta, false, hi, sh);
    ASSERT_EQ(d.size(), QSize(4, 3));
    const auto at = [&](const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)) ? img.pixel(x, y) & 0xFFFFFF : 0xFF000000u; };
    const QRgb none = 0xFF000000u;
    // shape: (1,0) black and (2,1) blue
    EXPECT_EQ(at(d, 1, 0), sh & 0xFFFFFF);
    EXPECT_EQ(at(d, 2, 1), sh & 0xFFFFFF);
    EXPECT_EQ(at(d, 2, 1 + 0), sh & 0xFFFFFF);
    EXPECT_EQ(at(d, 3, 2), hi & 0xFFFFFF); // highlight one pixel right and down
    EXPECT_EQ(at(d, 0, 0), none);
    EXPECT_EQ(at(d, 2, 0), none); // white is no shape
    EXPECT_EQ(at(d, 1, 1), none); // nor silver, and nothing shifted from (0, 0)
    // the old style takes only the black pixels
    const QImage old = toolbarx::DisabledImage(cell, QImage(), magenta, true, hi, sh);
    EXPECT_EQ(at(old, 1, 0), sh & 0xFFFFFF);
    EXPECT_EQ(at(old, 2, 1), hi & 0xFFFFFF); // from black (1, 0) shifted; blue itself is no shape
    EXPECT_EQ(at(old, 3, 2), none);
    // a strip's own disabled cell is recoloured: white to highlight, grey to shadow
    QImage own = cell;
    own.setPixel(1, 1, qRgb(128, 128, 128));
    const QImage r = toolbarx::RecolouredDisabledImage(own, QImage(), magenta, hi, sh);
    EXPECT_EQ(at(r, 2, 0), hi & 0xFFFFFF);
    EXPECT_EQ(at(r, 1, 1), sh & 0xFFFFFF);
    EXPECT_EQ(at(r, 0, 0), none);
    EXPECT_EQ(r.size(), QSize(4, 3));
}

TEST(ToolbarButton, LayoutOfGlyphAndCaption) {
    const QRect content(1, 1, 60, 20);
    const QSize glyph(16, 16), text(20, 10);
    struct Case {
        TButtonLayout layout;
        int margin, spacing;
        QPoint glyph;
        QPoint text;
    };
    const Case cases[] = {
        {blGlyphLeft, -1, 4, {1 + 10, 1 + 2}, {1 + 30, 1 + 5}},  // block of 40 centred: (60 - 40 + 1) / 2
        {blGlyphLeft, -1, -1, {1 + 8, 1 + 2}, {1 + 32, 1 + 5}},  // thirds of the 24 left over
        {blGlyphLeft, 3, -1, {1 + 3, 1 + 2}, {1 + 29, 1 + 5}},   // caption centred after the glyph
        {blGlyphRight, 2, 4, {1 + 42, 1 + 2}, {1 + 18, 1 + 5}},
        {blGlyphTop, -1, 0, {1 + 22, 1 - 2}, {1 + 20, 1 + 14}},
        {blGlyphBottom, 0, 0, {1 + 22, 1 + 4}, {1 + 20, 1 - 6}},
    };
    for (const Case& c : cases) {
        const auto r = toolbarx::CalcButtonLayout(content, glyph, text, false, c.layout, c.margin, c.spacing);
        EXPECT_EQ(r.Glyph, c.glyph) << int(c.layout) << " " << c.margin << " " << c.spacing;
        EXPECT_EQ(r.Text.topLeft(), c.text) << int(c.layout) << " " << c.margin << " " << c.spacing;
    }
    // no caption: no gap, the glyph centred
    const auto alone = toolbarx::CalcButtonLayout(content, glyph, QSize(), false, blGlyphLeft, -1, 4);
    EXPECT_EQ(alone.Glyph, QPoint(1 + 22, 1 + 2));
}

TEST(ToolbarButton, FlatButtonWithoutTheMouseDrawsNoBorder) {
    QWidget parent;
    auto* b = new TToolbarButtonX(&parent);
    parent.show();
    const QImage up = b->grab().toImage();
    const QRgb face = up.pixel(10, 10);
    for (int x = 0; x < b->width(); ++x) EXPECT_EQ(up.pixel(x, 0), face) << x;
    b->SetGroupIndex(1);
    b->SetDown(true);
    const QImage down = b->grab().toImage();
    EXPECT_NE(down.pixel(5, 0), face); // sunken edge
}

} // namespace
