// Dragging one image control onto another inside the application: automatic and program-started
// drags, acceptance through OnDragOver, the drag cursor, drops, and the ways a drag is cancelled.
#include "imageui/PGImage.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::unique_ptr<TPixelGraphic> Image(int w, int h) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, pf24Bit);
    return g;
}

// Two controls side by side in a shown window; each shows an image smaller than itself, so
// each has a picture box and a margin.
struct TwoControls {
    QWidget window;
    TPGImage* a;
    TPGImage* b;
    TwoControls(int imageW = 60, int imageH = 60) {
        auto* layout = new QHBoxLayout(&window);
        a = new TPGImage(&window);
        b = new TPGImage(&window);
        for (TPGImage* c : {a, b}) {
            c->setFixedSize(120, 120);
            c->SetPixelGraphic(Image(imageW, imageH));
            layout->addWidget(c);
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A point of `to` in the coordinates of `from`.
    static QPoint Map(QWidget* from, QWidget* to, QPoint p) { return from->mapFromGlobal(to->mapToGlobal(p)); }
};

// What a target heard.
struct Heard {
    std::vector<TDragState> states;
    std::vector<QObject*> sources;
    int drops = 0;
    QObject* dropSource = nullptr;
    QPoint dropAt;
};

void Listen(TPGImage::TDragOverEvent& over, TPGImage::TDragDropEvent& drop, Heard& h, bool accept) {
    over = [&h, accept](QObject*, QObject* source, int, int, TDragState state, bool& ok) {
        h.states.push_back(state);
        h.sources.push_back(source);
        ok = accept;
    };
    drop = [&h](QObject*, QObject* source, int x, int y) {
        ++h.drops;
        h.dropSource = source;
        h.dropAt = QPoint(x, y);
    };
}

struct Ended {
    int count = 0;
    QObject* target = reinterpret_cast<QObject*>(1);
    QPoint at;
};

void ListenEnd(TPGImage::TEndDragEvent& end, Ended& e) {
    end = [&e](QObject*, QObject* target, int x, int y) {
        ++e.count;
        e.target = target;
        e.at = QPoint(x, y);
    };
}

Qt::CursorShape OverrideShape() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::BitmapCursor;
}

TEST(PGImageDrag, AutomaticDragOfThePictureBoxDropsOnAnAcceptingControl) {
    TwoControls w;
    TPicBox* from = w.a->PicBox();
    w.a->SetPicBoxDragMode(dmAutomatic);
    w.a->SetPicBoxDragCursor(QCursor(Qt::PointingHandCursor));
    int downs = 0, starts = 0, clicks = 0;
    w.a->PicBoxOnMouseDown() = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    w.a->PicBoxOnClick() = [&](QObject*) { ++clicks; };
    w.a->PicBoxOnStartDrag() = [&](QObject* sender, QObject*& object) {
        ++starts;
        EXPECT_EQ(sender, w.a);
        EXPECT_EQ(object, nullptr);
    };
    Heard onBox;
    Listen(w.b->PicBoxOnDragOver(), w.b->PicBoxOnDragDrop(), onBox, true);
    Ended ended;
    ListenEnd(w.a->PicBoxOnEndDrag(), ended);

    const QPoint target(30, 20); // on b's picture box
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(downs, 0); // the drag took the press
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(w.a->PicBox()->Drag().Dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // not past the threshold yet
    QTest::mouseMove(from, TwoControls::Map(from, w.b->PicBox(), target));
    EXPECT_EQ(OverrideShape(), Qt::PointingHandCursor);
    QTest::mouseRelease(from, Qt::LeftButton, {}, TwoControls::Map(from, w.b->PicBox(), target));

    EXPECT_EQ(onBox.states, (std::vector<TDragState>{dsDragEnter, dsDragLeave}));
    EXPECT_EQ(onBox.sources.front(), w.a);
    EXPECT_EQ(onBox.drops, 1);
    EXPECT_EQ(onBox.dropSource, w.a);
    EXPECT_EQ(onBox.dropAt, target);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.target, w.b);
    EXPECT_EQ(ended.at, target);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(w.a->PicBox()->Drag().Dragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The control itself, dragged by its margin (the picture box is a control of its own).
TEST(PGImageDrag, AutomaticDragOfTheControlByItsMargin) {
    TwoControls w;
    QWidget* from = w.b->Client();
    w.b->SetDragMode(dmAutomatic);
    int downs = 0;
    w.b->OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    Heard onControl;
    Listen(w.a->OnDragOver, w.a->OnDragDrop, onControl, true);
    Ended ended;
    ListenEnd(w.b->OnEndDrag, ended);

    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(100, 100));
    const QPoint target = TwoControls::Map(from, w.a, QPoint(100, 10));
    QTest::mouseMove(from, target);
    QTest::mouseMove(from, target + QPoint(0, 5));
    QTest::mouseRelease(from, Qt::LeftButton, {}, target + QPoint(0, 5));

    EXPECT_EQ(downs, 0);
    EXPECT_EQ(onControl.states, (std::vector<TDragState>{dsDragEnter, dsDragMove, dsDragLeave}));
    EXPECT_EQ(onControl.dropSource, w.b);
    EXPECT_EQ(onControl.dropAt, QPoint(100, 15));
    EXPECT_EQ(ended.target, w.a);
}

TEST(PGImageDrag, RefusedDropsAndTheNoDropCursor) {
    TwoControls w;
    TPicBox* from = w.a->PicBox();
    w.a->SetPicBoxDragMode(dmAutomatic);
    QObject token;
    w.a->PicBoxOnStartDrag() = [&](QObject*, QObject*& object) { object = &token; };
    Heard onControl, onBox;
    Listen(w.b->OnDragOver, w.b->OnDragDrop, onControl, false);
    Ended ended;
    ListenEnd(w.a->PicBoxOnEndDrag(), ended);

    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
    // b's margin: its control is asked and refuses.
    QTest::mouseMove(from, TwoControls::Map(from, w.b, QPoint(110, 110)));
    EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
    // b's picture box has no OnDragOver: it refuses without asking the control behind it.
    QTest::mouseMove(from, TwoControls::Map(from, w.b->PicBox(), QPoint(5, 5)));
    EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
    QTest::mouseRelease(from, Qt::LeftButton, {}, TwoControls::Map(from, w.b->PicBox(), QPoint(5, 5)));

    EXPECT_EQ(onControl.states, (std::vector<TDragState>{dsDragEnter, dsDragLeave}));
    EXPECT_EQ(onControl.sources.front(), &token); // the object named at the start stands for the drag
    EXPECT_EQ(onControl.drops, 0);
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.target, nullptr);
    EXPECT_EQ(ended.at, QPoint(0, 0));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The program starts the drag from OnMouseDown of a larger image: the press would pan, but the
// drag owns the mouse, so the image stays put and the control lands on the other one.
TEST(PGImageDrag, ProgramStartedDragOwnsTheMouse) {
    TwoControls w(400, 400);
    TPicBox* from = w.a->PicBox();
    bool startDrag = true;
    w.a->PicBoxOnMouseDown() = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        if (startDrag) w.a->BeginDrag(true);
    };
    Heard onBox;
    Listen(w.b->PicBoxOnDragOver(), w.b->PicBoxOnDragDrop(), onBox, true);
    Ended ended;
    ListenEnd(w.a->OnEndDrag, ended);

    QCursor::setPos(from->mapToGlobal(QPoint(50, 50)));
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(w.a->Dragging());
    QTest::mouseMove(from, QPoint(20, 20));
    EXPECT_EQ(w.a->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(w.a->VertScrollBar()->Position(), 0);
    QTest::mouseMove(from, TwoControls::Map(from, w.b, QPoint(40, 40)));
    QTest::mouseRelease(from, Qt::LeftButton, {}, TwoControls::Map(from, w.b, QPoint(40, 40)));

    EXPECT_EQ(onBox.drops, 1);
    EXPECT_EQ(onBox.dropSource, w.a);
    EXPECT_EQ(ended.target, w.b);
    // The mouse is the control's again: a press now pans.
    startDrag = false;
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(from, QPoint(30, 40));
    QTest::mouseRelease(from, Qt::LeftButton, {}, QPoint(30, 40));
    EXPECT_EQ(w.a->HorzScrollBar()->Position(), 20);
    EXPECT_EQ(w.a->VertScrollBar()->Position(), 10);
}

TEST(PGImageDrag, CancelledDrags) {
    TwoControls w;
    TPicBox* from = w.a->PicBox();
    w.a->SetPicBoxDragMode(dmAutomatic);
    Heard onBox;
    Listen(w.b->PicBoxOnDragOver(), w.b->PicBoxOnDragDrop(), onBox, true);
    Ended ended;
    ListenEnd(w.a->PicBoxOnEndDrag(), ended);

    // A release before the pointer moved past the threshold ends the drag without a target.
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(from, Qt::LeftButton, {}, QPoint(11, 10));
    EXPECT_EQ(ended.count, 1);
    EXPECT_EQ(ended.target, nullptr);
    EXPECT_TRUE(onBox.states.empty());

    // Esc over an accepting target cancels.
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(from, TwoControls::Map(from, w.b->PicBox(), QPoint(5, 5)));
    QTest::keyClick(from, Qt::Key_Escape);
    EXPECT_EQ(ended.count, 2);
    EXPECT_EQ(ended.target, nullptr);
    EXPECT_EQ(onBox.states, (std::vector<TDragState>{dsDragEnter, dsDragLeave}));
    EXPECT_EQ(onBox.drops, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseRelease(from, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(onBox.drops, 0);

    // The source goes away in the middle of a drag: the target hears it leave, nothing else.
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(from, TwoControls::Map(from, w.b->PicBox(), QPoint(5, 5)));
    delete w.a;
    EXPECT_EQ(onBox.states.back(), dsDragLeave);
    EXPECT_EQ(ended.count, 2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::mouseRelease(w.b->PicBox(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(onBox.drops, 0);
}

} // namespace
