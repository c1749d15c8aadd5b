// The open dialog's preview worker: the scaled copy, the conversions for palette screens, the
// throttled progress, and the rule that only the current request's result is handed over.
#include "imageui/PGOpenDialog.h"

#include "platform/Clock.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes a 24-bit test image whose red, green and blue come from x mod 256, y mod 256 and (x + y)
// mod 256, so each pixel's colour follows from its position, and returns the path so a test can
// reuse the file.
fs::path MakeBmp(const std::string& name, int width, int height) {
    const fs::path file = qvtest::TestDir() / name;
    TPixelGraphic g;
    g.SetFormat(width, height, pf24Bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) g.SetPixel(x, y, ColorValue(RGB(x % 256, y % 256, (x + y) % 256)));
    g.SaveToFile(file);
    return file;
}

// Sets only the file name, bounds and screen depth; Palette24 and Generation keep their defaults
// unless a test sets them on the returned copy.
TCreateOpenSaveDialogPaintPGThread::TRequest Request(const fs::path& file, int maxW, int maxH, int bits = 24) {
    TCreateOpenSaveDialogPaintPGThread::TRequest r;
    r.FileName = file.string();
    r.MaxWidth = maxW;
    r.MaxHeight = maxH;
    r.ScreenBits = bits;
    return r;
}

// Calls MakePreview directly, without a thread: progress is ignored and the terminate check always
// answers false; step starts at 1 and is passed in by reference, so its final value is the number
// of steps the preview took.
std::unique_ptr<TPixelGraphic> Preview(const TCreateOpenSaveDialogPaintPGThread::TRequest& r, int* steps = nullptr) {
    int step = 1;
    auto image = TCreateOpenSaveDialogPaintPGThread::MakePreview(
        r, [](TPixelGraphic*, int, int, bool&) {}, [] { return false; }, step);
    if (steps) *steps = step;
    return image;
}

TEST(DialogPreviewThread, PreviewSizesAndScreenConversions) {
    int steps = 0;
    // A 1 x 1000 image in a 150 x 140 box: height is cut to 140, the width 1 * 0.14 rounds down to
    // 0 and is raised to 1.
    auto tall = Preview(Request(MakeBmp("tall.bmp", 1, 1000), 150, 140), &steps);
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->GetWidth(), 1);
    EXPECT_EQ(tall->GetHeight(), 140);
    EXPECT_EQ(steps, 2); // loading, then one scaling step

    const fs::path photo = MakeBmp("photo.bmp", 80, 60);
    // An 80 x 60 image already fits 150 x 140, so it is neither scaled nor converted and takes a
    // single step.
    auto same = Preview(Request(photo, 150, 140), &steps);
    EXPECT_EQ(same->GetWidth(), 80);
    EXPECT_EQ(same->GetPixelFormat(), pf24Bit);
    EXPECT_EQ(steps, 1);

    // An 8-bit screen adds a conversion to a 252-entry palette, which counts as a second step.
    auto eight = Preview(Request(photo, 150, 140, 8), &steps);
    EXPECT_EQ(eight->GetPixelFormat(), pf8Bit);
    EXPECT_EQ(eight->GetPaletteCount(), 252);
    EXPECT_EQ(eight->GetPaletteEntry(251), RGB(255, 255, 255)); // the 16 system colours come last
    EXPECT_EQ(steps, 2);

    auto request = Request(photo, 150, 140, 8);
    // A Palette24 set on the request decides which palette the 8-bit conversion uses.
    request.Palette24 = pSpecial216;
    EXPECT_EQ(Preview(request)->GetPaletteIdent(), pSpecial216);

    auto four = Preview(Request(photo, 150, 140, 4));
    EXPECT_EQ(four->GetPixelFormat(), pf4Bit);
    EXPECT_EQ(four->GetPaletteIdent(), pSys16);

    // A file that cannot be loaded yields a null preview.
    EXPECT_EQ(Preview(Request(qvtest::TestDir() / "missing.bmp", 150, 140)), nullptr);
}

// Records what the worker posts.
struct RecordingTarget : platform::MessageTarget {
    // Post is called from the worker thread, so every member is written under this lock; the test
    // reads them only after the worker has finished.
    std::mutex mutex;
    std::vector<std::pair<int, std::intptr_t>> posts;
    std::vector<std::uint64_t> generations;
    std::unique_ptr<platform::MessagePayload> image;
    void Post(int msg, std::intptr_t wParam, std::unique_ptr<platform::MessagePayload> payload,
              std::uint64_t generation) override {
        std::lock_guard lock(mutex);
        posts.emplace_back(msg, wParam);
        generations.push_back(generation);
        // Only the finished message's payload is kept; progress payloads are dropped.
        if (msg == PGDialogMsgPreviewDone) image = std::move(payload);
    }
};

TEST(DialogPreviewThread, PostsTheImageWithItsGenerationAndStepsInProgress) {
    platform::FakeClock clock(0);
    const fs::path big = MakeBmp("big.bmp", 600, 500);
    RecordingTarget target;
    auto request = Request(big, 100, 100);
    // Every post, progress included, must carry this generation, which is what lets the receiver
    // drop results of older requests.
    request.Generation = 7;
    {
        TCreateOpenSaveDialogPaintPGThread thread(&target, request);
        thread.Resume();
        thread.WaitFor();
    }
    ASSERT_FALSE(target.posts.empty());
    EXPECT_EQ(target.posts.back().first, PGDialogMsgPreviewDone);
    for (std::uint64_t g : target.generations) EXPECT_EQ(g, 7u);
    auto* image = dynamic_cast<platform::ValuePayload<std::unique_ptr<TPixelGraphic>>*>(target.image.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Value->GetWidth(), 100);
    // 600 x 500 fitted into 100 x 100: the width is the limit, and the height 500 * 100 / 600 =
    // 83.3 is cut to 83.
    EXPECT_EQ(image->Value->GetHeight(), 83);
    // With the clock standing still, progress goes out only at 16-percent steps: a handful per step.
    int progress = 0;
    for (auto [msg, wParam] : target.posts)
        if (msg == PGDialogMsgProgress) {
            ++progress;
            EXPECT_TRUE(wParam == 16 || wParam == 32) << wParam; // step 1 or 2, sub-step 0
        }
    // A loose upper bound; it fails only if the throttle lets through far more than the 16-percent
    // steps.
    EXPECT_LE(progress, 20);
}

TEST(DialogPreviewThread, ATerminatedWorkerPostsNoImage) {
    const fs::path big = MakeBmp("big.bmp", 1200, 1000);
    RecordingTarget target;
    TCreateOpenSaveDialogPaintPGThread thread(&target, Request(big, 100, 100));
    // Terminated before it starts, the worker may still post progress but must never post a
    // finished image.
    thread.Terminate();
    thread.Resume();
    thread.WaitFor();
    for (auto [msg, wParam] : target.posts) EXPECT_NE(msg, PGDialogMsgPreviewDone);

    // A default-constructed worker has no target and no request; it must still start and finish
    // when resumed and waited for.
    TCreateOpenSaveDialogPaintPGThread idle;
    idle.Resume();
    idle.WaitFor();
}

} // namespace
