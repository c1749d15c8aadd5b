// Painters and the render pool, timed by the manual clock: delays, speed, loops, disposal
// compared with ImageMagick's coalesced frames, stopping, idle workers, kept exceptions.
#include "GifTestUtil.h"

#include "image/gif/GIFClock.h"
#include "image/gif/GIFDraw.h"
#include "image/gif/GIFImage.h"
#include "image/gif/GIFMainQueue.h"
#include "image/gif/GIFPainter.h"
#include "image/gif/GIFRenderer.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace fs = std::filesystem;

// Installs a manual clock for one test.
class ManualClock {
public:
    // clock_ is declared before old_, so it is built first and already holds the new clock when
    // SetGIFClock installs it. The clock that SetGIFClock returns is kept so the destructor can
    // put it back.
    ManualClock() : clock_(std::make_shared<TGIFManualClock>()), old_(SetGIFClock(clock_)) {}
    ~ManualClock() { SetGIFClock(old_); }
    TGIFManualClock& operator*() { return *clock_; }
    TGIFManualClock* operator->() { return clock_.get(); }

private:
    std::shared_ptr<TGIFManualClock> clock_;
    std::shared_ptr<TGIFClock> old_;
};

// Frames of 4x4, colour i, with the given delays and an optional loop extension.
void MakeAnimation(TGIFImage& gif, const std::vector<int>& delays, int loops = -1) {
    // Each frame is a 4x4 8-bit bitmap with a one-entry palette whose red is 40 times the frame
    // index, so frame 2 is (80, 0, 0). A loops value below zero adds no loop extension. Only frame
    // 0 ever gets one, and it goes ahead of that frame's graphic control extension.
    for (std::size_t i = 0; i < delays.size(); ++i) {
        TGIFBitmap bmp(4, 4, TGIFPixelFormat::pf8bit);
        bmp.SetPalette({{std::uint8_t(40 * i), 0, 0}});
        auto& f = gif.Add(bmp);
        if (i == 0 && loops >= 0) {
            auto loop = std::make_unique<TGIFAppExtNSLoop>(&f);
            loop->SetLoops(loops);
            f.AddExtension(std::move(loop));
        }
        auto gce = std::make_unique<TGIFGraphicControlExtension>(&f);
        gce->SetDelay(delays[i]);
        f.AddExtension(std::move(gce));
    }
}

// Returns a shared 24-bit bitmap of w by h, filled with one colour, to serve as the paint target.
TGIFCanvas Canvas(int w, int h, TColor fill = clWhite) {
    auto c = std::make_shared<TGIFBitmap>(w, h, TGIFPixelFormat::pf24bit);
    FillCanvasRect(*c, TRect{0, 0, w, h}, fill);
    return c;
}

// Differences between neighbouring time stamps, one fewer than the input; empty for zero or one
// stamp.
std::vector<std::int64_t> Gaps(const std::vector<std::int64_t>& t) {
    std::vector<std::int64_t> g;
    for (std::size_t i = 1; i < t.size(); ++i) g.push_back(t[i] - t[i - 1]);
    return g;
}

TEST(GifPainter, SynchronousDelaysSpeedAndLoops) {
    struct Case {
        int speed;
        std::uint32_t options;
        std::vector<std::int64_t> gaps;
        int loops;
    };
    // Three frames with delays 0, 5 and 2000 and a loop count of 2 give six paints and five gaps
    // with goLoop, but three paints and two gaps without it. Speed 200 halves every expected gap.
    const Case cases[] = {
        {100, goAnimate | goLoop, {120, 60, 12000, 120, 60}, 2}, // loop count 2: two plays
        {200, goAnimate | goLoop, {60, 30, 6000, 60, 30}, 2},
        {100, goAnimate, {120, 60}, 1}, // no loop option: one play
    };
    for (const Case& c : cases) {
        ManualClock clock;
        TGIFImage gif;
        MakeAnimation(gif, {0, 5, 2000}, 2);
        gif.SetAnimationSpeed(c.speed);
        std::vector<std::int64_t> times;
        int loopNotes = 0;
        // Each paint records the manual clock, so the gaps are the frame delays as the painter
        // applied them.
        gif.OnPaint = [&](TGIFImage&) { times.push_back(clock->NowMs()); };
        gif.OnLoop = [&](TGIFImage&) { ++loopNotes; };
        auto painter = gif.Paint(Canvas(4, 4), TRect{0, 0, 4, 4}, c.options);
        ASSERT_TRUE(painter);
        // Without goAsync the whole animation is expected to have played inside Paint, so the
        // painter already reports itself finished.
        EXPECT_TRUE(painter->Finished());
        painter->Finish();
        EXPECT_EQ(Gaps(times), c.gaps) << "speed " << c.speed;
        EXPECT_EQ(loopNotes, c.loops);
        EXPECT_EQ(painter->ActiveImage(), -1);
    }
}

TEST(GifPainter, NoPainterForEmptyImageOrRect) {
    TGIFImage empty;
    EXPECT_EQ(empty.Paint(Canvas(4, 4), TRect{0, 0, 4, 4}, goAnimate), nullptr);
    TGIFImage gif;
    MakeAnimation(gif, {1, 1});
    // Left and right are both 2, so the rectangle has zero width and no painter is expected.
    EXPECT_EQ(gif.Paint(Canvas(4, 4), TRect{2, 2, 2, 9}, goAnimate), nullptr);
}

TEST(GifPainter, KeptExceptionIsRaisedByFinish) {
    ManualClock clock;
    TGIFImage gif;
    MakeAnimation(gif, {1, 1, 1});
    int paints = 0;
    gif.OnPaint = [&](TGIFImage&) {
        // Under goAsync this throw happens away from the test thread. It is expected to be kept
        // and raised again by Finish, with no third paint and the painter dropped from the image's
        // list.
        if (++paints == 2) throw GIFException("boom");
    };
    auto painter = gif.Paint(Canvas(4, 4), TRect{0, 0, 4, 4}, goAnimate | goAsync);
    ASSERT_TRUE(painter);
    try {
        painter->Finish();
        ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "boom");
    }
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(gif.Painters().empty());
}

// Disposal 0-3 and transparency against ImageMagick's coalesced frames on the same background.
TEST(GifPainter, DisposalMatchesImageMagickCoalesce) {
    ManualClock clock;
    const fs::path d = qvtest::TestDir();
    auto p = [&](const char* n) { return (d / n).string(); };
    auto run = [](const std::vector<std::string>& argv) {
        const auto r = qvtest::Run(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    // Three sources: a 20x15 red frame with a blue box, an 8x6 lime patch with one black point,
    // and a green circle whose white surround is made transparent.
    run({"/usr/bin/convert", "-size", "20x15", "xc:red", "-fill", "blue", "-draw", "rectangle 3,3 10,8", p("f1.gif")});
    run({"/usr/bin/convert", "-size", "8x6", "xc:lime", "-fill", "black", "-draw", "point 2,2", p("f2.gif")});
    run({"/usr/bin/convert", "-size", "20x15", "xc:white", "-fill", "green", "-draw", "circle 10,7 14,7",
         "-transparent", "white", p("f4.gif")});
    // gifsicle joins them into six frames whose disposals run through none, previous, background
    // and asis at several offsets, with and without transparency.
    run({"/usr/bin/gifsicle", "--no-warnings", "--disposal=none", p("f1.gif"), "--disposal=previous", p("f4.gif"),
         "--disposal=background", "--position", "4,5", p("f2.gif"), "--disposal=none", "--position", "0,0", p("f4.gif"),
         "--disposal=previous", "--position", "10,8", p("f2.gif"), "--disposal=asis", "--position", "1,1", p("f2.gif"),
         "-o", p("anim.gif")});
    // ImageMagick coalesces each frame onto the full screen and flattens transparency onto
    // rgb(1,2,3), writing frame-0.ppm onward.
    run({"/usr/bin/convert", p("anim.gif"), "-coalesce", "-background", "rgb(1,2,3)", "-alpha", "remove", "-alpha",
         "off", "+adjoin", p("frame-%d.ppm")});

    TGIFImage gif;
    gif.LoadFromFile(d / "anim.gif");
    // Giving the image and the canvas the same rgb(1,2,3) background lets background disposal and
    // transparent areas match ImageMagick's flattening.
    gif.SetBackgroundColor(RGB(1, 2, 3));
    const int w = gif.GetWidth(), h = gif.GetHeight();
    auto canvas = Canvas(w, h, RGB(1, 2, 3));
    std::vector<std::vector<std::uint8_t>> shots;
    // Copies the canvas row by row as packed RGB bytes, so it compares byte for byte with
    // ParsePnm's rgb.
    auto shoot = [&](TGIFImage&) {
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TGIFColor c = canvas->PixelColor(x, y);
                rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
            }
        shots.push_back(rgb);
    };
    gif.OnPaint = shoot; // before each frame: the previous one is on the canvas
    gif.OnEndPaint = shoot;
    auto painter = gif.Paint(canvas, TRect{0, 0, w, h}, goAnimate | goTransparent);
    ASSERT_TRUE(painter);
    painter->Finish();
    // There is one shot before each frame plus one at the end: shots[0] is the bare background and
    // shots[i + 1] is the canvas after frame i.
    ASSERT_EQ(shots.size(), gif.Images().size() + 1);
    for (std::size_t i = 0; i + 1 < shots.size(); ++i) {
        const auto want = qvtest::ParsePnm(qvtest::ReadFileBytes(d / ("frame-" + std::to_string(i) + ".ppm"))).rgb;
        EXPECT_TRUE(shots[i + 1] == want) << "frame " << i;
        // On a mismatch this frame is written out as ours-i.ppm next to the reference for
        // inspection.
        if (shots[i + 1] != want) {
            std::vector<std::uint8_t> ppm;
            const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
            ppm.assign(head.begin(), head.end());
            ppm.insert(ppm.end(), shots[i + 1].begin(), shots[i + 1].end());
            qvtest::WriteFileBytes(d / ("ours-" + std::to_string(i) + ".ppm"), ppm);
        }
    }
}

TEST(GifPainter, AsynchronousDrawUsesBufferAndFinishes) {
    ManualClock clock;
    TGIFImage gif;
    MakeAnimation(gif, {2, 2, 2});
    gif.SetDrawOptions(goAsync | goTransparent | goAnimate);
    auto canvas = Canvas(8, 8);
    gif.Draw(canvas, TRect{0, 0, 8, 8}); // returns once the first frame is there
    // The canvas starts white and frame 0's colour is (0, 0, 0), so black at (3, 3) shows the
    // first frame arrived.
    EXPECT_EQ(canvas->PixelColor(3, 3), (TGIFColor{0, 0, 0}));
    auto painters = gif.Painters();
    // Finishing the painter runs the animation to its end, so the second Draw shows the last
    // frame's colour, 40 * 2 = 80.
    if (!painters.empty()) painters.front()->Finish();
    gif.Draw(canvas, TRect{0, 0, 8, 8}); // the buffer now holds the last frame
    EXPECT_EQ(canvas->PixelColor(7, 7), (TGIFColor{80, 0, 0}));
    // A one-frame image is drawn at once, tiled over the whole rectangle.
    TGIFImage still;
    MakeAnimation(still, {0});
    still.SetDrawOptions(goTile | goTransparent);
    auto big = Canvas(10, 9);
    // The only palette entry is changed before drawing, so (9, 9, 9) is expected instead of black.
    // (9, 8) lies in the partial third tile both across and down.
    still.Images()[0]->ColorMap().SetColor(0, {9, 9, 9});
    still.Draw(big, TRect{0, 0, 10, 9});
    EXPECT_EQ(big->PixelColor(9, 8), (TGIFColor{9, 9, 9}));
}

// A painter waiting for the render pool stops at once when asked, even with a long pool wait.
TEST(GifPainter, StopEndsRenderPoolWait) {
    const auto savedWait = TRenderer::RenderWaitMs;
    // A ten-minute pool wait would far outlast the 60-second bound below, so ending in time shows
    // that StopDraw cut the wait short. No ManualClock is installed, so real time is measured.
    TRenderer::RenderWaitMs = 10 * 60 * 1000;
    {
        TGIFImage gif;
        MakeAnimation(gif, {1, 1, 1, 1});
        auto painter = gif.Paint(Canvas(4, 4), TRect{0, 0, 4, 4}, goAnimate | goAsync | goLoop | goLoopContinously);
        ASSERT_TRUE(painter);
        ASSERT_TRUE(painter->Event());
        // The main thread does not serve calls here, so the pool cannot finish the frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto start = std::chrono::steady_clock::now();
        gif.StopDraw();
        EXPECT_TRUE(painter->Finished());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    TRenderer::RenderWaitMs = savedWait;
}

// Workers have frames made ahead; an idle worker ends after its time-out.
TEST(GifPainter, RenderPoolServesPaintersAndIdleWorkersExit) {
    ManualClock clock;
    const auto savedIdle = TRenderer::IdleTimeoutMs;
    // The loop below pumps the main-thread queue until the worker count falls to zero, giving up
    // after 60 real seconds.
    TRenderer::IdleTimeoutMs = 30000;
    TGIFImage gif;
    MakeAnimation(gif, {1, 1, 1});
    int paints = 0;
    gif.OnPaint = [&](TGIFImage&) { ++paints; };
    auto painter = gif.Paint(Canvas(4, 4), TRect{0, 0, 4, 4}, goAnimate | goAsync);
    ASSERT_TRUE(painter);
    painter->Finish();
    EXPECT_EQ(paints, 3);
    // Every frame holding a bitmap shows that the pool rendered each one.
    for (const auto& f : gif.Images()) EXPECT_TRUE(f->HasBitmap());
    auto& queue = TGIFMainThreadQueue::Instance();
    const auto start = std::chrono::steady_clock::now();
    while (TRenderer::Instance().WorkerCount() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        queue.Pump(10);
    EXPECT_EQ(TRenderer::Instance().WorkerCount(), 0);
    TRenderer::IdleTimeoutMs = savedIdle;
}

} // namespace
