// The filter dialogs: setters and the filters they configure, value texts under two locales,
// the forms they build, Cancel, and the live preview with its timer and workers.
#include "imageui/FilterDialogs.h"

#include "imageui/FilterDialogForm.h"
#include "imageui/PGImage.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs body on the form once it is up; body ends it.
bool RunWith(TFilterDialog& dialog, const std::function<void(TFilterDialogForm&)>& body,
             TPixelGraphic* source = nullptr) {
    // singleShot with 0 queues the body so that it runs inside the event loop Execute starts; the
    // wait lets the form become visible before the body touches it.
    QTimer::singleShot(0, [&] {
        const bool up = QTest::qWaitFor([&] { return dialog.RunningForm() && dialog.RunningForm()->isVisible(); });
        EXPECT_TRUE(up);
        if (up) body(*dialog.RunningForm());
        // A body that stopped at a failed assertion still ends the form.
        if (dialog.RunningForm() && dialog.RunningForm()->isVisible()) dialog.RunningForm()->reject();
    });
    // Only dialogs with a preview are given a source, so the cast holds for every caller that
    // passes one; the result is true only when the form was accepted.
    if (source) return static_cast<TPreviewFilterDialog&>(dialog).ExecuteOn(source);
    return dialog.Execute();
}

// Each setter clamps to its slider's range; for the colour shifts that range is -100..100.
TEST(FilterDialog, SetterTable) {
    TRGBFilterDialog rgb;
    rgb.SetRed(150);
    rgb.SetGreen(-150);
    rgb.SetBlue(7);
    EXPECT_EQ(rgb.Red(), 100);
    EXPECT_EQ(rgb.Green(), -100);
    EXPECT_EQ(rgb.Blue(), 7);

    // The hue setters of both HLS and HSV wrap exactly as WrapHue does.
    for (auto [in, out] : {std::pair{200, -160}, {-540, -180}, {540, 180}, {-100, -100}}) {
        THLSFilterDialog hls;
        hls.SetH(in);
        EXPECT_EQ(hls.H(), out) << in;
        THSVFilterDialog hsv;
        hsv.SetH(in);
        EXPECT_EQ(hsv.H(), out) << in;
    }

    TBCGFilterDialog bcg;
    EXPECT_EQ(bcg.Contrast(), 1.0L);
    struct Case {
        long double value;
        int position;
        long double readBack;
    };
    // Contrast and gamma are stored as log slider positions and read back from them, so 1.3 comes
    // back as 1.29, while 10 and 0.1 are clamped to 5 and 0.2.
    for (const Case& c : {Case{10, 100, 5.0L}, Case{0.1L, -100, 0.2L}, Case{1.3L, 16, 1.29L}}) {
        bcg.SetContrast(c.value);
        bcg.SetGamma(c.value);
        EXPECT_EQ(bcg.Slider(1).Position, c.position);
        EXPECT_EQ(bcg.Slider(2).Position, c.position);
        EXPECT_NEAR(double(bcg.Contrast()), double(c.readBack), 1e-12);
        EXPECT_NEAR(double(bcg.Gamma()), double(c.readBack), 1e-12);
    }
    bcg.SetBrightness(-150);
    EXPECT_EQ(bcg.Brightness(), -100);

    TSharpenFilterDialog sharpen;
    EXPECT_NEAR(double(sharpen.StdDeviation()), 0.75, 1e-12);
    EXPECT_EQ(sharpen.Percent(), 50);
    // The standard deviation is clamped to 0.40..1.30, and the percent to 10..100.
    sharpen.SetStdDeviation(0.1L);
    EXPECT_NEAR(double(sharpen.StdDeviation()), 0.40, 1e-12);
    sharpen.SetStdDeviation(2);
    EXPECT_NEAR(double(sharpen.StdDeviation()), 1.30, 1e-12);
    sharpen.SetPercent(5);
    EXPECT_EQ(sharpen.Percent(), 10);
    sharpen.SetPercent(500);
    EXPECT_EQ(sharpen.Percent(), 100);

    TContourFilterDialog contour;
    EXPECT_EQ(contour.Percent(), 100);
    EXPECT_EQ(contour.DistributionShape(), dsRect);
    // For contour the percent range is 100..1000, so 50 is raised to the minimum.
    contour.SetPercent(50);
    EXPECT_EQ(contour.Percent(), 100);
    contour.SetPercent(5000);
    EXPECT_EQ(contour.Percent(), 1000);

    TBlurFilterDialog blur;
    EXPECT_NEAR(double(blur.Radius()), 2.5, 1e-12);
    // The blur radius is clamped to 0.5..5.
    blur.SetRadius(9);
    EXPECT_NEAR(double(blur.Radius()), 5.0, 1e-12);
    blur.SetRadius(0.1L);
    EXPECT_NEAR(double(blur.Radius()), 0.5, 1e-12);

    EXPECT_EQ(TSmoothFilterDialog().StdDeviation(), 1.3L);
    EXPECT_EQ(TDetailFilterDialog().Percent(), 75);
}

TEST(FilterDialog, UpdateFilterTables) {
    TRGBFilterDialog rgb;
    rgb.SetRed(-50);
    // GetFilter hands out the filter the dialog keeps configured; T0 carries the red shift and T1
    // stays the identity because green was never set.
    auto* f = dynamic_cast<TRGBFilter*>(rgb.GetFilter());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->T0[0], 0);
    EXPECT_EQ(f->T0[255], 128);
    EXPECT_EQ(f->T1, ShiftTable(0));

    THLSFilterDialog hls;
    hls.SetH(180);
    hls.SetS(30);
    auto* h = dynamic_cast<THLSFilter*>(hls.GetFilter());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->T0, HueTable(180));
    EXPECT_EQ(h->T2, ShiftTable(30));

    TBCGFilterDialog bcg;
    bcg.SetContrast(1.3L);
    bcg.SetGamma(0.1L);
    bcg.SetUseY(true);
    bcg.SetBrightness(40);
    auto* b = dynamic_cast<TBCGFilter*>(bcg.GetFilter()); // brings the stored settings in first
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Brightness, 40);
    // The filter is given the unrounded factor 5^0.16 = 1.2937, not the 1.29 the dialog reads
    // back.
    EXPECT_NEAR(double(b->Contrast), std::pow(5.0, 0.16), 1e-12); // unrounded
    EXPECT_NEAR(double(b->Gamma), 0.2, 1e-12);
    EXPECT_TRUE(b->UseY);

    TGrayScaleFilterDialog gray;
    gray.SetRGBWeighting(false);
    EXPECT_FALSE(dynamic_cast<TGrayScaleFilter*>(gray.GetFilter())->RGBWeighting());

    // The convolution dialogs configure their kernel with the set-up of their kind.
    TContourFilterDialog contour;
    contour.SetBlackBk(true);
    contour.SetPercent(300);
    // NewConfiguredFilter returns a new filter owned by the caller; it is compared, element by
    // element and in size and factor, with a kernel set up directly using the same arguments.
    auto k = contour.NewConfiguredFilter();
    TConvFilter expected;
    expected.SetupContour(dsRect, true, false, 300, 1.0L);
    auto* c = dynamic_cast<TConvFilter*>(k.get());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Width(), expected.Width());
    EXPECT_EQ(c->Factor(), expected.Factor());
    for (int y = 0; y < c->Height(); ++y)
        for (int x = 0; x < c->Width(); ++x) EXPECT_EQ(c->GetElement(x, y), expected.GetElement(x, y));
}

TEST(FilterDialog, ValueTextsUnderTwoLocales) {
    TBCGFilterDialog bcg;
    bcg.SetBrightness(10);
    bcg.SetContrast(1.3L);
    TBlurFilterDialog blur;
    TSharpenFilterDialog sharpen;
    THSVFilterDialog hsv;
    hsv.SetH(-30);

    // The default locale is saved and put back at the end; since only EXPECT checks come in
    // between, a failure still reaches the restore.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Percent and degree texts are the same in both locales; only the two-decimal texts take the
    // locale's separator.
    EXPECT_EQ(bcg.ValueText(0), "+10%");
    EXPECT_EQ(bcg.ValueText(1), "1.29");
    EXPECT_EQ(bcg.ValueText(2), "1.00");
    EXPECT_EQ(blur.ValueText(0), "2.50");
    EXPECT_EQ(blur.ValueText(1), "100%");
    EXPECT_EQ(sharpen.ValueText(0), "0.75");
    EXPECT_EQ(hsv.ValueText(0), "-30\xC2\xB0");
    EXPECT_EQ(hsv.ValueText(1), "\xC2\xB1" "0%");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(bcg.ValueText(1), "1,29");
    EXPECT_EQ(blur.ValueText(0), "2,50");
    EXPECT_EQ(sharpen.ValueText(0), "0,75");
    EXPECT_EQ(bcg.ValueText(0), "+10%");
    QLocale::setDefault(saved);
}

// The client sizes of the fixed layout; a caption column widened for a font wider than the
// layout's (see below) widens the form by as much.
TEST(FilterDialog, FormsHaveTheirClientSizes) {
    struct Case {
        std::function<std::unique_ptr<TFilterDialog>()> make;
        int width, height;
        const char* caption;
        int captionWidth; // the first slider's, as laid out before widening
    };
    const Case cases[] = {
        {[] { return std::make_unique<TRGBFilterDialog>(); }, 456, 206, "RGB Filter", 14},
        {[] { return std::make_unique<TCMYFilterDialog>(); }, 456, 206, "CMY Filter", 14},
        {[] { return std::make_unique<THLSFilterDialog>(); }, 456, 206, "HLS Filter", 14},
        {[] { return std::make_unique<THSVFilterDialog>(); }, 456, 206, "HSV Filter", 14},
        {[] { return std::make_unique<TNegativeFilterDialog>(); }, 220, 206, "Negative Filter", 0},
        {[] { return std::make_unique<TBCGFilterDialog>(); }, 497, 233, "Brightness, Contrast, Gamma Filter", 55},
        {[] { return std::make_unique<TGrayScaleFilterDialog>(); }, 220, 233, "Grayscale Filter", 0},
        {[] { return std::make_unique<TSharpenFilterDialog>(); }, 367, 165, "Sharpen", 75},
        {[] { return std::make_unique<TDetailFilterDialog>(); }, 367, 165, "Detail", 75},
        {[] { return std::make_unique<TSmoothFilterDialog>(); }, 367, 165, "Smooth", 75},
        {[] { return std::make_unique<TBlurFilterDialog>(); }, 342, 165, "Blur", 50},
        {[] { return std::make_unique<TContourFilterDialog>(); }, 367, 188, "Contour", 75},
    };
    // Layout sizes are given at 100 pixels per inch and scaled by ppi / 100 for the screen the
    // test runs on.
    const int ppi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    for (const Case& c : cases) {
        auto dialog = c.make();
        QSize size;
        QString title;
        bool hasPreview = false;
        int widened = 0;
        RunWith(*dialog, [&](TFilterDialogForm& form) {
            size = form.size();
            title = form.windowTitle();
            hasPreview = form.Preview() != nullptr;
            // How far the first track bar moved right of its unwidened place, the scaled 10 margin
            // plus its caption column; a dialog without track bars keeps 0.
            if (form.TrackBar(0)) widened = form.TrackBar(0)->x() - platform::MulDiv(10 + c.captionWidth, ppi, 100);
            form.reject();
        });
        EXPECT_GE(widened, 0) << c.caption;
        // The tolerance of 1 absorbs rounding, since the width is the sum of two separately scaled
        // numbers; widening never changes the height.
        EXPECT_NEAR(size.width(), platform::MulDiv(c.width, ppi, 100) + widened, 1) << c.caption;
        EXPECT_EQ(size.height(), platform::MulDiv(c.height, ppi, 100)) << c.caption;
        EXPECT_EQ(title.toStdString(), c.caption);
        EXPECT_EQ(hasPreview, dialog->HasPreview()) << c.caption;
    }
}

// The fixed caption widths suit the class library's font; in the desktop's font "Brightness"
// and "Std. deviation" are wider, and their columns grow to hold them.
TEST(FilterDialog, CaptionsAreWideEnoughForTheirText) {
    std::vector<std::unique_ptr<TFilterDialog>> dialogs;
    dialogs.push_back(std::make_unique<TBCGFilterDialog>());
    dialogs.push_back(std::make_unique<TSharpenFilterDialog>());
    dialogs.push_back(std::make_unique<TBlurFilterDialog>());
    dialogs.push_back(std::make_unique<TContourFilterDialog>());
    dialogs.push_back(std::make_unique<TRGBFilterDialog>());
    // For each caption label with text, the label must be at least as wide as its text in its own
    // font, and the text must end before that row's track bar begins.
    for (auto& dialog : dialogs) {
        RunWith(*dialog, [&](TFilterDialogForm& form) {
            const std::string caption = form.windowTitle().toStdString();
            for (int k = 0; k < 3; ++k) {
                QLabel* label = form.CaptionLabel(k);
                if (!label || label->text().isEmpty()) continue;
                const int text = QFontMetrics(label->font()).horizontalAdvance(label->text());
                EXPECT_GE(label->width(), text) << caption << ": " << label->text().toStdString();
                if (QSlider* bar = form.TrackBar(k)) {
                    EXPECT_LE(label->x() + text, bar->x()) << caption << ": " << label->text().toStdString();
                }
            }
            form.reject();
        });
    }
}

TEST(FilterDialog, FormShowsTheDialogsTexts) {
    TBCGFilterDialog bcg;
    bcg.SetUseY(true);
    // With UseY set, the second radio button is the checked one when the form opens.
    RunWith(bcg, [&](TFilterDialogForm& form) {
        EXPECT_EQ(form.CaptionLabel(0)->text(), "Brightness");
        EXPECT_EQ(form.CaptionLabel(2)->text(), "Gamma");
        EXPECT_EQ(form.ValueLabel(1)->text().toStdString(), bcg.ValueText(1));
        EXPECT_EQ(form.Radio(0)->text(), "RGB");
        EXPECT_TRUE(form.Radio(1)->isChecked());
        EXPECT_EQ(form.OKButton()->text(), "OK");
        EXPECT_EQ(form.CancelButton()->text(), "Cancel");
        form.reject();
    });
    TContourFilterDialog contour;
    RunWith(contour, [&](TFilterDialogForm& form) {
        EXPECT_EQ(form.Radio(0)->text(), "White");
        EXPECT_TRUE(form.Radio(0)->isChecked());
        // The contour percent bar reaches 1000, and the contour form has no third track bar.
        EXPECT_EQ(form.TrackBar(1)->maximum(), 1000);
        EXPECT_EQ(form.TrackBar(2), nullptr);
        form.reject();
    });
}

TEST(FilterDialog, CancelRestoresTheSettingsAndTheFilter) {
    TRGBFilterDialog rgb;
    rgb.SetRed(20);
    // Slider moves change the dialog's settings, value texts and filter tables at once while the
    // form is open.
    const bool ok = RunWith(rgb, [&](TFilterDialogForm& form) {
        form.TrackBar(0)->setValue(-60);
        form.TrackBar(2)->setValue(90);
        EXPECT_EQ(rgb.Red(), -60);
        EXPECT_EQ(form.ValueLabel(0)->text(), "-60%");
        EXPECT_EQ(static_cast<TXXXFilter*>(rgb.GetFilter())->T2, ShiftTable(90));
        form.reject();
    });
    // After Cancel the settings and the filter tables are back to where they were before Execute.
    EXPECT_FALSE(ok);
    EXPECT_EQ(rgb.Red(), 20);
    EXPECT_EQ(rgb.Blue(), 0);
    EXPECT_EQ(static_cast<TXXXFilter*>(rgb.GetFilter())->T0, ShiftTable(20));
    EXPECT_EQ(static_cast<TXXXFilter*>(rgb.GetFilter())->T2, ShiftTable(0));

    // OK keeps the change and makes the run return true.
    EXPECT_TRUE(RunWith(rgb, [](TFilterDialogForm& form) {
        form.TrackBar(1)->setValue(33);
        form.OKButton()->click();
    }));
    EXPECT_EQ(rgb.Green(), 33);

    TContourFilterDialog contour;
    // Cancel also reverts a radio choice and a standard deviation change, back to the defaults of
    // white and 1.0.
    RunWith(contour, [](TFilterDialogForm& form) {
        form.Radio(1)->click();
        form.TrackBar(0)->setValue(60);
        form.reject();
    });
    EXPECT_FALSE(contour.BlackBk());
    EXPECT_NEAR(double(contour.StdDeviation()), 1.0, 1e-12);
}

// A preview timer driven by the injected clock: it fires on Poll once its interval has passed.
struct FakeTimer : TFilterPreviewTimer {
    bool running = false;
    std::uint64_t due = 0;
    int interval = 0;
    int starts = 0;
    // Records when the timer is due, using the injected clock, and counts the starts.
    void Start(int ms) override {
        running = true;
        interval = ms;
        due = platform::GetTickCount() + std::uint64_t(ms);
        ++starts;
    }
    void Stop() override { running = false; }
    // Fires at most once per Start: running is cleared before OnTimer, so OnTimer can start the
    // timer again.
    void Poll() {
        if (running && platform::GetTickCount() >= due) {
            running = false;
            OnTimer();
        }
    }
};

class FakeTimerScope {
public:
    FakeTimerScope() {
        // The factory keeps a raw pointer to the timer it created last; the timer itself belongs
        // to whoever called the factory.
        previous_ = SetFilterPreviewTimerFactory([this] {
            auto t = std::make_unique<FakeTimer>();
            timer = t.get();
            return t;
        });
    }
    // Puts back the previous factory, so later tests get the real timer again.
    ~FakeTimerScope() { SetFilterPreviewTimerFactory(previous_); }
    FakeTimer* timer = nullptr;

private:
    TFilterPreviewTimerFactory previous_;
};

// A uniform grey, so any filtered pixel shows the filter's effect on the value 100.
std::unique_ptr<TPixelGraphic> GreyImage(int width, int height) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(width, height, pf24Bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) g->SetPixel(x, y, ColorValue(RGB(100, 100, 100)));
    return g;
}

TEST(FilterDialog, ABurstOfSliderMovesGivesOnePreview100msAfterTheLast) {
    platform::FakeClock clock(1000);
    FakeTimerScope timers;
    auto source = GreyImage(300, 200);
    TRGBFilterDialog rgb;
    RunWith(
        rgb,
        [&](TFilterDialogForm& form) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.SourceReady(); }, 10000));
            // The scaled copy fits the preview's client area, keeping the aspect ratio.
            const int client = form.Preview()->width() - 2 * form.Preview()->BorderWidth();
            EXPECT_EQ(form.ScaledCopy()->GetWidth(), client);
            EXPECT_EQ(form.ScaledCopy()->GetHeight(), int(platform::Round(200.0L * client / 300)));
            FakeTimer& timer = *timers.timer;
            timer.Poll(); // the 100 ms after the source became ready have not passed
            EXPECT_EQ(form.ResultThreadsStarted(), 0);
            // Each move comes 60 ms after the one before it, less than the 100 ms interval, and
            // restarts the timer, so nothing fires during the burst.
            for (int v : {10, 40, 70, 100}) {
                form.TrackBar(0)->setValue(v);
                clock.Advance(60);
                timer.Poll();
            }
            EXPECT_EQ(form.ResultThreadsStarted(), 0);
            EXPECT_EQ(timer.interval, 100);
            // 60 ms have passed since the last move; 39 more make 99, one short of the interval,
            // and the final millisecond reaches it.
            clock.Advance(39);
            timer.Poll();
            EXPECT_EQ(form.ResultThreadsStarted(), 0);
            clock.Advance(1);
            timer.Poll();
            EXPECT_EQ(form.ResultThreadsStarted(), 1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.ResultsShown() == 1; }, 10000));
            const TPixelGraphic* shown = form.Preview()->PeekPixelGraphic();
            ASSERT_NE(shown, nullptr);
            // A red shift of 100 takes every level to 255, so the grey pixel becomes (255, 100,
            // 100).
            EXPECT_EQ(const_cast<TPixelGraphic*>(shown)->GetPixelColor(0, 0), RGB(255, 100, 100));
            // Without a further change the timer is not started again, so even a long wait starts
            // no second worker.
            clock.Advance(1000);
            timer.Poll();
            QTest::qWait(50);
            EXPECT_EQ(form.ResultThreadsStarted(), 1);
            EXPECT_EQ(form.ResultsShown(), 1);
            form.OKButton()->click();
        },
        source.get());
    // OK keeps the last slider value.
    EXPECT_EQ(rgb.Red(), 100);
}

TEST(FilterDialog, ClosingWhileWorkersRunLeaksNothing) {
    // Closed while the source copy is being made.
    auto big = GreyImage(1500, 1500);
    TNegativeFilterDialog negative;
    // The form is closed at once, while the 1500 x 1500 source is still being copied.
    RunWith(negative, [](TFilterDialogForm& form) { form.reject(); }, big.get());

    // Closed with a finished result still in the queue.
    platform::FakeClock clock(0);
    FakeTimerScope timers;
    auto source = GreyImage(64, 64);
    TGrayScaleFilterDialog gray;
    RunWith(
        gray,
        [&](TFilterDialogForm& form) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return form.SourceReady(); }, 10000));
            // Becoming ready starts the timer without any slider move, so 100 ms later the first
            // preview worker starts.
            clock.Advance(100);
            timers.timer->Poll();
            ASSERT_EQ(form.ResultThreadsStarted(), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // posted, not delivered
            form.reject();
        },
        source.get());
    // Only the scaled copy is filtered, so the source keeps its grey.
    EXPECT_EQ(source->GetPixelColor(3, 3), RGB(100, 100, 100)); // the source is never changed
}

TEST(FilterDialog, EmptySourceShowsNoPreview) {
    TPixelGraphic empty;
    THSVFilterDialog hsv;
    RunWith(
        hsv,
        [](TFilterDialogForm& form) {
            // An empty source gives no scaled copy, and moving a slider then starts no worker.
            EXPECT_EQ(form.ScaledCopy(), nullptr);
            form.TrackBar(1)->setValue(20);
            QTest::qWait(200);
            EXPECT_EQ(form.ResultThreadsStarted(), 0);
            form.reject();
        },
        &empty);
}

TEST(FilterDialog, ScaledPreviewSizeTable) {
    struct Case {
        int w, h, cw, ch;
        QSize size;
    };
    // Images that fit are kept at their size; 300 x 200 in 130 x 130 gets the height 200 * 130 /
    // 300 = 86.7, which rounds to 87; a 1-pixel side stays 1, and 0 x 0 stays empty.
    for (const Case& c : {Case{100, 50, 130, 130, {100, 50}}, Case{300, 200, 130, 130, {130, 87}},
                          Case{200, 300, 130, 130, {87, 130}}, Case{1, 1000, 130, 130, {1, 130}},
                          Case{1000, 1, 130, 130, {130, 1}}, Case{0, 0, 130, 130, {0, 0}}})
        EXPECT_EQ(ScaledPreviewSize(c.w, c.h, c.cw, c.ch), c.size) << c.w << "x" << c.h;
}

} // namespace
