// The resize dialog's size rules and its linked spin edits, and the bilinear stretch by hand.
#include "viewer/ResizeDialog.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"
#include "kit/framed/FrEdit.h"
#include "kit/framed/FrSpinEdit.h"
#include "platform/StrConvert.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Before any radio button is clicked, NewSize gives back the original size. RadioButton2 switches
// to percentages: the pixel edit SpinEdit1 is disabled and the percent edit SpinEdit3 is enabled.
// 50 % of 101 x 51 is 50.5 x 25.5, and halves round to the even neighbour.
TEST(TResizeForm, PercentRoundsHalvesToEvenAndNeverToNothing) {
    TResizeForm dlg(nullptr);
    dlg.SetOriginal(101, 51);
    EXPECT_EQ(dlg.NewSize(101, 51), QSize(101, 51));
    dlg.RadioButton2->click();
    EXPECT_FALSE(dlg.SpinEdit1->isEnabled());
    EXPECT_TRUE(dlg.SpinEdit3->isEnabled());
    dlg.SpinEdit3->SetValue(50);
    dlg.SpinEdit4->SetValue(50);
    EXPECT_EQ(dlg.NewSize(101, 51), QSize(50, 26)); // 50.5 -> 50, 25.5 -> 26
    dlg.SpinEdit3->SetValue(1);
    dlg.SpinEdit4->SetValue(1);
    // 1 % of 20 is 0.2, which rounds to 0, yet the result is 1 x 1: a side never falls below one
    // pixel.
    EXPECT_EQ(dlg.NewSize(20, 20), QSize(1, 1));
}

// SetOriginal fills Edit1 with height divided by width (200 / 400 = 0.5), and CheckBox1 turns on
// the link that keeps the two pixel edits at that ratio.
TEST(TResizeForm, AspectRatioLinksTheSpinEdits) {
    TResizeForm dlg(nullptr);
    dlg.SetOriginal(400, 200);
    EXPECT_EQ(dlg.Edit1->text(), "0.5");
    dlg.CheckBox1->click();
    // Typed as the user types it: width 600 gives height 300.
    dlg.SpinEdit1->selectAll();
    // Each digit is a real KeyPress delivered with sendEvent, so the text goes through the spin
    // edit's own key handling. selectAll lets the first digit replace the old value.
    for (const char c : {'6', '0', '0'}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
        QCoreApplication::sendEvent(dlg.SpinEdit1, &key);
    }
    EXPECT_EQ(dlg.SpinEdit1->text(), "600");
    EXPECT_EQ(dlg.SpinEdit2->Value(), 300);
    // 201 x 0.5 = 100.5 rounds to 100, whose change writes the width back as 200.
    dlg.SpinEdit1->SetValue(201);
    EXPECT_EQ(dlg.SpinEdit2->Value(), 100);
    EXPECT_EQ(dlg.SpinEdit1->Value(), 200);
    // Linked the other way: the width is height / ratio, 150 / 0.5 = 300.
    dlg.SpinEdit2->SetValue(150);
    EXPECT_EQ(dlg.SpinEdit1->Value(), 300);
    // The percent edits are linked one to one, whatever the pixel ratio is: 40 gives 40 and 70
    // gives 70.
    dlg.SpinEdit3->SetValue(40);
    EXPECT_EQ(dlg.SpinEdit4->Value(), 40);
    dlg.SpinEdit4->SetValue(70);
    EXPECT_EQ(dlg.SpinEdit3->Value(), 70);
    // Unlinked, each edit keeps its own value.
    dlg.CheckBox1->click();
    dlg.SpinEdit1->SetValue(500);
    EXPECT_EQ(dlg.SpinEdit2->Value(), 150);
}

// setChecked does not emit clicked, so the handler is called directly inside EXPECT_THROW. It
// parses Edit1's "x" as the ratio and raises the platform conversion error.
TEST(TResizeForm, ARatioThatIsNoNumberRaisesTheConversionError) {
    TResizeForm dlg(nullptr);
    dlg.SetOriginal(10, 10);
    dlg.Edit1->setText("x");
    dlg.CheckBox1->setChecked(true);
    EXPECT_THROW(dlg.CheckBox1Click(), platform::EConvertError);
}

// NewSize clamps a width beyond int to int's maximum, and ResizeTarget then rejects that size with
// EPGInvalidSize.
TEST(TResizeForm, ASizePastTheIntRangeStaysTooLargeForThePixelImage) {
    TResizeForm dlg(nullptr);
    dlg.SetOriginal(10, 10);
    dlg.SpinEdit1->setText("4294967396"); // 2^32 + 100 would wrap round to 100
    const QSize size = dlg.NewSize(10, 10);
    EXPECT_EQ(size, QSize(std::numeric_limits<int>::max(), 10));
    EXPECT_THROW(ResizeTarget(size.width(), size.height()), EPGInvalidSize);
}

// Builds a 24-bit picture row by row from values, writing each value to all three channels. values
// must hold at least w * h entries.
std::unique_ptr<TPixelGraphic> Grey24(int w, int h, std::initializer_list<int> values) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, pf24Bit);
    auto v = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++v) g->SetPixelColor(x, y, RGB(*v, *v, *v));
    return g;
}

// The low byte of each pixel in row order. For Grey24's pictures this is the grey level.
std::vector<int> Reds(TPixelGraphic& g) {
    std::vector<int> out;
    for (int y = 0; y < g.GetHeight(); ++y)
        for (int x = 0; x < g.GetWidth(); ++x) out.push_back(int(ColorValue(g.GetPixelColor(x, y)) & 0xFF));
    return out;
}

// Makes a target of the wanted size and stretches the whole source into it. StretchWhole returns
// false when the stretch was aborted, which shows here as a failed expectation.
std::unique_ptr<TPixelGraphic> ResizedCopy(TPixelGraphic& source, int w, int h) {
    auto dest = ResizeTarget(w, h);
    EXPECT_TRUE(StretchWhole(source, *dest));
    return dest;
}

TEST(BilinearStretch, HandWorkedValues) {
    // 2x2 -> 3x3: f = 3 / 1, positions 0, 1/3, 2/3 along each axis.
    auto a = Grey24(2, 2, {0, 90, 180, 255});
    // Row 0 runs 0, 90 / 3 = 30 and 90 x 2 / 3 = 60. In row 2 (py = 2/3) the first value is 180 x
    // 2/3 = 120 and the last is (0 + 90 x 2 + 180 x 2 + 255 x 4) / 9 = 173.33.
    auto a3 = ResizedCopy(*a, 3, 3);
    // Row 1 (py = 1/3): 0*2/3 + 180/3 = 60, ... ; centre = (0*4 + 90*2 + 180*2 + 255) / 9 = 88.33
    EXPECT_EQ(Reds(*a3), (std::vector<int>{0, 30, 60, 60, 88, 117, 120, 147, 173}));
    // 3x1 -> 5x1: f = 5 / 2, positions 0, 0.4, 0.8, 1.2, 1.6; a one-pixel height uses its row.
    auto b = Grey24(3, 1, {0, 100, 200});
    auto b5 = ResizedCopy(*b, 5, 1);
    // At 0.4 the value is 100 x 0.4 = 40. At 1.2 it is 100 plus 0.2 of the step to 200, which
    // gives 120.
    EXPECT_EQ(Reds(*b5), (std::vector<int>{0, 40, 80, 120, 160}));
    // 1x1 -> 2x2 copies the one pixel.
    auto c = Grey24(1, 1, {77});
    auto c2 = ResizedCopy(*c, 2, 2);
    EXPECT_EQ(Reds(*c2), (std::vector<int>{77, 77, 77, 77}));
}

// An 8-bit palette source is read through its palette, and the target is always 24-bit.
TEST(BilinearStretch, KeepsTheChannelsApartAndReadsIndexedSources) {
    TPixelGraphic g;
    g.SetFormat(2, 1, pf8Bit);
    g.SetPaletteEntries({RGB(200, 0, 0), RGB(0, 0, 100)});
    g.SetPixel(0, 0, 0);
    g.SetPixel(1, 0, 1);
    auto r = ResizedCopy(g, 4, 1); // positions 0, 0.25, 0.5, 0.75
    EXPECT_EQ(r->GetPixelFormat(), pf24Bit);
    EXPECT_EQ(r->GetPixelColor(0, 0), RGB(200, 0, 0));
    // Each channel mixes on its own: red is 200 x 0.75 = 150 and blue is 100 x 0.25 = 25.
    EXPECT_EQ(r->GetPixelColor(1, 0), RGB(150, 0, 25));
    EXPECT_EQ(r->GetPixelColor(2, 0), RGB(100, 0, 50));
    EXPECT_EQ(r->GetPixelColor(3, 0), RGB(50, 0, 75));
}

// Each row reaches the target's progress handler; an abort ends the stretch after that row and
// leaves the rows below as the target was made.
TEST(BilinearStretch, ReportsEachRowAndStopsWhereAborted) {
    auto source = Grey24(2, 2, {0, 90, 180, 255});
    auto dest = ResizeTarget(3, 4);
    std::vector<std::pair<int, int>> steps;
    // For a target 4 rows high the handler gets steps from 0 with max 3. Setting abort at step 1
    // stops the stretch once row 1 is done.
    dest->OnProgress = [&](TPixelGraphic*, int step, int max, bool& abort) {
        steps.emplace_back(step, max);
        abort = step == 1;
    };
    EXPECT_FALSE(StretchWhole(*source, *dest));
    // Only rows 0 and 1 were reported, so rows 2 and 3 were never filled.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
    auto whole = ResizedCopy(*source, 3, 4);
    // A freshly made target shows what an unfilled row holds.
    const auto untouched = ResizeTarget(3, 4);
    for (int x = 0; x < 3; ++x) {
        // Row 1, the last one reported, already equals the complete stretch, while row 2 keeps the
        // fresh target's pixels.
        EXPECT_EQ(dest->GetPixelColor(x, 1), whole->GetPixelColor(x, 1));
        EXPECT_EQ(dest->GetPixelColor(x, 2), untouched->GetPixelColor(x, 2));
    }
}

} // namespace
