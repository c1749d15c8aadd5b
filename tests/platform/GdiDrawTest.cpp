// GDI-style drawing, system colours, key names and the screen outline.
#include "platform/qt/GdiDraw.h"
#include "platform/qt/Keys.h"
#include "platform/qt/ScreenOutline.h"
#include "platform/qt/SysColors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// A white RGB32 canvas has no alpha, so Inked can compare each pixel directly with qRgb(255, 255,
// 255) to find what was drawn.
QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The bounding box of the pixels that are not white.
QRect Inked(const QImage& img) {
    // The box starts null and grows by OR-ing in one-pixel rects; on an all-white image it stays
    // null, which the tests read as "nothing drawn".
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
    return box;
}

// The pixel size is fixed, and every expectation is measured with QFontMetrics of this same font,
// so the checks hold even if Qt substitutes another family.
QFont TestFont() {
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    return f;
}

TEST(GdiDrawText, CalcRectMeasuresWithoutDrawing) {
    QImage img = Canvas(200, 100);
    QPainter p(&img);
    p.setFont(TestFont());
    const QFontMetrics fm(p.font());
    TRect r = Rect(10, 10, 20, 20);
    // "\r\n" and a lone "\r" both break lines, giving "ab", "cd" and "xyz". DT_CALCRECT keeps Left
    // and sets the width to the widest line and the height to three lines.
    const int h = platform::DrawText(p, "ab\r\ncd\rxyz", r, platform::DT_CALCRECT);
    EXPECT_GE(h, 3 * fm.height() - 2);
    EXPECT_LE(h, 3 * fm.lineSpacing());
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Width(), fm.horizontalAdvance("xyz"));
    EXPECT_EQ(r.Height(), h);
    // "&" marks a mnemonic: "&File" measures as "File"; DT_NOPREFIX keeps it.
    TRect m = Rect(0, 0, 0, 0);
    platform::DrawText(p, "&File", m, platform::DT_CALCRECT | platform::DT_SINGLELINE);
    EXPECT_EQ(m.Width(), fm.horizontalAdvance("File"));
    TRect literal = Rect(0, 0, 0, 0);
    platform::DrawText(p, "&File", literal, platform::DT_CALCRECT | platform::DT_SINGLELINE | platform::DT_NOPREFIX);
    EXPECT_EQ(literal.Width(), fm.horizontalAdvance("&File"));
    p.end();
    // Measuring alone must leave the canvas untouched.
    EXPECT_TRUE(Inked(img).isNull());
    // "&&" yields a literal "&" and a single "&" is dropped, so "a&&b&c" becomes "a", "&", "b",
    // "c".
    EXPECT_EQ(platform::StripMnemonics("a&&b&c"), "a&bc");
}

TEST(GdiDrawText, AlignmentTable) {
    struct Case {
        unsigned flags;
        bool right, vcentre, bottom;
    };
    // The last two rows show that DT_VCENTER and DT_BOTTOM without DT_SINGLELINE leave the text at
    // the top left.
    const Case cases[] = {
        {platform::DT_SINGLELINE, false, false, false},
        {platform::DT_SINGLELINE | platform::DT_RIGHT, true, false, false},
        {platform::DT_SINGLELINE | platform::DT_VCENTER, false, true, false},
        {platform::DT_SINGLELINE | platform::DT_BOTTOM, false, false, true},
        {platform::DT_VCENTER, false, false, false}, // only with DT_SINGLELINE
        {platform::DT_BOTTOM, false, false, false},
    };
    for (const auto& c : cases) {
        QImage img = Canvas(200, 100);
        QPainter p(&img);
        p.setFont(TestFont());
        TRect r = Rect(0, 0, 200, 100);
        platform::DrawText(p, "Hx", r, c.flags);
        p.end();
        const QRect ink = Inked(img);
        // On the 200x100 canvas the short text "Hx" only reaches past x=150 when right-aligned,
        // only lies within y 35..65 when centred, and only reaches below y=85 when bottom-aligned.
        EXPECT_EQ(ink.right() > 150, c.right) << c.flags;
        EXPECT_EQ(ink.top() > 35 && ink.bottom() < 65, c.vcentre) << c.flags;
        EXPECT_EQ(ink.bottom() > 85, c.bottom) << c.flags;
    }
}

TEST(GdiDrawText, ClippingAndWholeLines) {
    const QFont font = TestFont();
    const QFontMetrics fm(font);
    // The text is far wider than the 40-pixel rect, so ink reaches x=40 or beyond only when
    // DT_NOCLIP lifts the clip.
    for (const auto& [flags, pastTheRect] : {std::pair{unsigned(platform::DT_SINGLELINE), false},
                                             std::pair{unsigned(platform::DT_SINGLELINE | platform::DT_NOCLIP), true}}) {
        QImage img = Canvas(300, 50);
        QPainter p(&img);
        p.setFont(font);
        TRect r = Rect(0, 0, 40, 20);
        platform::DrawText(p, "a long text that does not fit", r, flags);
        p.end();
        EXPECT_EQ(Inked(img).right() >= 40, pastTheRect) << flags;
    }
    // Two whole lines fit and a third only partly: DT_EDITCONTROL leaves the third out.
    const int h = 2 * fm.lineSpacing() + fm.lineSpacing() / 2;
    QImage cut = Canvas(100, 100), edit = Canvas(100, 100);
    // Each painter ends at the close of its iteration, so both images are finished before Inked
    // reads them. Without flags the half line is still drawn, clipped, below 2 × lineSpacing.
    for (auto [img, flags] : {std::pair{&cut, 0u}, std::pair{&edit, unsigned(platform::DT_EDITCONTROL)}}) {
        QPainter p(img);
        p.setFont(font);
        TRect r = Rect(0, 0, 100, h);
        platform::DrawText(p, "Ag\nAg\nAg", r, flags);
    }
    EXPECT_GT(Inked(cut).bottom(), 2 * fm.lineSpacing());
    EXPECT_LT(Inked(edit).bottom(), 2 * fm.lineSpacing());
}

TEST(GdiDrawEdge, RingsInSystemColours) {
    QImage img = Canvas(20, 20);
    QPainter p(&img);
    TRect r = Rect(0, 0, 20, 20);
    // EDGE_SUNKEN draws two one-pixel rings. BF_ADJUST then moves every side in by both rings, so
    // 0..20 becomes 2..18.
    platform::DrawEdge(p, r, platform::EDGE_SUNKEN, platform::BF_RECT | platform::BF_ADJUST);
    p.end();
    // Expected colours go through the same ToQColor mapping as the drawing, so they follow the
    // current palette.
    auto c = [](TColor t) { return platform::ToQColor(t).rgb(); };
    EXPECT_EQ(img.pixel(0, 5), c(clBtnShadow));     // outer top-left
    EXPECT_EQ(img.pixel(19, 5), c(clBtnHighlight)); // outer bottom-right
    EXPECT_EQ(img.pixel(1, 5), c(cl3DDkShadow));    // inner top-left
    EXPECT_EQ(img.pixel(18, 5), c(cl3DLight));      // inner bottom-right
    // The top-right corner pixel takes the bottom-right colour, not the top-left one.
    EXPECT_EQ(img.pixel(19, 0), c(clBtnHighlight)); // bottom-right covers the far corner
    EXPECT_EQ(r, Rect(2, 2, 18, 18));               // BF_ADJUST shrinks by both rings
}

TEST(GdiFocusRect, DrawingTwiceErases) {
    QImage img = Canvas(20, 20);
    QPainter p(&img);
    // The dotted focus outline is inverted onto the image, so a second call with the same rect
    // restores every pixel.
    platform::DrawFocusRect(p, Rect(2, 2, 12, 10));
    const QImage once = img.copy();
    platform::DrawFocusRect(p, Rect(2, 2, 12, 10));
    p.end();
    // The dots alternate, starting with black on the corner.
    EXPECT_EQ(once.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(once.pixel(3, 2), qRgb(255, 255, 255)); // every other pixel
    EXPECT_TRUE(Inked(img).isNull());
}

TEST(SysColorsTable, ClassicCaptionsAndTexts) {
    // Caption colours are fixed values, while clGrayText and clBtnFace follow the application
    // palette.
    EXPECT_EQ(platform::ToQColor(clActiveCaption), QColor(0, 0, 128));
    EXPECT_EQ(platform::ToQColor(clInactiveCaption), QColor(128, 128, 128));
    EXPECT_EQ(platform::ToQColor(clCaptionText), QColor(255, 255, 255));
    EXPECT_EQ(platform::ToQColor(clInactiveCaptionText), QColor(192, 192, 192));
    EXPECT_EQ(platform::ToQColor(clWindowFrame), QColor(0, 0, 0));
    EXPECT_EQ(platform::ToQColor(clGrayText), QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(platform::ToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    struct {
        TColor color;
        const char* text;
    } cases[] = {{clRed, "clRed"}, {clBtnFace, "clBtnFace"}, {RGB(1, 2, 3), "$00030201"}, {clNone, "clNone"}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ColorToString(c.color), c.text);
        TColor back;
        ASSERT_TRUE(platform::StringToColor(c.text, back));
        EXPECT_EQ(back, c.color);
    }
    TColor v;
    // Name lookup ignores case, and a decimal number parses as a raw value: 255 is full red alone,
    // which is clRed.
    EXPECT_TRUE(platform::StringToColor("clbtnface", v));
    EXPECT_TRUE(platform::StringToColor("255", v));
    EXPECT_EQ(v, clRed);
    EXPECT_FALSE(platform::StringToColor("reddish", v));
}

TEST(KeysTable, ShortCutsKeysymsAndQtKeys) {
    EXPECT_EQ(platform::ShortCutToText(120), "F9");
    // As ShortCutToKey confirms below, 16505 carries the Ctrl flag on top of VK_F10.
    EXPECT_EQ(platform::ShortCutToText(16505), "Ctrl+F10");
    EXPECT_EQ(platform::ShortCutToText(platform::scShift | platform::scAlt | 'A'), "Shift+Alt+A");
    EXPECT_EQ(platform::ShortCutToText(platform::VK_NEXT), "PgDn");
    // Zero means no shortcut and gives empty text.
    EXPECT_EQ(platform::ShortCutToText(0), "");
    int key;
    platform::TShiftState shift;
    platform::ShortCutToKey(16505, key, shift);
    EXPECT_EQ(key, platform::VK_F10);
    EXPECT_EQ(shift, platform::TShiftState(platform::ssCtrl));
    // Each key must survive the round trip through both the X keysym and the Qt key tables.
    for (int vk : {int('A'), int('7'), int(platform::VK_F1), int(platform::VK_F24), int(platform::VK_RETURN),
                   int(platform::VK_DELETE), int(platform::VK_NUMLOCK), int(platform::VK_LEFT)}) {
        EXPECT_EQ(platform::KeysymToVirtualKey(platform::VirtualKeyToKeysym(vk)), vk) << vk;
        EXPECT_EQ(platform::QtKeyToVirtualKey(platform::VirtualKeyToQtKey(vk)), vk) << vk;
    }
    // VK_NUMPAD9 is checked only through keysyms.
    EXPECT_EQ(platform::KeysymToVirtualKey(platform::VirtualKeyToKeysym(platform::VK_NUMPAD9)), platform::VK_NUMPAD9);
    // Letters map to the lower-case keysym, 0x61 for 'A'.
    EXPECT_EQ(platform::VirtualKeyToKeysym('A'), 0x61u); // lower-case keysym
    EXPECT_EQ(platform::VirtualKeyToKeysym(platform::VK_F9), 0xFFC6u);
}

TEST(ScreenOutlineRegion, FocusRectanglesXorAndRingsReplace) {
    platform::ScreenOutline outline;
    // A focus rect adds only its outline, so an inner point like (30, 30) stays outside. XOR-ing
    // the same rect again empties the region and hides the outline.
    outline.XorFocusRect(QRect(10, 10, 50, 40));
    EXPECT_TRUE(outline.Shown().contains(QPoint(10, 10)));
    EXPECT_FALSE(outline.Shown().contains(QPoint(30, 30)));
    outline.XorFocusRect(QRect(10, 10, 50, 40));
    EXPECT_TRUE(outline.Shown().isEmpty());
    EXPECT_FALSE(outline.isVisible());
    // Show replaces the region with a ring 3 pixels thick, so columns 0..2 are inside and column 3
    // is not.
    outline.Show(QRect(0, 0, 100, 100), 3);
    EXPECT_TRUE(outline.Shown().contains(QPoint(2, 50)));
    EXPECT_FALSE(outline.Shown().contains(QPoint(3, 50)));
    outline.Hide();
    EXPECT_TRUE(outline.Shown().isEmpty());
}

} // namespace
