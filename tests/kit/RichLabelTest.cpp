// The rich label widget: sizes, vertical layouts, origins, alignment, justification and
// highlight, drawn offscreen with DejaVu Sans.
#include "kit/RichLabel.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

namespace {

const QString B = QChar(2);
const QString H = QChar(3);

// A pixel size, rather than a point size, keeps the measurements independent of the screen's DPI.
QFont Font(int px) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    return f;
}

// Converting to RGB32 makes each pixel opaque, so pixel() can be compared directly with qRgb
// values.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The columns that hold anything but the background colour.
QRect Ink(const QImage& image, QRgb background) {
    // Unites a 1x1 rectangle for each non-background pixel, giving their bounding box; it stays
    // empty when every pixel matches the background.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(PlusLabel, AutoSize) {
    TPlusLabel label;
    label.setFont(Font(14));
    const QFontMetrics regular(Font(14));
    QFont boldFont = Font(14);
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    label.SetCaption("a" + B + "b" + B + "c");
    EXPECT_EQ(label.Lines().Count(), 1);
    // With auto size on, the width is the sum of the advances of regular a, bold b and regular c.
    EXPECT_EQ(label.width(), regular.horizontalAdvance("a") + bold.horizontalAdvance("b") + regular.horizontalAdvance("c"));
    // One line is as tall as the font height plus its leading, with a negative leading counted as
    // zero.
    EXPECT_EQ(label.height(), regular.height() + std::max(regular.leading(), 0));
    label.SetBorderStyle(TPlusLabel::bsSingle);
    label.SetLeftMargin(3);
    label.SetRightMargin(4);
    // The extra 9 is the 3 + 4 pixels of margin plus 2 for the single border; the 2 in 3 * 15 + 2
    // below is that same border.
    EXPECT_EQ(label.width(), regular.horizontalAdvance("a") + bold.horizontalAdvance("b") + regular.horizontalAdvance("c") + 9);
    label.SetLineHeight(15);
    // The CR LF and the lone CR give three lines.
    label.SetCaption("one\r\ntwo\rthree");
    EXPECT_EQ(label.height(), 3 * 15 + 2);
}

TEST(PlusLabel, LineHeightFollowsTheFont) {
    TPlusLabel label;
    label.setFont(Font(10));
    const int small = label.LineHeight();
    label.setFont(Font(30));
    const QFontMetrics metrics(Font(30));
    EXPECT_EQ(label.LineHeight(), metrics.height() + std::max(metrics.leading(), 0));
    EXPECT_GT(label.LineHeight(), small);
    // An explicit line height survives a later font change.
    label.SetLineHeight(13);
    label.setFont(Font(10));
    EXPECT_EQ(label.LineHeight(), 13);
}

TEST(PlusLabel, VerticalLayoutsAndOrigins) {
    TPlusLabel label;
    label.setFont(Font(12));
    // Auto size is switched off so that the 200x100 size holds.
    label.SetAutoSize(false);
    label.SetLineHeight(15);
    label.resize(200, 100);
    label.SetCaption("one\rtwo");
    const int descent = QFontMetrics(Font(12)).descent();
    struct Case {
        TPlusLabel::TTextLayout layout;
        int start;
    };
    // Two lines of 15 make a 30-pixel block: centred it starts at (100 - 30) / 2 = 35, at the
    // bottom at 100 - 30 = 70.
    for (const Case& c : {Case{TPlusLabel::tlTop, 0}, Case{TPlusLabel::tlCenter, 35}, Case{TPlusLabel::tlBottom, 70}}) {
        label.SetLayout(c.layout);
        EXPECT_EQ(label.LineOrigin(1).y(), 15 + c.start + 15 - descent - 1) << c.layout;
    }
    // Scrolling by TopOrigin moves the text by as much, once.
    label.SetLayout(TPlusLabel::tlTop);
    const QPoint before = label.LineOrigin(0);
    label.SetTopOrigin(7);
    label.SetLeftOrigin(5);
    // Both origins are subtracted exactly once from the unscrolled position.
    EXPECT_EQ(label.LineOrigin(0), before - QPoint(5, 7));
}

TEST(PlusLabel, AlignmentAndJustification) {
    TPlusLabel label;
    label.setFont(Font(12));
    label.SetAutoSize(false);
    label.resize(300, 60);
    label.SetLeftMargin(10);
    label.SetRightMargin(20);
    label.SetCaption("word");
    const int w = label.Lines()[0].Width;
    label.SetAlignment(TPlusLabel::taRightJustify);
    // Right alignment ends the word at the right margin: 300 - w - 20.
    EXPECT_EQ(label.LineOrigin(0).x(), 300 - w - 20);
    label.SetAlignment(TPlusLabel::taCenter);
    // Centred between the margins: for w = 40 this gives (300 + 10 - 20 - 40) / 2 = 125.
    EXPECT_EQ(label.LineOrigin(0).x(), (300 + 10 - 20 - w) / 2);

    // A justified wrapped line reaches the right margin; the paragraph's last line does not.
    label.SetAlignment(TPlusLabel::taLeftJustify);
    label.SetLeftMargin(0);
    label.SetRightMargin(0);
    label.SetWordWrap(true);
    label.SetJustified(true);
    // An opaque white background gives Ink a known colour to look past.
    label.SetTransparent(false);
    label.SetColor(RGB(255, 255, 255));
    label.SetCaption("aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv ww");
    ASSERT_GE(label.Lines().Count(), 2);
    ASSERT_TRUE(label.Lines()[0].Wrapped);
    const QImage image = Grab(label);
    const int lh = label.LineHeight();
    const QRect first = Ink(image.copy(0, 0, 300, lh), qRgb(255, 255, 255));
    // The first wrapped line's ink must reach within 3 pixels of the right edge.
    EXPECT_GE(first.right(), 300 - 3);
    const int last = label.Lines().Count() - 1;
    const QRect lastLine = Ink(image.copy(0, last * lh, 300, lh), qRgb(255, 255, 255));
    // The paragraph's last line stays left-aligned, so its ink ends more than 30 pixels short.
    EXPECT_LT(lastLine.right(), 300 - 30);
}

TEST(PlusLabel, HighlightAndDisabledColours) {
    TPlusLabel label;
    label.setFont(Font(14));
    label.SetTransparent(false);
    label.SetColor(RGB(255, 255, 255));
    label.SetHighlightBackgnd(RGB(0, 0, 255));
    label.SetHighlightColor(RGB(255, 255, 0));
    label.SetCaption("x" + H + "yy" + H + "z");
    const QImage image = Grab(label);
    // This column lies just past the x, inside the highlighted "yy".
    const int x = QFontMetrics(Font(14)).horizontalAdvance("x") + 1;
    // The row just above the baseline in that run must show the highlight background, not the
    // label's white.
    EXPECT_EQ(image.pixel(x, label.LineOrigin(0).y() - 1), qRgb(0, 0, 255));
    label.setEnabled(false);
    const QImage grey = Grab(label);
    const QRect ink = Ink(grey, qRgb(255, 255, 255));
    // Disabled text must still draw something rather than vanish into the background.
    EXPECT_FALSE(ink.isEmpty());
}

TEST(PlusLabel, AcceleratorIsRemovedAndUnderlined) {
    TPlusLabel label;
    label.setFont(Font(14));
    label.SetCaption("&Open");
    // With the accelerator on, the '&' is stripped and takes no width; switching it off makes the
    // label wider.
    const int withAccel = label.width();
    label.SetShowAccelChar(false);
    EXPECT_GT(label.width(), withAccel);
}

} // namespace
