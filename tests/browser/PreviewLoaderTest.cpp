// The preview loader: file kinds answered without hanging or messages, the newest request
// winning over older ones, the shown file answered as unchanged, and errors that must reach the user.
#include "browser/PreviewLoader.h"

#include "../common/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Index i of each vector describes the same delivered result, one entry per OnResult call.
struct Collected {
    std::vector<TPreviewResult::TKind> kinds;
    std::vector<QString> paths;
    std::vector<QSize> sizes;
    std::vector<std::exception_ptr> errors;
};

// out is captured by reference and must outlive any result the loader still delivers; a result
// without an image is recorded with an empty QSize.
void Collect(TPreviewLoader& loader, Collected& out) {
    loader.OnResult = [&out](TPreviewResult& r) {
        out.kinds.push_back(r.Kind);
        out.paths.push_back(r.Path);
        out.sizes.push_back(r.Image ? QSize(r.Image->GetWidth(), r.Image->GetHeight()) : QSize());
        out.errors.push_back(r.Error);
    };
}

// Lets the loader's results arrive; false when the newest request is still open after 10 s.
bool Settle(TPreviewLoader& loader) {
    QElapsedTimer t;
    t.start();
    while (loader.Busy() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return !loader.Busy();
}

// Spins with yield and never pumps events; returns the flag's last value, so false means the
// timeout ran out.
bool WaitUntilFlag(const std::atomic<bool>& flag, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!flag && t.elapsed() < timeoutMs) std::this_thread::yield();
    return flag;
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Returns the path it wrote, so one call both makes the file and names it.
fs::path WritePng(const fs::path& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    EXPECT_TRUE(img.save(Q(path), "PNG"));
    return path;
}

// A decoder that blocks on one file until released and counts its calls.
class GateDecoder {
public:
    // blocked_ is compared with the file name alone, not the full path.
    explicit GateDecoder(std::string blocked) : blocked_(std::move(blocked)) {}
    TPreviewLoader::TDecoder Decoder() {
        // Every call is counted and wakes WaitEntered; the blocked file then waits for Release.
        // The blocked file yields a 7x3 image and any other file 9x3, which lets a test tell which
        // decode a result came from.
        return [this](const fs::path& file, const std::function<bool()>& stale) {
            std::unique_lock lock(mutex_);
            ++calls_[file.filename().string()];
            entered_ = true;
            changed_.notify_all();
            // wait gives up mutex_ while blocked, so Release and Calls can still take it from the
            // test thread.
            if (file.filename() == blocked_) changed_.wait(lock, [this] { return released_; });
            (void)stale;
            auto image = std::make_unique<TPixelGraphic>();
            image->SetFormat(file.filename() == blocked_ ? 7 : 9, 3, pf24Bit);
            return image;
        };
    }
    void WaitEntered() {
        std::unique_lock lock(mutex_);
        // entered_ is never reset, so once any decode has started, later calls return at once.
        changed_.wait(lock, [this] { return entered_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    int Calls(const std::string& name) {
        std::lock_guard lock(mutex_);
        // operator[] adds a zero count for a name never decoded, so such a name reads 0.
        return calls_[name];
    }

private:
    std::string blocked_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    std::map<std::string, int> calls_;
};

} // namespace

TEST(PreviewLoader, AnswersEachKindOfFileWithoutHangingOrMessages) {
    const fs::path dir = qvtest::TestDir();
    const fs::path png = WritePng(dir / "red.png", 5, 4);
    fs::create_directory(dir / "folder");
    // A named pipe with an image name: opening it for reading would block until a writer appears,
    // so a prNotAFile answer shows the loader did not open it and hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink(png, dir / "link.png");
    fs::create_symlink(dir / "pipe.png", dir / "linktopipe.png");
    std::ofstream(dir / "empty.png").close();
    {
        const auto bytes = qvtest::ReadFileBytes(png);
        // The first 40 bytes of a valid PNG give a file that starts right but breaks off.
        qvtest::WriteFileBytes(dir / "cut.png", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40));
    }
    // A GIF whose colour table breaks off: the GIF classes raise their own errors.
    qvtest::WriteFileBytes(dir / "cut.gif", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0xFF, 0});
    qvtest::WriteFileBytes(dir / "huge.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                              0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    qvtest::WriteFileBytes(dir / "noimage.jpg", {'h', 'e', 'l', 'l', 'o', '\n'});
    // A header that claims a picture far beyond the size limit.
    qvtest::WriteFileBytes(dir / "huge.pgm", {'P', '5', ' ', '9', '9', '9', '9', '9', '9', ' ', '9', '9', '9', '9',
                                              '9', '9', ' ', '2', '5', '5', '\n', 0});

    struct Row {
        const char* name;
        TPreviewResult::TKind kind;
    } const rows[] = {
        {"red.png", TPreviewResult::prImage},        {"folder", TPreviewResult::prNotAFile},
        {"pipe.png", TPreviewResult::prNotAFile},    {"link.png", TPreviewResult::prImage},
        {"linktopipe.png", TPreviewResult::prNotAFile}, {"missing.png", TPreviewResult::prNotAFile},
        {"empty.png", TPreviewResult::prFailed},     {"cut.png", TPreviewResult::prFailed},
        {"noimage.jpg", TPreviewResult::prFailed},   {"huge.pgm", TPreviewResult::prFailed},
        {"cut.gif", TPreviewResult::prFailed}, {"huge.gif", TPreviewResult::prFailed},
    };
    TPreviewLoader loader;
    Collected got;
    Collect(loader, got);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared before each request so every row sees only its own results.
        got = {};
        loader.Request(Q(dir / row.name));
        ASSERT_TRUE(Settle(loader));
        // Exactly one result per request, whatever the kind.
        ASSERT_EQ(got.kinds.size(), 1u);
        EXPECT_EQ(got.kinds[0], row.kind);
        EXPECT_EQ(got.paths[0], Q(dir / row.name));
        if (row.kind == TPreviewResult::prImage) {
            // The link to red.png must resolve to the same 5x4 picture.
            EXPECT_EQ(got.sizes[0], QSize(5, 4));
        }
    }
}

TEST(PreviewLoader, NewerRequestsWinAndOlderResultsAreNeverDelivered) {
    const fs::path dir = qvtest::TestDir();
    GateDecoder gate("a.png");
    TPreviewLoader loader(nullptr, gate.Decoder());
    for (const char* n : {"a.png", "b.png", "c.png"}) WritePng(dir / n, 2, 2);
    Collected got;
    Collect(loader, got);

    loader.Request(Q(dir / "a.png"));
    // Waiting until a.png's decode has started makes the next two requests arrive while it is
    // blocked.
    gate.WaitEntered();
    loader.Request(Q(dir / "b.png"));
    loader.Request(Q(dir / "c.png")); // replaces b while a still runs
    // Once released, a finishes, but its result is older than c's and must be dropped.
    gate.Release();
    ASSERT_TRUE(Settle(loader));
    ASSERT_EQ(got.paths.size(), 1u);
    EXPECT_EQ(got.paths[0], Q(dir / "c.png"));
    // 9x3 comes only from a file other than a.png, so this image is c's own decode, not a's 7x3.
    EXPECT_EQ(got.sizes[0], QSize(9, 3));
    // b was replaced before any decode began, so it never reached the decoder.
    EXPECT_EQ(gate.Calls("b.png"), 0);
}

TEST(PreviewLoader, TheFileBeingDecodedAskedForAgainIsDecodedOnce) {
    // Key down asks for the file the previous key up asked for: the running decode serves both.
    const fs::path dir = qvtest::TestDir();
    GateDecoder gate("a.png");
    TPreviewLoader loader(nullptr, gate.Decoder());
    WritePng(dir / "a.png", 2, 2);
    Collected got;
    Collect(loader, got);
    loader.Request(Q(dir / "a.png"));
    gate.WaitEntered();
    loader.Request(Q(dir / "a.png"));
    gate.Release();
    ASSERT_TRUE(Settle(loader));
    // Two requests for the same path while its decode still ran led to a single decoder call.
    EXPECT_EQ(gate.Calls("a.png"), 1);
    ASSERT_EQ(got.kinds.size(), 1u);
    // 7x3 is the blocked file's size, so the one result delivered came from that single decode.
    EXPECT_EQ(got.sizes[0], QSize(7, 3));
}

TEST(PreviewLoader, TheShownFileIsUnchangedUntilItChangesOnDisk) {
    const fs::path dir = qvtest::TestDir();
    const fs::path png = WritePng(dir / "red.png", 5, 4);
    TPreviewLoader loader;
    // Set from the first image result and handed to SetShown, marking that file as the one on
    // screen.
    TPreviewFileId shown;
    Collected got;
    loader.OnResult = [&](TPreviewResult& r) {
        got.kinds.push_back(r.Kind);
        if (r.Kind == TPreviewResult::prImage) shown = r.File;
    };
    loader.Request(Q(png));
    ASSERT_TRUE(Settle(loader));
    loader.SetShown(shown);
    // The same file, unchanged and shown, is answered as prUnchanged.
    loader.Request(Q(png));
    ASSERT_TRUE(Settle(loader));
    WritePng(png, 6, 4);
    // Moving the write time 2 s on makes the file differ on disk in its time as well as its size.
    fs::last_write_time(png, fs::last_write_time(png) + std::chrono::seconds(2));
    loader.Request(Q(png));
    ASSERT_TRUE(Settle(loader));
    // With nothing shown, the same unchanged file is decoded again instead of being answered as
    // unchanged.
    loader.ClearShown();
    loader.Request(Q(png));
    ASSERT_TRUE(Settle(loader));
    EXPECT_EQ(got.kinds, (std::vector<TPreviewResult::TKind> {TPreviewResult::prImage, TPreviewResult::prUnchanged,
                                                                TPreviewResult::prImage, TPreviewResult::prImage}));
}

TEST(PreviewLoader, ErrorsOtherThanUnreadableFilesAreHandedOn) {
    const fs::path dir = qvtest::TestDir();
    WritePng(dir / "a.png", 2, 2);
    // Always throws bad_alloc, an error that has nothing to do with the file being unreadable.
    TPreviewLoader loader(nullptr, [](const fs::path&, const std::function<bool()>&) -> std::unique_ptr<TPixelGraphic> {
        throw std::bad_alloc();
    });
    Collected got;
    Collect(loader, got);
    loader.Request(Q(dir / "a.png"));
    ASSERT_TRUE(Settle(loader));
    ASSERT_EQ(got.kinds.size(), 1u);
    EXPECT_EQ(got.kinds[0], TPreviewResult::prError);
    // The exception itself travels in Error and rethrows with its type intact.
    EXPECT_THROW(std::rethrow_exception(got.errors[0]), std::bad_alloc);
}

TEST(PreviewLoader, AStaleDecodeStopsAtItsNextProgressReport) {
    const fs::path dir = qvtest::TestDir();
    // Large enough that its decode is still running when the second request is made.
    const fs::path big = WritePng(dir / "big.png", 3000, 3000);
    const fs::path small = WritePng(dir / "small.png", 2, 2);
    std::atomic<bool> decodingBig {false};
    std::atomic<bool> otherRequested {false};
    std::atomic<bool> bigAborted {false};
    TPreviewLoader loader(nullptr, [&](const fs::path& file, const std::function<bool()>& stale) {
        auto image = std::make_unique<TPixelGraphic>();
        // On the big file, each progress report holds until the small file has been requested,
        // then aborts when stale() says a newer request exists.
        image->OnProgress = [&](TPixelGraphic*, int, int, bool& abort) {
            if (file != big) return;
            decodingBig = true;
            while (!otherRequested) std::this_thread::yield();
            abort = stale();
            if (abort) bigAborted = true;
        };
        image->LoadFromFile(file);
        // A decode made stale returns no image rather than a part-loaded one.
        return stale() ? nullptr : std::move(image);
    });
    Collected got;
    Collect(loader, got);
    loader.Request(Q(big));
    // The decode runs off the test thread and sets decodingBig from its progress callback, so a
    // wait without the event loop is enough here.
    ASSERT_TRUE(WaitUntilFlag(decodingBig, 10000));
    loader.Request(Q(small));
    // Set only after the second Request, so stale() is already true when the callback reads it.
    otherRequested = true;
    ASSERT_TRUE(Settle(loader));
    EXPECT_TRUE(bigAborted);
    ASSERT_EQ(got.paths.size(), 1u);
    // Only small's result arrives; the aborted big decode delivers nothing.
    EXPECT_EQ(got.paths[0], Q(small));
}
