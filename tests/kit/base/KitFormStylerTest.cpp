// The caption styler's own caption bar (gradient, inactive look, reported title, hooking and
// unhooking) and the form background component, rendered offscreen.
#include "kit/base/KitFormStyler.h"

#include "kit/base/ListContainers.h"
#include "platform/qt/Form.h"
#include "platform/qt/SysColors.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// grab() renders the widget into a pixmap without showing it on screen, and the RGB32 conversion
// lets pixel() be compared with qRgb values.
QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

struct StyledForm {
    platform::TForm form;
    QPushButton* button;
    TKitFormStyler* styler;
    // The form is 300 x 120 with a button at (10, 20). Options are applied only when defaults is
    // false, and always before Loaded.
    explicit StyledForm(TKitFormStyleOptions options = {}, bool defaults = true) {
        form.SetCaption("Styled");
        form.resize(300, 120);
        button = new QPushButton("B", &form);
        button->setGeometry(10, 20, 50, 30);
        styler = new TKitFormStyler(&form);
        if (!defaults) styler->SetOptions(options);
        form.Loaded();
    }
};

TEST(KitFormStyler, DrawsItsOwnCaptionBar) {
    StyledForm f;
    QWidget* bar = f.styler->CaptionBar();
    ASSERT_NE(bar, nullptr);
    // A frameless window together with a caption bar widget means the styler draws the caption
    // itself.
    EXPECT_TRUE(f.form.windowFlags() & Qt::FramelessWindowHint);
    const int h = bar->height();
    EXPECT_EQ(h, KitCaptionHeight(&f.form));
    // The client area keeps its size and its controls their place below the bar.
    EXPECT_EQ(f.form.height(), 120 + h);
    EXPECT_EQ(f.button->y(), 20 + h);
    EXPECT_EQ(f.form.Caption(), "Styled"); // fsUseFormCaption is on by default
}

TEST(KitFormStyler, GradientFromBlackToTheCaptionColour) {
    StyledForm f;
    f.form.show();
    f.form.activateWindow();
    // The gradient colours depend on the active state, so the test waits until the window manager
    // has activated the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    ASSERT_TRUE(f.styler->FormActive());
    const QImage bar = Grab(f.styler->CaptionBar());
    EXPECT_EQ(bar.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(bar.pixel(bar.width() - 1, 0), qRgb(0, 0, 128));
    // 32 strips: the colour changes 31 times along the top row.
    int steps = 0;
    // Counts the places where neighbouring pixels in the top row differ; 32 strips give 31
    // boundaries.
    for (int x = 1; x < bar.width(); ++x) steps += bar.pixel(x, 0) != bar.pixel(x - 1, 0);
    EXPECT_EQ(steps, 31);
}

TEST(KitFormStyler, InactiveLooks) {
    for (bool inactiveGradient : {false, true}) {
        SCOPED_TRACE(inactiveGradient);
        // The form is never shown here, so it is inactive. Without fsInactiveGradient the bar is
        // flat grey; with it, the bar runs from black to grey.
        StyledForm f(fsUseDefaultFont | fsUseFormCaption | (inactiveGradient ? fsInactiveGradient : TKitFormStyleOption{}),
                     false);
        ASSERT_FALSE(f.styler->FormActive());
        const QImage bar = Grab(f.styler->CaptionBar());
        EXPECT_EQ(bar.pixel(0, 0), inactiveGradient ? qRgb(0, 0, 0) : qRgb(128, 128, 128));
        EXPECT_EQ(bar.pixel(bar.width() - 1, 0), qRgb(128, 128, 128));
    }
}

TEST(KitFormStyler, ReportsABlankTitleWithoutTheFormCaptionOption) {
    StyledForm f(fsUseDefaultFont, false);
    // Without fsUseFormCaption the window title becomes a single space, while CaptionText still
    // returns the form's caption.
    EXPECT_EQ(f.form.windowTitle(), " ");
    EXPECT_EQ(f.styler->CaptionText(), "Styled");
    const QImage bar = Grab(f.styler->CaptionBar());
    // The remembered text is drawn: some pixel of the text area has the caption text colour.
    bool text = false;
    // Scans the left half of the bar for the caption text colour (192, 192, 192).
    for (int x = 0; x < bar.width() / 2 && !text; ++x)
        for (int y = 0; y < bar.height(); ++y) text |= bar.pixel(x, y) == qRgb(192, 192, 192);
    EXPECT_TRUE(text);
}

TEST(KitFormStyler, UnhookRestoresTheForm) {
    StyledForm f(fsUseDefaultFont, false);
    // Disabling removes the bar, the frameless flag and the added height, and restores the title
    // and the button position. Enabling again hooks the form anew; pcNone also removes the bar.
    f.styler->SetEnabled(false);
    EXPECT_EQ(f.styler->CaptionBar(), nullptr);
    EXPECT_FALSE(f.form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.form.windowTitle(), "Styled");
    EXPECT_EQ(f.form.height(), 120);
    EXPECT_EQ(f.button->y(), 20);
    f.styler->SetEnabled(true);
    ASSERT_NE(f.styler->CaptionBar(), nullptr);
    f.styler->SetPaintMode(pcNone);
    EXPECT_EQ(f.styler->CaptionBar(), nullptr);
    EXPECT_EQ(f.button->y(), 20);
}

TEST(KitFormStyler, OwnerDrawEvents) {
    StyledForm f(fsUseFormCaption | fsInactiveGradient | fsAdjustRect, false);
    TRect painted, caption;
    f.styler->OnPaint = [&](QObject*, QPainter& p, const TRect& r) {
        painted = r;
        p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::green);
    };
    f.styler->OnCaptionPaint = [&](QObject*, QPainter&, const TRect& r) { caption = r; };
    f.styler->SetPaintMode(pcOwnerDraw);
    const QImage bar = Grab(f.styler->CaptionBar());
    // The green fill from OnPaint appears on the bar, so that painter draws onto the bar itself.
    EXPECT_EQ(bar.pixel(1, 1), qRgb(0, 255, 0));
    TRect c, t;
    unsigned flags = kcrAdjust;
    // With kcrAdjust, KitGetCaptionRects returns the same rectangles the paint events received.
    KitGetCaptionRects(&f.form, c, t, flags);
    EXPECT_EQ(painted, c);
    EXPECT_EQ(caption, t);
    EXPECT_EQ(c.Right, t.Right); // adjusted: the caption ends where the text does
}

// The caption shows the boxes its frame has: a dialog frame never a minimize or maximize box,
// a tool window only the close box.
TEST(KitFormStyler, ShowsTheBoxesOfItsFrame) {
    using platform::TFormBorderStyle;
    const unsigned all = platform::biSystemMenu | platform::biMinimize | platform::biMaximize;
    const struct {
        TFormBorderStyle style;
        unsigned icons;
        int boxes;
    } cases[] = {
        {TFormBorderStyle::bsSizeable, all, 3},
        {TFormBorderStyle::bsSingle, platform::biSystemMenu | platform::biMinimize, 3},
        {TFormBorderStyle::bsSizeable, all | platform::biHelp, 4},
        {TFormBorderStyle::bsDialog, all, 1},
        {TFormBorderStyle::bsDialog, all | platform::biHelp, 2},
        {TFormBorderStyle::bsDialog, platform::biMinimize | platform::biMaximize, 0},
        {TFormBorderStyle::bsToolWindow, all | platform::biHelp, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.style) << " icons " << c.icons);
        platform::TForm form;
        form.SetBorderStyle(c.style);
        form.SetBorderIcons(c.icons);
        form.resize(300, 120);
        auto* styler = new TKitFormStyler(&form);
        form.Loaded();
        QWidget* bar = styler->CaptionBar();
        ASSERT_NE(bar, nullptr);
        const int h = bar->height();
        TRect caption, text;
        unsigned flags = 0;
        KitGetCaptionRects(&form, caption, text, flags);
        // Each box takes h pixels at the right end of the caption, so the gap between the caption
        // and text right edges is boxes * h.
        EXPECT_EQ(caption.Right - text.Right, c.boxes * h);
        // A box's face shows inside its raised edge, below its glyph; elsewhere the caption.
        const QImage image = Grab(bar);
        const QRgb face = platform::ToQColor(clBtnFace, bar).rgb();
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(image.pixel(image.width() - (slot + 1) * h + 4, h - 5) == face, slot < c.boxes) << "slot " << slot;
    }
}

QImage Tile() {
    // A 7 x 5 tile with a red origin pixel, so the red pixels on the form repeat every 7 columns
    // and every 5 rows.
    QImage tile(7, 5, QImage::Format_RGB32);
    tile.fill(Qt::blue);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    return tile;
}

TEST(KitBack, TilesAnImageListEntryOrLeavesTheForm) {
    platform::TForm form;
    form.resize(40, 30);
    form.SetColor(RGB(0, 200, 0));
    auto* back = new TKitBack(&form);
    form.Loaded();
    EXPECT_EQ(Grab(&form).pixel(0, 0), qRgb(0, 200, 0)); // no list: the form's own background
    TKitBitmapList list;
    list.Items(list.Add())->SetBitmap(Tile());
    back->SetImageList(&list);
    const QImage tiled = Grab(&form);
    // Each of these points lies on a multiple of 7 in x and of 5 in y, so each is the origin of a
    // tile.
    for (const QPoint& p : {QPoint(0, 0), QPoint(7, 0), QPoint(14, 10), QPoint(35, 25)})
        EXPECT_EQ(tiled.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    EXPECT_EQ(tiled.pixel(1, 0), qRgb(0, 0, 255));
    // Owner-drawn: the form's colour first, then the event.
    back->SetPaintMode(pcOwnerDraw);
    int calls = 0;
    back->OnPaint = [&](QObject*, QPainter& p, const TRect& r) {
        ++calls;
        // OnPaint receives the whole 40 x 30 client rectangle. Outside its yellow square, the form
        // colour shows instead of the tiles.
        EXPECT_EQ(r, Rect(0, 0, 40, 30));
        p.fillRect(0, 0, 5, 5, Qt::yellow);
    };
    const QImage drawn = Grab(&form);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(drawn.pixel(1, 1), qRgb(255, 255, 0));
    EXPECT_EQ(drawn.pixel(20, 20), qRgb(0, 200, 0));
}

} // namespace
