#pragma once
// The worker that builds the display control's display copy: an optional scale into a 24-bit
// intermediate, an optional optimised palette, then the conversion to the screen's format.
// It reports to the control only by posted messages that carry the build's generation.
#include "image/PGraphic.h"
#include "platform/Thread.h"

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// What one build works on. Intermediate null means the source itself.
struct TPaintBuild {
    TPixelGraphic* Source = nullptr; // read only, owned by the control
    std::unique_ptr<TPixelGraphic> Intermediate;
    std::unique_ptr<TPixelGraphic> Result;
    bool OptimizePalette = false;
};

class TCreatePaintPGThread : public platform::Thread {
public:
    static constexpr int kMsgDone = 0x400;     // payload: the finished copy
    static constexpr int kMsgProgress = 0x401; // wParam: step; payload: percent

    using TDoneCallback = std::function<void(std::unique_ptr<TPixelGraphic> Result)>;
    using TProgressCallback = std::function<void(int Step, int Percent)>;

    // The idle thread object: running it does nothing, stopping it is always valid.
    TCreatePaintPGThread();
    // A build that posts to target (post) or calls the callbacks on the calling thread.
    TCreatePaintPGThread(TPaintBuild build, bool post, QObject* target, std::uint64_t generation);
    ~TCreatePaintPGThread() override;

    TDoneCallback OnDone;
    TProgressCallback OnProgress;

    // The build itself; Execute runs it on the worker, a synchronous build calls it directly.
    void RunBody();
    // Progress of the running step; posts only when the percent changed within a new 50 ms
    // bucket. Answers whether to abort.
    bool ReportProgress(int position, int maximum);
    int Step() const { return step_; }
    std::uint64_t Generation() const { return generation_; }

protected:
    void Execute() override;

private:
    void MapThroughPalette(TPixelGraphic& intermediate);

    bool doNothing_ = true;
    QObject* target_ = nullptr;
    TPaintBuild build_;
    bool post_ = false;
    std::uint64_t generation_ = 0;
    int step_ = 1;
    int lastPercent_ = 0;
    std::uint64_t lastTick_ = 0;
};
