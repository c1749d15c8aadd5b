#pragma once
// Plays a GIF's frames on an off-screen canvas: disposal, loops, delays in 12 ms units and
// the animation speed. Asynchronous painters run on a thread of their own and do everything
// that touches bitmaps through the main-thread queue; synchronous ones run inside Start.
#include "image/gif/GIFEvent.h"
#include "image/gif/GIFImage.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class TGIFPainter : public std::enable_shared_from_this<TGIFPainter> {
public:
    static constexpr int DelayUnitMs = 12;
    static constexpr int DefaultDelay = 10;
    static constexpr int MinDelay = 3;
    static constexpr int MaxDelay = 1000; // synchronous painters only

    TGIFPainter(TGIFImage& Image, const TGIFCanvas& Canvas, const TRect& Rect, std::uint32_t Options);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // Asynchronous: starts the thread. Synchronous: runs the whole animation here.
    void Start();
    // Asks the painter to stop; ends any wait it is in.
    void Stop();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }
    // Waits for the end (serving main-thread calls meanwhile) and raises the exception the
    // run kept, if any.
    void Finish();

    TGIFImage& Image() const { return image_; }
    const TRect& Rect() const { return rect_; }
    std::uint32_t DrawOptions() const { return options_; }
    bool Async() const { return options_ & goAsync; }
    bool SameTarget(const TGIFCanvas& Canvas, const TRect& Rect) const;
    // The frame being shown; -1 when idle.
    int ActiveImage() const { return active_.load(); }
    bool FrameDrawn() const { return frameDrawn_.load(); }
    // Set by the render pool when a frame is ready; only asynchronous animations have one.
    TGIFEvent* Event() const { return event_.get(); }
    // Requests another run after this one ends.
    void Restart() { restart_ = true; }

private:
    void Execute();
    void RunPasses();
    void SetUp();
    void PrepareFrame();
    void WaitForFrame(bool First);
    void SleepPumping(std::int64_t Ms);
    void ScanExtensions(TGIFSubImage& Frame, int& Loops, bool& Endless, int& RestartFrame);
    void DrawActiveFrame(TGIFSubImage& Frame);
    void DrawFrameInto(TGIFBitmap& Target, const TRect& Rect, TGIFSubImage& Frame);
    void RestoreAreas(TGIFBitmap& Target, const TRect& Rect, const TGIFSubImage* Frame);
    TRect FrameRect(const TGIFSubImage& Frame, const TRect& Rect) const;
    TGIFCanvas Target() const;
    void Notify(const TGIFImage::TNotifyEvent& Event);
    void OnMain(const std::function<void()>& Call);

    TGIFImage& image_;
    TGIFCanvas canvas_;                 // kept unless the painter validates its target
    std::weak_ptr<TGIFBitmap> weakCanvas_;
    TRect rect_;
    std::uint32_t options_;
    int speed_;
    std::atomic<int> active_{-1};
    int previousDisposal_ = 0, disposal_ = 0;
    std::unique_ptr<TGIFBitmap> background_, previous_, savedTarget_;
    TColor backgroundColor_ = clBlack;
    std::unique_ptr<TGIFEvent> event_;
    TGIFImage::TNotifyEvent onStart_, onLoop_, onPaint_, onEnd_;
    std::atomic<bool> restart_{false};
    std::atomic<bool> frameDrawn_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr error_;
    std::int64_t lastStart_ = 0, owed_ = 0;
    int previousDelay_ = 0;
    bool loopSeen_ = false;
    std::thread thread_;
};
