/*
 * Runs one display-copy build, either on the worker thread or called directly by a synchronous
 * caller, through up to three stages: copy the source into the intermediate, run ReduceColors on
 * the result and intermediate, then fill the result from the intermediate. Each stage that runs
 * bumps step_. Stage code reports through ReportProgress, which throttles reports and answers
 * Terminated(), so a stop request halts the graphics' work and skips later stages. A finished
 * result is posted with the generation or handed to OnDone; a stopped build drops it.
 */
#include "imageui/PaintThread.h"

#include "image/ops/ReduceColors.h"
#include "platform/Clock.h"
#include "platform/qt/PostMessage.h"

#include <array>

TCreatePaintPGThread::TCreatePaintPGThread() = default;

TCreatePaintPGThread::TCreatePaintPGThread(TPaintBuild build, bool post, QObject* target, std::uint64_t generation)
    : doNothing_(!post), target_(target), build_(std::move(build)), post_(post), generation_(generation) {
    // The graphics' progress hook is routed to ReportProgress, whose answer becomes their abort
    // flag, so a stop request reaches work inside CopyRect and the other graphic calls.
    auto report = [this](TPixelGraphic*, int step, int max, bool& abort) { abort = ReportProgress(step, max); };
    if (build_.Result) build_.Result->OnProgress = report;
    if (build_.Intermediate) build_.Intermediate->OnProgress = report;
}

// The owner stops the build before it frees the thread; stopping here too keeps a forgotten
// build from outliving the members it reads.
TCreatePaintPGThread::~TCreatePaintPGThread() {
    // Terminate comes first so the build sees Terminated() at its next check and WaitFor does not
    // have to sit through a whole build.
    Terminate();
    WaitFor();
}

void TCreatePaintPGThread::Execute() {
    // The idle object and a synchronous build (post false) do nothing here; a synchronous caller
    // runs RunBody on its own thread.
    if (!doNothing_) RunBody();
}

bool TCreatePaintPGThread::ReportProgress(int position, int maximum) {
    // For example, position 50 of 200 gives 50 * 100 / 200 = 25; a maximum of 0 counts as
    // finished, 100.
    const int percent = maximum == 0 ? 100 : static_cast<int>(std::int64_t(position) * 100 / maximum);
    const std::uint64_t now = platform::GetTickCount();
    // Both must change: with lastTick_ 1020 (bucket 20), a new percent at 1049 is still bucket 20
    // and is dropped; at 1050 (bucket 21) it is reported and becomes the new last value.
    if (percent != lastPercent_ && now / 50 != lastTick_ / 50) {
        lastPercent_ = percent;
        lastTick_ = now;
        if (post_)
            platform::PostMessage(target_, kMsgProgress, step_, std::make_unique<platform::ValuePayload<int>>(percent),
                                  generation_);
        else if (OnProgress)
            OnProgress(step_, percent);
    }
    // Answered even when nothing was reported, so a throttled call still carries a stop request
    // back.
    return Terminated();
}

void TCreatePaintPGThread::RunBody() {
    lastPercent_ = 0;
    lastTick_ = platform::GetTickCount();
    step_ = 1;
    TPixelGraphic* source = build_.Source;
    if (build_.Result && source) {
        TPixelGraphic* intermediate = source;
        // Without an intermediate the source itself is read by the later stages.
        if (!Terminated() && build_.Intermediate) {
            build_.Intermediate->CopyRect(source);
            intermediate = build_.Intermediate.get();
            ++step_;
        }
        if (!Terminated() && build_.OptimizePalette) {
            ReduceColors(build_.Result.get(), intermediate, 252, true);
            ++step_;
        }
        if (!Terminated()) {
            // The palette shortcut needs an 8-bit intermediate of exactly the result's size; any
            // other case fills the result with CopyRect.
            if (build_.OptimizePalette && intermediate->GetPixelFormat() == pf8Bit &&
                intermediate->GetWidth() == build_.Result->GetWidth() &&
                intermediate->GetHeight() == build_.Result->GetHeight())
                MapThroughPalette(*intermediate);
            else
                build_.Result->CopyRect(intermediate);
            ++step_;
        }
        if (Terminated()) {
            // A stopped build frees its partial result instead of delivering it.
            build_.Result.reset();
        } else if (post_) {
            using Payload = platform::ValuePayload<std::unique_ptr<TPixelGraphic>>;
            platform::PostMessage(target_, kMsgDone, 0, std::make_unique<Payload>(std::move(build_.Result)),
                                  generation_);
        } else if (OnDone) {
            OnDone(std::move(build_.Result));
        }
    }
    // The intermediate is freed in every case; the source is never owned here.
    build_.Intermediate.reset();
}

// Equal-size 8-bit images: one nearest-colour look-up per palette entry instead of per pixel.
void TCreatePaintPGThread::MapThroughPalette(TPixelGraphic& intermediate) {
    TPixelGraphic& result = *build_.Result;
    std::array<std::uint8_t, 256> table{};
    // The cache is switched off for the 256 look-ups and its setting put back afterwards, leaving
    // the result as it was.
    const bool cache = result.UseColorCache();
    result.SetUseColorCache(false);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(result.NearestColorIndex(intermediate.ColorTableEntry(i)));
    result.SetUseColorCache(cache);
    const int w = result.GetWidth(), h = result.GetHeight();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = intermediate.GetScanLine(y);
        std::uint8_t* dst = result.GetScanLine(y);
        for (int x = 0; x < w; ++x) dst[x] = table[src[x]];
        // Progress runs per row against h - 1; with h = 1 the maximum is 0, which ReportProgress
        // treats as 100 percent. A stop leaves later rows unmapped, and RunBody then drops the
        // result.
        if (ReportProgress(y, h - 1)) break;
    }
}
