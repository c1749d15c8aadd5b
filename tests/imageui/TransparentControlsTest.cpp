// Transparent dialog controls: the "is a transparent control" test, invalidation of the area
// below a control, and what shows through when painted over a parent.
#include "imageui/PGTransparentControls.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A parent that paints itself red and records the areas it was asked to repaint.
class RedParent : public QWidget {
public:
    // The size leaves room for every child geometry used below, including the checkbox moved to
    // (100, 80).
    RedParent() { resize(200, 120); }
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* e) override {
        // Repaint regions accumulate, so a test clears the record and then checks that an area was
        // asked for at least once.
        painted += e->region();
        QPainter(this).fillRect(rect(), Qt::red);
    }
};

// grab renders the widget together with its children offscreen, so the pixel shows whatever is
// drawn over the parent's red.
QRgb PixelAt(QWidget& w, QPoint at) { return w.grab().toImage().pixel(at); }

TEST(TransparentControls, IsTransparentControlTable) {
    QWidget parent;
    auto* label = new TPGLabel(&parent);
    auto* check = new TPGCheckBox(&parent);
    auto* radio = new TPGRadioButton(&parent);
    auto* group = new TPGGroupBox(&parent);
    auto* panel = new TPGPanel(&parent);
    auto* bevel = new TPGBevel(&parent);
    auto* plain = new QLabel(&parent);

    for (QObject* c : {static_cast<QObject*>(label), static_cast<QObject*>(check), static_cast<QObject*>(radio),
                       static_cast<QObject*>(group), static_cast<QObject*>(panel), static_cast<QObject*>(bevel)})
        EXPECT_TRUE(IsPGTransparentControl(c)) << c->metaObject()->className();
    EXPECT_FALSE(IsPGTransparentControl(plain));
    EXPECT_FALSE(IsPGTransparentControl(&parent));
    // A null object is answered with false rather than being dereferenced.
    EXPECT_FALSE(IsPGTransparentControl(nullptr));

    // Transparency is switched off for five of the controls, but never for the bevel, which has no
    // such call here.
    label->SetTransparent(false);
    check->SetTransparent(false);
    radio->SetTransparent(false);
    group->SetTransparent(false);
    panel->SetTransparent(false);
    for (QObject* c : {static_cast<QObject*>(label), static_cast<QObject*>(check), static_cast<QObject*>(radio),
                       static_cast<QObject*>(group), static_cast<QObject*>(panel)})
        EXPECT_FALSE(IsPGTransparentControl(c)) << c->metaObject()->className();
    EXPECT_TRUE(IsPGTransparentControl(bevel)); // always
}

TEST(TransparentControls, MovingRepaintsTheParentWhereTheControlWasAndIs) {
    RedParent parent;
    auto* box = new TPGCheckBox(&parent);
    box->setText("Box");
    box->setGeometry(10, 10, 60, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QApplication::processEvents();
    // The record is cleared after the first show, so only repaints caused by the move are checked.
    parent.painted = QRegion();

    box->SetBounds(100, 80, 60, 20);
    // The short wait lets queued update requests arrive before the events are processed.
    QTest::qWait(20);
    QApplication::processEvents();
    EXPECT_TRUE(parent.painted.contains(QRect(10, 10, 60, 20))) << "old place";
    EXPECT_TRUE(parent.painted.contains(QRect(100, 80, 60, 20))) << "new place";
}

TEST(TransparentControls, ParentShowsThroughUnlessTransparentIsOff) {
    RedParent parent;
    auto* panel = new TPGPanel(&parent);
    panel->setGeometry(20, 20, 80, 60);
    panel->SetColor(RGB(0, 0, 255));

    // Transparent: the interior is the parent's red; the bevel is drawn.
    EXPECT_EQ(PixelAt(parent, QPoint(60, 50)), qRgb(255, 0, 0));
    // Column 20 is the panel's left edge, where the bevel is drawn, so that pixel must not be the
    // parent's red.
    EXPECT_NE(PixelAt(parent, QPoint(20, 50)), qRgb(255, 0, 0));

    panel->SetTransparent(false);
    EXPECT_EQ(PixelAt(parent, QPoint(60, 50)), qRgb(0, 0, 255));
}

TEST(TransparentControls, CaptionlessTransparentGroupBoxDrawsOnlyItsFrame) {
    RedParent parent;
    auto* group = new TPGGroupBox(&parent);
    group->setGeometry(20, 20, 100, 80);
    group->SetColor(RGB(0, 255, 0));
    const QImage img = parent.grab().toImage();
    const int h = QFontMetrics(group->font()).height();
    // The frame line is expected half a font line below the box top, less one: with a 16-pixel
    // font that is row 20 + 8 - 1 = 27.
    const int frameTop = 20 + h / 2 - 1;
    // Inside and above the frame: the parent; on the frame: the shadow colour.
    EXPECT_EQ(img.pixel(70, 60), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(70, frameTop - 1), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(70, frameTop), group->palette().color(QPalette::Dark).rgb());
    // Column 20 is the box's left edge, on the frame's left side.
    EXPECT_EQ(img.pixel(20, 60), group->palette().color(QPalette::Dark).rgb());

    group->SetTransparent(false);
    EXPECT_EQ(PixelAt(parent, QPoint(70, 60)), qRgb(0, 255, 0));
}

TEST(TransparentControls, InvalidatingAChildOfATransparentContainerRepaintsTheOuterParent) {
    RedParent parent;
    auto* panel = new TPGPanel(&parent);
    panel->setGeometry(20, 20, 120, 80);
    auto* label = new TPGLabel(panel);
    label->setGeometry(10, 10, 40, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QApplication::processEvents();
    parent.painted = QRegion();

    label->Invalidate(); // the panel is see-through, so the red parent below it repaints
    QApplication::processEvents();
    // The expected area is the whole panel in parent coordinates, not just the label's rectangle
    // at (30, 30, 40, 20).
    EXPECT_TRUE(parent.painted.contains(QRect(20, 20, 120, 80)));
}

} // namespace
