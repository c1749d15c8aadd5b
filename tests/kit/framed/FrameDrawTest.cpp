// Frame looks drawn into small images and compared pixel by pixel with pictures of what they
// must be; each letter names the system colour a pixel must have.
#include "kit/framed/FrameDraw.h"
#include "platform/qt/SysColors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QFontMetrics>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every image starts in this colour, so a pixel no call touched still has it; '.' and any unlisted
// letter map to it.
const QColor kUntouched(255, 0, 255);

// Each letter maps to a system colour resolved with no widget, so it follows the application
// palette set in SetUp.
QColor ColorOfLetter(char c) {
    switch (c) {
    case 'W': return platform::ToQColor(clWindow, nullptr);
    case 'K': return platform::ToQColor(clWindowFrame, nullptr);
    case 'S': return platform::ToQColor(clBtnShadow, nullptr);
    case 'H': return platform::ToQColor(clBtnHighlight, nullptr);
    case 'F': return platform::ToQColor(clBtnFace, nullptr);
    case 'T': return platform::ToQColor(clBtnText, nullptr);
    default: return kUntouched;
    }
}

// Distinct colours for every role the frames use, so that each letter is one colour.
class FrameDrawTest : public ::testing::Test {
protected:
    // The palette roles get colours that differ from each other; if two were equal, a pixel in the
    // wrong one could still match its letter.
    void SetUp() override {
        saved_ = QApplication::palette();
        QPalette p = saved_;
        p.setColor(QPalette::Base, QColor(240, 240, 240));
        p.setColor(QPalette::Dark, QColor(128, 128, 128));
        p.setColor(QPalette::Light, QColor(255, 255, 255));
        p.setColor(QPalette::Button, QColor(192, 192, 192));
        p.setColor(QPalette::ButtonText, QColor(16, 16, 16));
        QApplication::setPalette(p);
    }
    void TearDown() override { QApplication::setPalette(saved_); }

    QPalette saved_;
};

QImage Render(int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kUntouched);
    QPainter p(&img);
    draw(p);
    return img;
}

// The first pixel that differs from the picture, or "" when all match.
std::string Compare(const QImage& img, const std::vector<std::string>& picture) {
    // Scans row by row and reports only the first mismatch; the picture needs at least the image's
    // height in rows and width in characters.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != ColorOfLetter(picture[y][x]))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") should be '" +
                       std::string(1, picture[y][x]) + "' in row \"" + picture[y] + "\"";
    return "";
}

// TRect right and bottom are exclusive here: Rect(1, 1, 7, 6) covers columns 1 to 6 and rows 1 to
// 5, as the pictures show.
struct StyleCase {
    const char* name;
    TFrameStyle style;
    TSides sides;
    TRect inner;
    std::vector<std::string> picture; // 8 x 7, frame rectangle (1, 1, 7, 6)
};

TEST_F(FrameDrawTest, StylesDrawTheirPixelsAndReturnTheInnerRectangle) {
    const TSides all = AllSides();
    // One-line styles (flat, status, popup) inset by 1, giving (2, 2, 6, 5); two-line styles inset
    // by 2, giving (3, 3, 5, 4); a style on some sides insets only those sides, e.g. groove on the
    // top gives (1, 3, 7, 6).
    const std::vector<StyleCase> cases = {
        {"flat", fsFlat, all, Rect(2, 2, 6, 5),
         {"........", ".KKKKKK.", ".K....K.", ".K....K.", ".K....K.", ".KKKKKK.", "........"}},
        {"status: the right and bottom colour takes the far corners", fsStatus, all, Rect(2, 2, 6, 5),
         {"........", ".SSSSSH.", ".S....H.", ".S....H.", ".S....H.", ".HHHHHH.", "........"}},
        {"popup", fsPopup, all, Rect(2, 2, 6, 5),
         {"........", ".HHHHHS.", ".H....S.", ".H....S.", ".H....S.", ".SSSSSS.", "........"}},
        {"groove on all sides", fsGroove, all, Rect(3, 3, 5, 4),
         {"........", ".SSSSSH.", ".SHHHSH.", ".SH..SH.", ".SSSSSH.", ".HHHHHH.", "........"}},
        {"bump on all sides", fsBump, all, Rect(3, 3, 5, 4),
         {"........", ".HHHHHS.", ".HSSSHS.", ".HS..HS.", ".HHHHHS.", ".SSSSSS.", "........"}},
        {"groove on the top only: corners in the near colour", fsGroove, TSides(sdTop), Rect(1, 3, 7, 6),
         {"........", ".SSSSSS.", "..HHHHH.", "........", "........", "........", "........"}},
        {"groove on left and top", fsGroove, TSides(sdLeft | sdTop), Rect(3, 3, 7, 6),
         {"........", ".SSSSSS.", ".SHHHHH.", ".SH.....", ".SH.....", ".SH.....", "........"}},
        {"groove on right and bottom", fsGroove, TSides(sdRight | sdBottom), Rect(1, 1, 5, 4),
         {"........", ".....SH.", ".....SH.", ".....SH.", ".SSSSSH.", ".HHHHHH.", "........"}},
        {"groove on the left only", fsGroove, TSides(sdLeft), Rect(3, 1, 7, 6),
         {"........", ".S......", ".SH.....", ".SH.....", ".SH.....", ".SH.....", "........"}},
        {"raised", fsRaised, all, Rect(3, 3, 5, 4),
         {"........", ".FFFFFT.", ".FHHHST.", ".FH..ST.", ".FSSSST.", ".TTTTTT.", "........"}},
        {"lowered", fsLowered, all, Rect(3, 3, 5, 4),
         {"........", ".SSSSSH.", ".STTTFH.", ".ST..FH.", ".SFFFFH.", ".HHHHHH.", "........"}},
        {"button up", fsButtonUp, all, Rect(3, 3, 5, 4),
         {"........", ".HHHHHT.", ".HFFFST.", ".HF..ST.", ".HSSSST.", ".TTTTTT.", "........"}},
        {"button down", fsButtonDown, all, Rect(3, 3, 5, 4),
         {"........", ".TTTTTT.", ".TSSSST.", ".TS..ST.", ".TSSSST.", ".TTTTTT.", "........"}},
        {"none", fsNone, all, Rect(1, 1, 7, 6),
         {"........", "........", "........", "........", "........", "........", "........"}},
    };
    for (const StyleCase& c : cases) {
        TRect inner;
        const QImage img = Render(8, 7, [&](QPainter& p) { inner = DrawFrameStyle(p, Rect(1, 1, 7, 6), c.style, c.sides); });
        EXPECT_EQ(Compare(img, c.picture), "") << c.name;
        EXPECT_EQ(inner, c.inner) << c.name;
    }
}

TEST_F(FrameDrawTest, NoSidesDrawsNothingInAnyStyle) {
    // Walks the styles as integers, which needs fsNone to fsPopup to be contiguous in the enum.
    for (int s = fsNone; s <= fsPopup; ++s) {
        TRect inner;
        const QImage img = Render(6, 6, [&](QPainter& p) { inner = DrawFrameStyle(p, Rect(0, 0, 6, 6), TFrameStyle(s), {}); });
        EXPECT_EQ(Compare(img, std::vector<std::string>(6, "......")), "") << "style " << s;
        EXPECT_EQ(inner, Rect(0, 0, 6, 6)) << "style " << s;
    }
}

// Two rings with shadow on top and left and highlight on right and bottom; where they meet, each
// ring's far corners take the highlight, and the inner rectangle loses 2 on each side.
TEST_F(FrameDrawTest, RingsNestAndSidesKeepToTheirColours) {
    TRect inner;
    const QImage img = Render(7, 6, [&](QPainter& p) { inner = DrawRings(p, Rect(0, 0, 7, 6), clBtnShadow, AllSides(), 2, clBtnHighlight); });
    EXPECT_EQ(Compare(img, {"SSSSSSH", "SSSSSHH", "SS...HH", "SS...HH", "SHHHHHH", "HHHHHHH"}), "");
    EXPECT_EQ(inner, Rect(2, 2, 5, 4));
}

// Left and top carry the frame colour as the outer ring; on right and bottom, where no frame is
// drawn, the band colour also fills that ring.
TEST_F(FrameDrawTest, ControlFrameDrawsTheBandThenTheFrameOnTheOuterRing) {
    const QImage flat = Render(8, 6, [](QPainter& p) {
        DrawControlFrame(p, 8, 6, TSides(sdLeft | sdTop), clBtnShadow, clWindow, fsFlat);
    });
    // fsFlat takes the given frame colour on the listed sides only.
    EXPECT_EQ(Compare(flat, {"SSSSSSSS", "SWWWWWWW", "SW....WW", "SW....WW", "SWWWWWWW", "SWWWWWWW"}), "");
    const QImage status = Render(8, 6, [](QPainter& p) {
        DrawControlFrame(p, 8, 6, AllSides(), clBtnFace, clWindow, fsStatus);
    });
    // With fsStatus the given clBtnFace appears nowhere: the outer ring is shadow on top and left
    // and highlight on right and bottom.
    EXPECT_EQ(Compare(status, {"SSSSSSSH", "SWWWWWWH", "SW....WH", "SW....WH", "SWWWWWWH", "HHHHHHHH"}), "");
}

// Rect(2, 2, 2, 3) has zero width and Rect(3, 1, 1, 1) has right before left; neither may paint a
// pixel.
TEST_F(FrameDrawTest, DegenerateRectanglesDrawNothingOutside) {
    const QImage img = Render(4, 4, [](QPainter& p) {
        DrawFrameStyle(p, Rect(2, 2, 2, 3), fsGroove, AllSides());
        DrawFrameStyle(p, Rect(3, 1, 1, 1), fsRaised, AllSides());
    });
    EXPECT_EQ(Compare(img, {"....", "....", "....", "...."}), "");
}

// With a 13-pixel font the line height must be the metrics height plus 2.
TEST(FrameLineHeight, IsTheFontHeightPlusTwo) {
    QFont f = QApplication::font();
    f.setPixelSize(13);
    EXPECT_EQ(GetFontLineHeight(f), QFontMetrics(f).height() + 2);
}

} // namespace
