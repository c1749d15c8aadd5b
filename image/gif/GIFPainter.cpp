/*
 * Plays one animation run: Start runs Execute inline or on a detached thread, Execute prepares the
 * work bitmaps and repeats RunPasses while a restart is asked for, and each frame passes through
 * PrepareFrame, WaitForFrame, ScanExtensions and DrawActiveFrame. Set-up, bitmap making and
 * drawing go through OnMain, so an asynchronous painter blocks on the main thread for each. Timing
 * state and the previous frame's disposal carry from one frame to the next.
 */
#include "image/gif/GIFPainter.h"

#include "image/gif/GIFClock.h"
#include "image/gif/GIFDraw.h"
#include "image/gif/GIFMainQueue.h"
#include "image/gif/GIFRenderer.h"

#include <algorithm>
#include <limits>
#include <utility>

TGIFPainter::TGIFPainter(TGIFImage& Image, const TGIFCanvas& Canvas, const TRect& Rect, std::uint32_t Options)
    : image_(Image), weakCanvas_(Canvas), rect_(Rect), options_(Options), speed_(Image.AnimationSpeed()),
      onStart_(Image.OnStartPaint), onLoop_(Image.OnLoop), onPaint_(Image.OnPaint), onEnd_(Image.OnEndPaint) {
    // Without goValidateCanvas a strong reference keeps the canvas alive; with it, a destroyed
    // canvas leaves Target empty and the run ends.
    if (!(Options & goValidateCanvas)) canvas_ = Canvas;
    if (Image.Images().size() <= 1) options_ &= ~goAsync;
    // Stop cancels this event to end a wait, and PrepareFrame hands frames to the render pool only
    // when it exists.
    if ((options_ & goAsync) && (options_ & goAnimate) && speed_ >= 0) event_ = std::make_unique<TGIFEvent>();
}

TGIFPainter::~TGIFPainter() {
    if (thread_.joinable()) thread_.detach();
}

bool TGIFPainter::SameTarget(const TGIFCanvas& Canvas, const TRect& Rect) const {
    return weakCanvas_.lock() == Canvas && rect_ == Rect;
}

TGIFCanvas TGIFPainter::Target() const { return canvas_ ? canvas_ : weakCanvas_.lock(); }

void TGIFPainter::Start() {
    if (!Async()) {
        Execute();
        image_.PainterDone(this);
        finished_ = true;
        return;
    }
    // The thread's shared_ptr keeps the painter alive until the thread ends, so the painter must
    // already be owned by a shared_ptr.
    auto self = shared_from_this();
    thread_ = std::thread([self] {
        self->Execute();
        self->image_.PainterDone(self.get());
        self->finished_ = true;
        TGIFMainThreadQueue::Instance().Wake();
    });
    thread_.detach();
}

void TGIFPainter::Stop() {
    terminated_ = true;
    if (event_) event_->Cancel();
}

void TGIFPainter::Finish() {
    auto& queue = TGIFMainThreadQueue::Instance();
    while (!finished_) queue.Pump(10);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void TGIFPainter::OnMain(const std::function<void()>& Call) { TGIFMainThreadQueue::Instance().Run(Call); }

void TGIFPainter::Notify(const TGIFImage::TNotifyEvent& Event) {
    if (Event) OnMain([&] { Event(image_); });
}

void TGIFPainter::Execute() {
    try {
        OnMain([this] { SetUp(); });
        // Restart during a run asks for one more run; Stop or a caught exception prevents it.
        do {
            restart_ = false;
            RunPasses();
        } while (restart_ && !Terminated());
    } catch (...) {
        error_ = std::current_exception();
        terminated_ = true;
    }
    active_ = -1;
}

// Which disposal methods occur decides which work bitmaps the painter needs.
void TGIFPainter::SetUp() {
    backgroundColor_ = image_.PaintBackgroundColor();
    std::set<int> methods;
    for (const auto& f : image_.Images())
        methods.insert(f->GraphicControlExtension() ? f->GraphicControlExtension()->Disposal() : 0);
    if (options_ & goClearOnLoop) methods.insert(2);
    const TGIFCanvas target = Target();
    if (!target) return;
    auto copyTarget = [&] {
        auto b = std::make_unique<TGIFBitmap>(rect_.Width(), rect_.Height(), TGIFPixelFormat::pf24bit);
        FillCanvasRect(*b, TRect{0, 0, rect_.Width(), rect_.Height()}, backgroundColor_);
        CopyCanvasRect(*b, TRect{0, 0, rect_.Width(), rect_.Height()}, *target, rect_.Left, rect_.Top);
        return b;
    };
    // savedTarget_ keeps the original target for RestoreAreas under transparent frames;
    // background_ holds the composed picture and previous_ is scratch space for disposal 3.
    if (methods.count(2) && (options_ & goTransparent)) savedTarget_ = copyTarget();
    if (methods.count(2) || methods.count(3)) {
        background_ = copyTarget();
        previous_ = std::make_unique<TGIFBitmap>(rect_.Width(), rect_.Height(), TGIFPixelFormat::pf24bit);
        FillCanvasRect(*previous_, TRect{0, 0, rect_.Width(), rect_.Height()}, backgroundColor_);
    }
}

void TGIFPainter::RunPasses() {
    Notify(onStart_);
    const int count = static_cast<int>(image_.Images().size());
    // loops starts at 1, so without a loop extension the frames play once.
    int loops = 1, restartFrame = 0;
    bool endless = false, first = true;
    // Reset per run, not per pass, so the loop count is read once; re-reading it on each pass
    // would restore the count and never end.
    loopSeen_ = false;
    lastStart_ = GIFClock()->NowMs();
    owed_ = 0;
    previousDelay_ = 0;
    active_ = 0;
    for (;;) {
        bool drawn = false;
        for (; active_ < count && !Terminated(); ++active_) {
            TGIFSubImage& frame = *image_.Images()[active_];
            if (frame.Empty()) continue;
            PrepareFrame();
            WaitForFrame(first);
            first = false;
            if (Terminated()) break;
            Notify(onPaint_);
            ScanExtensions(frame, loops, endless, restartFrame);
            OnMain([&] { DrawActiveFrame(frame); });
            frameDrawn_ = true;
            drawn = true;
            if (!(options_ & goAnimate)) {
                active_ = count;
                break;
            }
            const auto* gce = frame.GraphicControlExtension();
            int delay = gce ? gce->Delay() : 0;
            // Delays count 12 ms units: 0 becomes 10 (120 ms), values below 3 become 3 (36 ms),
            // and synchronous painters cap at 1000 (12 s).
            if (delay == 0)
                delay = DefaultDelay;
            else
                delay = std::max(delay, int(MinDelay));
            if (!Async()) delay = std::min(delay, int(MaxDelay));
            previousDelay_ = delay;
        }
        if (drawn && !Terminated()) Notify(onLoop_);
        // A loop count of 3 gives three passes (3 to 2 to 1 to 0); a count of 0 never decreases,
        // so playing on needs Endless or goLoopContinously.
        if (loops > 0) --loops;
        const bool again = loops != 0 || endless || (options_ & goLoopContinously);
        if (Terminated() || !again || !(options_ & goAnimate) || !(options_ & goLoop)) break;
        active_ = restartFrame;
    }
    active_ = -1;
    Notify(onEnd_);
}

// The frame's bitmap is made before its turn: by the render pool for asynchronous
// animations, otherwise on the main thread right here.
void TGIFPainter::PrepareFrame() {
    // The scan checks whether any frame from the active one onward still lacks a bitmap; if none
    // does or the pool accepts the job, nothing is made here, otherwise the active frame is made
    // on the main thread.
    if (event_) {
        bool needed = false;
        OnMain([&] {
            const auto& images = image_.Images();
            for (std::size_t i = std::size_t(std::max(0, active_.load())); i < images.size() && !needed; ++i)
                needed = !images[i]->Empty() && !images[i]->HasBitmap();
        });
        if (!needed || TRenderer::Instance().Render(shared_from_this())) return;
    }
    TGIFSubImage& frame = *image_.Images()[active_];
    OnMain([&] { frame.Bitmap(); });
}

void TGIFPainter::WaitForFrame(bool First) {
    if (First && Async()) return;
    const auto clock = GIFClock();
    std::int64_t wait;
    // Below speed 1 an asynchronous painter waits on its event without limit, until the pool
    // signals or Stop cancels it; a synchronous one waits 12000 ms.
    if (speed_ < 1) {
        if (Async()) {
            event_->WaitFor(-1);
            lastStart_ = clock->NowMs();
            return;
        }
        wait = std::int64_t(MaxDelay) * DelayUnitMs;
    } else {
        // The rest of the previous delay, scaled by 100/speed: delay 10 (120 ms), lastStart_ 1000,
        // owed_ 0 and now 1030 give 90 ms at speed 100 and 45 ms at speed 200.
        const long double w = ((long double)previousDelay_ * DelayUnitMs + lastStart_ + owed_ - clock->NowMs()) *
                              100.0L / speed_;
        wait = w > (long double)std::numeric_limits<std::int32_t>::max() ? std::int64_t(MaxDelay) * DelayUnitMs
                                                                        : static_cast<std::int64_t>(w);
    }
    const std::int64_t before = clock->NowMs();
    if (wait > 0) {
        if (Async())
            event_->WaitFor(wait);
        else
            SleepPumping(wait);
    }
    const std::int64_t now = clock->NowMs();
    // The gap between planned and actual wait carries over: planning 90 ms and sleeping 95 leaves
    // -5, shortening the next wait by 5 ms.
    owed_ = wait - (now - before);
    lastStart_ = now;
}

// Sleeps in steps of at most 100 ms, serving messages between them.
void TGIFPainter::SleepPumping(std::int64_t Ms) {
    auto& queue = TGIFMainThreadQueue::Instance();
    while (Ms > 0 && !Terminated()) {
        const std::int64_t step = std::min<std::int64_t>(Ms, 100);
        GIFClock()->SleepMs(step);
        Ms -= step;
        // A zero timeout runs queued calls without blocking, so painter threads waiting on OnMain
        // keep moving during this sleep.
        queue.Pump();
        if (GIFProcessMessages && !GIFProcessMessages()) terminated_ = true;
    }
}

void TGIFPainter::ScanExtensions(TGIFSubImage& Frame, int& Loops, bool& Endless, int& RestartFrame) {
    disposal_ = 0;
    for (const auto& e : Frame.Extensions()) {
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(e.get()); loop && !loopSeen_) {
            loopSeen_ = true;
            Loops = loop->Loops();
            // A synchronous painter never sets Endless, so a count of 0 plays once unless
            // goLoopContinously is set.
            Endless = Async() && (Loops == 0 || (options_ & goLoopContinously));
            RestartFrame = active_;
        } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(e.get())) {
            disposal_ = gce->Disposal();
        }
    }
}

TRect TGIFPainter::FrameRect(const TGIFSubImage& Frame, const TRect& Rect) const {
    // Sizes clamp at 1 against division by zero and the 64-bit products avoid overflow; screen 100
    // wide, frame Left 25 and Rect 10..210 give a left edge of 10 + 25*200/100 = 60.
    const int sw = std::max(1, image_.GetWidth()), sh = std::max(1, image_.GetHeight());
    const std::int64_t w = Rect.Width(), h = Rect.Height();
    return TRect{Rect.Left + int(Frame.Left() * w / sw), Rect.Top + int(Frame.Top() * h / sh),
                 Rect.Left + int(Frame.Right() * w / sw), Rect.Top + int(Frame.Bottom() * h / sh)};
}

void TGIFPainter::DrawFrameInto(TGIFBitmap& Target, const TRect& Rect, TGIFSubImage& Frame) {
    const bool tile = options_ & goTile;
    DrawGIFFrame(Target, Frame, tile ? Rect : FrameRect(Frame, Rect), options_ & goTransparent, tile,
                 image_.GetWidth(), image_.GetHeight());
}

// Puts the background back in the frame's area (every tile's when tiling), or everywhere
// when Frame is nullptr: the saved target with the transparent option, else the colour.
void TGIFPainter::RestoreAreas(TGIFBitmap& Target, const TRect& Rect, const TGIFSubImage* Frame) {
    auto restore = [&](const TRect& area) {
        if (savedTarget_ && (options_ & goTransparent))
            CopyCanvasRect(Target, area, *savedTarget_, area.Left - Rect.Left, area.Top - Rect.Top);
        else
            FillCanvasRect(Target, area, backgroundColor_);
    };
    if (!Frame) {
        restore(Rect);
        return;
    }
    if (!(options_ & goTile)) {
        restore(FrameRect(*Frame, Rect));
        return;
    }
    const int sw = image_.GetWidth(), sh = image_.GetHeight();
    if (sw <= 0 || sh <= 0) return;
    // Screen 100 wide, Rect 0..250 and frame x 10..60 give tiles at 0, 100 and 200, the last area
    // clipped to 210..250.
    for (int y = Rect.Top; y < Rect.Bottom; y += sh)
        for (int x = Rect.Left; x < Rect.Right; x += sw)
            restore(TRect{std::max(x + Frame->Left(), Rect.Left), std::max(y + Frame->Top(), Rect.Top),
                          std::min(x + Frame->Right(), Rect.Right), std::min(y + Frame->Bottom(), Rect.Bottom)});
}

void TGIFPainter::DrawActiveFrame(TGIFSubImage& Frame) {
    const TGIFCanvas target = Target();
    if (!target) {
        terminated_ = true;
        return;
    }
    // Without background_ frames go straight onto the target and nothing is restored.
    if (!background_) {
        DrawFrameInto(*target, rect_, Frame);
        previousDisposal_ = disposal_;
        return;
    }
    const TRect local{0, 0, rect_.Width(), rect_.Height()};
    if ((options_ & goClearOnLoop) && active_ == 0) RestoreAreas(*background_, local, nullptr);
    switch (disposal_) {
    case 0:
    case 1:
    case 2:
        // The frame is composed over what earlier frames left and the whole picture is copied out;
        // disposal 2 then erases its area so the next frame starts from the background.
        DrawFrameInto(*background_, local, Frame);
        CopyCanvasRect(*target, rect_, *background_, 0, 0);
        if (disposal_ == 2) RestoreAreas(*background_, local, &Frame);
        break;
    case 3:
        // Disposal 3 leaves background_ untouched, so the next frame's copy removes this one;
        // after any disposal above 1 it draws over a copy of background_ in previous_.
        if (previousDisposal_ <= 1) {
            DrawFrameInto(*target, rect_, Frame);
        } else {
            CopyCanvasRect(*previous_, local, *background_, 0, 0);
            DrawFrameInto(*previous_, local, Frame);
            CopyCanvasRect(*target, rect_, *previous_, 0, 0);
        }
        break;
    default:
        break;
    }
    previousDisposal_ = disposal_;
}
