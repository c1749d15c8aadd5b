// 3D text: the layers of each style found by pixel probes on a solid block glyph, the disabled
// looks, measuring and rotated bounding boxes.
#include "kit/base/Kit3DCaption.h"

#include "platform/Numbers.h"
#include "platform/qt/GdiDraw.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kBlock = QString(QChar(0x2588)); // a solid block: every layer shows as a square
// Each colour differs from the others, so one pixel tells which layer lies on top there.
const QColor kBack(90, 90, 90);
const QColor kText(0, 0, 0);
const QColor kLight(255, 255, 255);
const QColor kShadow(200, 0, 0);
// Set as the painter's brush; the pcolor style draws its text in this colour.
const QColor kBrush(0, 0, 220);

QFont TestFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    // A fixed pixel size keeps probe offsets independent of screen resolution.
    f.setPixelSize(24);
    f.setStyleStrategy(QFont::NoAntialias); // whole pixels, so layer edges can be probed
    return f;
}

QImage Render(const TKit3DCaption* caption, unsigned state) {
    // The 60x60 canvas starts filled with the background colour, so untouched pixels read as
    // kBack.
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter p(&image);
    p.setFont(TestFont());
    p.setPen(kText);
    p.setBrush(kBrush);
    // Rect takes left, top, right and bottom, so the text gets the area from (10, 10) to the
    // canvas edge; DT_NOPREFIX draws any ampersand as it stands.
    KitDrawText3D(p, kBlock, caption, nullptr, state, platform::DT_NOPREFIX, Rect(10, 10, 60, 60));
    return image;
}

// The block's solid square when drawn plainly: probes go well inside it and its layers.
QRect BlockBox() {
    // A null caption draws plain text, giving the reference block with no layers.
    const QImage plain = Render(nullptr, kdsEnabled);
    QRect box;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixelColor(x, y) == kText) box |= QRect(x, y, 1, 1);
    return box;
}

TKit3DCaption Caption(TKitThreeDStyle style, int light, int shadow) {
    TKit3DCaption c;
    c.SetStyle(style);
    c.SetLightDepth(light);
    c.SetShadowDepth(shadow);
    // RGB turns each test colour into the platform colour value that the caption stores.
    c.SetLightColor(RGB(kLight.red(), kLight.green(), kLight.blue()));
    c.SetShadowColor(RGB(kShadow.red(), kShadow.green(), kShadow.blue()));
    return c;
}

// A pixel near the plain block's top-left corner (its first pixel is 0, 0), or near its
// bottom-right corner (its last pixel is 0, 0).
struct Probe {
    // fromEnd picks the corner; dx and dy are offsets from that corner.
    bool fromEnd;
    int dx, dy;
    QColor expected;
};

TEST(Kit3DCaption, LayersOfEachStyle) {
    const QRect box = BlockBox();
    // A font without the glyph would draw little or nothing, and every probe would be meaningless.
    ASSERT_GT(box.width(), 8) << "the test font has no block glyph";
    struct Case {
        const char* name;
        TKitThreeDStyle style;
        int light, shadow;
        std::vector<Probe> probes;
    };
    // Probes: the top-left strip the first layer keeps, the block's middle (the text), and the
    // strip past the bottom-right edge that the last moved layer shows.
    const Case cases[] = {
        {"none", tdNone, 1, 1, {{false, 0, 6, kText}, {true, 0, -6, kText}, {true, 1, -6, kBack}}},
        {"raised, light 2: highlight at 0, text at +2", tdRaised, 2, 1,
         {{false, 0, 6, kLight}, {false, 1, 6, kLight}, {false, 2, 6, kText}, {true, 2, -6, kText}, {true, 3, -6, kBack}}},
        {"sunken, light 2: text at 0, highlight at +2", tdSunken, 2, 1,
         {{false, 0, 6, kText}, {true, 0, -6, kText}, {true, 1, -6, kLight}, {true, 2, -6, kLight}}},
        {"raised shadow 1+2: light 0, text +1, shadow +3", tdRaisedShadow, 1, 2,
         {{false, 0, 6, kLight}, {false, 1, 6, kText}, {true, 1, -6, kText}, {true, 2, -6, kShadow}, {true, 3, -6, kShadow}}},
        {"sunken shadow 1+2: shadow 0, text +2, light +3", tdSunkenShadow, 1, 2,
         {{false, 0, 6, kShadow}, {false, 2, 6, kText}, {true, 2, -6, kText}, {true, 3, -6, kLight}}},
        {"shadow 2: text 0, shadow +2", tdShadow, 1, 2,
         {{false, 0, 6, kText}, {true, 0, -6, kText}, {true, 1, -6, kShadow}, {true, 2, -6, kShadow}}},
        {"pcolor raised: text in the brush colour", tdPColorRaised, 1, 2, {{false, 1, 6, kBrush}}},
    };
    // Trace for raised with light 2: the highlight is drawn at 0 and the text 2 pixels down-right,
    // so columns left+0 and left+1 read kLight, left+2 reads kText, right+2 is still text and
    // right+3 is background.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TKit3DCaption caption = Caption(c.style, c.light, c.shadow);
        const QImage image = Render(&caption, kdsEnabled);
        for (const Probe& p : c.probes) {
            // dy of ±6 keeps the probe inside the glyph vertically, away from the corners where
            // layers overlap diagonally.
            const int x = (p.fromEnd ? box.right() : box.left()) + p.dx;
            const int y = (p.fromEnd ? box.bottom() : box.top()) + p.dy;
            EXPECT_EQ(image.pixelColor(x, y), p.expected) << (p.fromEnd ? "from the end " : "") << p.dx << ", " << p.dy;
        }
    }
}

TEST(Kit3DCaption, DisabledLooks) {
    const QRect box = BlockBox();
    TKit3DCaption raised = Caption(tdRaised, 2, 1);
    // State 0 is drawn as disabled, and the disabled style picks how it looks.
    raised.SetDisabledStyle(dsNone);
    // dsNone: the normal colour and style.
    EXPECT_EQ(Render(&raised, 0).pixelColor(box.left() + 3, box.top() + 6), kText);
    EXPECT_EQ(Render(&raised, 0).pixelColor(box.left(), box.top() + 6), kLight);
    // dsAuto with "disabled looks sunken": sunken in the grey-text colour.
    raised.SetDisabledStyle(dsAuto);
    // dsAuto with kdsDisabledSunken turns raised into sunken: grey text at 0 and the highlight
    // past the right edge.
    const QImage sunken = Render(&raised, kdsDisabledSunken);
    const QColor gray = platform::ToQColor(clGrayText);
    EXPECT_EQ(sunken.pixelColor(box.left(), box.top() + 6), gray);
    EXPECT_EQ(sunken.pixelColor(box.right() + 2, box.bottom() - 6), kLight);
    // dsStandard keeps the style in grey.
    raised.SetDisabledStyle(dsStandard);
    const QImage standard = Render(&raised, 0);
    EXPECT_EQ(standard.pixelColor(box.left(), box.top() + 6), kLight);
    // dsStandard keeps the raised layers but draws the text in grey.
    EXPECT_EQ(standard.pixelColor(box.left() + 3, box.top() + 6), gray);
}

TEST(Kit3DCaption, PropertiesAndAssign) {
    TKitFxCaption fx;
    int changes = 0;
    fx.OnChange = [&](TKitObject*) { ++changes; };
    // 360 wraps to 0; the count after 45 shows that this call fired no OnChange.
    fx.SetAngle(360);
    EXPECT_EQ(fx.Angle(), 0);
    fx.SetAngle(45);
    EXPECT_EQ(changes, 1);
    // Moving the position changes it without firing OnChange.
    fx.SetPosition(3, 4);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fx.PosX(), 3);
    TKit3DCaption plain = Caption(tdShadow, 2, 3);
    // Assigning a plain caption copies the 3D properties and fires one change, while fx keeps its
    // own angle and position.
    fx.Assign(&plain);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(fx.Style(), tdShadow);
    EXPECT_EQ(fx.Angle(), 45); // its own properties stay
    EXPECT_EQ(fx.PosY(), 4);
    TKitFxCaption other;
    // Assigning from another fx caption copies its angle as well as the base properties.
    other.Assign(&fx);
    EXPECT_EQ(other.Angle(), 45);
    EXPECT_EQ(other.ShadowDepth(), 3);
    TKit3DCaption defaults;
    EXPECT_EQ(defaults.LightColor(), clBtnHighlight);
    EXPECT_EQ(defaults.ShadowColor(), clBtnShadow);
    EXPECT_EQ(defaults.Depth(), 0);
    // With tdRaisedShadow the depth is light plus shadow (2 + 3); with tdShadow it is the shadow
    // depth alone.
    EXPECT_EQ(Caption(tdRaisedShadow, 2, 3).Depth(), 5);
    EXPECT_EQ(Caption(tdShadow, 2, 3).Depth(), 3);
}

TEST(Kit3DCaption, Measuring) {
    const QFont font = TestFont();
    const QFontMetrics metrics(font);
    struct Case {
        const char* name;
        QString text;
        bool showAccel;
        int border;
    };
    // Empty text and a lone ampersand with accelerators on are both measured as one space, with
    // border + 1 added on each side; for example, border 2 adds 6 to each dimension.
    for (const Case& c : {Case{"empty", "", true, 0}, Case{"an ampersand with accelerators", "&", true, 2}}) {
        SCOPED_TRACE(c.name);
        TRect r = Rect(0, 0, 500, 100);
        KitMeasureText3D(c.text, nullptr, 0, c.border, c.showAccel, false, font, r);
        EXPECT_EQ(r.Width(), metrics.horizontalAdvance(u' ') + 2 * (c.border + 1));
        EXPECT_EQ(r.Height(), metrics.height() + 2 * (c.border + 1));
    }
    TKit3DCaption raised = Caption(tdRaised, 3, 1);
    TRect plain = Rect(0, 0, 500, 100), deep = plain;
    KitMeasureText3D("Text", nullptr, 0, 0, true, false, font, plain);
    KitMeasureText3D("Text", &raised, 0, 0, true, false, font, deep);
    // A raised light depth of 3 adds 3 to both dimensions of the plain measurement.
    EXPECT_EQ(deep.Width(), plain.Width() + 3);
    EXPECT_EQ(deep.Height(), plain.Height() + 3);
    // Rotated a quarter turn, the box is the rotated text box plus the border, and the origin
    // moves to the bottom-left of the text.
    TKitFxCaption turned;
    // A quarter turn makes the box take the rotated text's size, with one pixel added on each side
    // at border 0.
    turned.SetAngle(90);
    TRect rotated = Rect(0, 0, 500, 100);
    KitMeasureText3D("Text", &turned, 0, 0, true, false, font, rotated);
    const int w = metrics.horizontalAdvance("Text"), h = metrics.height();
    const TRect box = KitRotateRect(Rect(0, 0, w, h), 90);
    EXPECT_NEAR(box.Width(), h, 1);
    EXPECT_NEAR(box.Height(), w, 1);
    EXPECT_EQ(rotated, Rect(0, 0, box.Width() + 2, box.Height() + 2));
    EXPECT_NEAR(turned.PosX(), 0, 1);
    // Measuring also moves the caption's origin to the text's bottom-left, so PosY becomes the
    // text width.
    EXPECT_NEAR(turned.PosY(), w, 1);
}

TEST(Kit3DCaption, RotatedBoundingBoxes) {
    // At 0 degrees the rectangle comes back unchanged, offset included.
    EXPECT_EQ(KitRotateRect(Rect(5, 6, 105, 26), 0), Rect(5, 6, 105, 26));
    EXPECT_EQ(KitRotateRect(Rect(0, 0, 100, 20), 90), Rect(0, 0, 20, 100));
    // A 10x10 square turned 45 degrees is about 14.14 across and comes out as 14.
    EXPECT_EQ(KitRotateRect(Rect(0, 0, 10, 10), 45), Rect(0, 0, 14, 14));
    EXPECT_EQ(KitRotateRect(Rect(0, 0, 100, 20), 180), Rect(0, 0, 100, 20));
}

TEST(Kit3DCaption, AlignsTheMeasuredBlock) {
    const QFont font = TestFont();
    TRect measured = Rect(0, 0, 199, 100);
    KitMeasureText3D("ab", nullptr, 0, 0, true, false, font, measured);
    const int w = measured.Width(), h = measured.Height();
    const TRect target = Rect(0, 0, 200, 100);
    struct Case {
        TKitAlignment alignment;
        int left, top;
    };
    // Centring uses integer halving; for example, w 30 and h 28 in 200x100 give left 85 and top
    // 36.
    for (const Case& c : {Case{agTopLeft, 0, 0}, Case{agCenter, (200 - w) / 2, (100 - h) / 2},
                          Case{agBottomRight, 200 - w, 100 - h}, Case{agTopCenter, (200 - w) / 2, 0}}) {
        TRect out;
        KitAlignText3D(c.alignment, "ab", nullptr, out, 0, true, false, font, target);
        // out holds the measured block placed in target as left, top, right and bottom.
        EXPECT_EQ(out, Rect(c.left, c.top, c.left + w, c.top + h)) << c.alignment;
    }
}

TEST(Kit3DCaption, NothingForEmptyTextOrRectangle) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter p(&image);
    p.setFont(TestFont());
    const TKit3DCaption raised = Caption(tdRaised, 2, 1);
    KitDrawText3D(p, "", &raised, nullptr, kdsEnabled, 0, Rect(0, 0, 20, 20));
    // Left and right are both 5, so this rectangle has no width.
    KitDrawText3D(p, kBlock, &raised, nullptr, kdsEnabled, 0, Rect(5, 5, 5, 20));
    // Painting is ended before the comparison, so whatever was drawn is in the image.
    p.end();
    QImage blank(20, 20, QImage::Format_RGB32);
    blank.fill(kBack);
    // Neither call changed a pixel.
    EXPECT_EQ(image, blank);
}

} // namespace
