/*
 * Runs image loads on hostile input inside a helper process and turns what that process prints
 * into an Outcome. Sweep and Load build the helper's argument list, shrink the ASan quarantine for
 * the duration of the run, and let Finish read the "key value" lines the helper printed. In the
 * helper, SweepHelper loads each file whole and then each prefix from PrefixLengths under a
 * Watchdog that ends the process on a hang. LoadHelper loads one file once. Both report peak
 * memory growth as the rise in the process's maximum resident size.
 */
#include "HostileSupport.h"

#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include "tests/common/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <sys/resource.h>

namespace hostile {

namespace {

// ru_maxrss is a high-water mark, in kilobytes on Linux, so the difference of two readings is
// growth of the peak and never a drop.
std::int64_t PeakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Info {
    bool ok = false;
    int width = 0, height = 0;
};

Info Describe(const std::uint8_t* data, std::size_t size, const std::string& ext) {
    std::string description, colors, remark, subFormat;
    int count = 0, bits = 0;
    Info info;
    platform::ByteViewStream s(data, size);
    info.ok = GetGraphicStreamInfo(s, ext, 0, description, count, bits, colors, info.height, info.width, remark,
                                   subFormat);
    return info;
}

// The result kind of one load; the graphic holds the image when it is "loaded".
std::string LoadOnce(const std::uint8_t* data, std::size_t size, const std::string& ext, TPixelGraphic& g,
                     std::string& message) {
    // Only these three exception kinds are caught; anything else reaches the caller, where
    // SweepHelper reports it as escaped.
    platform::ByteViewStream s(data, size);
    try {
        g.LoadFromStreamExt(s, ext, 0);
        return "loaded";
    } catch (const EPGInvalidSize& e) {
        message = e.Message();
        return "size";
    } catch (const EPixelGraphic& e) {
        message = e.Message();
        return "format";
    } catch (const platform::Exception& e) {
        message = e.Message();
        return "stream";
    }
}

// Ends the process when the file being swept has taken longer than its bound.
class Watchdog {
public:
    // thread_ is declared last, so stop_, deadline_ and the other members are initialised before
    // the new thread starts reading them.
    explicit Watchdog(int seconds) : seconds_(seconds), thread_([this] { Watch(); }) {}
    ~Watchdog() {
        // The watcher sleeps in 100 ms steps, so the join can wait up to about that long.
        stop_ = true;
        thread_.join();
    }
    void Start(const std::string& file) {
        file_ = file;
        // The deadline covers the whole file, all of its prefixes included, and is reset only when
        // the next file starts.
        deadline_ = Now() + seconds_ * 1000;
    }
    void SetPrefix(std::size_t n) { prefix_ = n; }

private:
    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void Watch() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A zero deadline means no file has started yet.
            if (deadline_ != 0 && Now() > deadline_) {
                std::printf("hang: %s (prefix %zu) over %d s\n", file_.c_str(), prefix_.load(), seconds_);
                std::fflush(stdout);
                // _Exit ends the process at once without running destructors, and exit code 3
                // fails the parent's exit-code check.
                std::_Exit(3);
            }
        }
    }
    int seconds_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> deadline_{0};
    std::atomic<std::size_t> prefix_{0};
    std::string file_; // written before the deadline is set
    std::thread thread_;
};

// args: extension, limit bytes, seconds per file, files...
int SweepHelper(const std::vector<std::string>& args) {
    const std::string ext = args.at(0);
    // The size limit is global, so it is set before any load in this process.
    PGMaxImageBytes = std::stoll(args.at(1));
    const int seconds = std::stoi(args.at(2));
    int findings = 0;
    std::int64_t loads = 0, partial = 0;
    const std::int64_t startPeak = PeakKiB();
    {
        Watchdog watchdog(seconds);
        for (std::size_t i = 3; i < args.size(); ++i) {
            const auto bytes = qvtest::ReadFileBytes(args[i]);
            watchdog.Start(args[i]);
            TPixelGraphic whole;
            std::string message;
            // The whole file is loaded first so that partial images from its prefixes can be
            // compared with its geometry.
            const bool wholeLoads = LoadOnce(bytes.data(), bytes.size(), ext, whole, message) == "loaded";
            for (std::size_t n : PrefixLengths(bytes.size())) {
                watchdog.SetPrefix(n);
                try {
                    // The info result is discarded; the call is made only to drive that code path
                    // on the same prefix.
                    Describe(bytes.data(), n, ext);
                    TPixelGraphic g;
                    const std::string kind = LoadOnce(bytes.data(), n, ext, g, message);
                    ++loads;
                    if (kind != "loaded") continue;
                    ++partial;
                    // A partial image keeps the whole file's geometry.
                    if (wholeLoads && (g.GetWidth() != whole.GetWidth() || g.GetHeight() != whole.GetHeight() ||
                                       g.GetPixelFormat() != whole.GetPixelFormat())) {
                        std::printf("geometry: %s prefix %zu gives %dx%d\n", args[i].c_str(), n, g.GetWidth(),
                                    g.GetHeight());
                        ++findings;
                    }
                } catch (const std::exception& e) {
                    std::printf("escaped: %s prefix %zu: %s\n", args[i].c_str(), n, e.what());
                    ++findings;
                }
            }
        }
    }
    std::printf("loads %lld partial %lld\n", static_cast<long long>(loads), static_cast<long long>(partial));
    std::printf("peak-growth-kib %lld\n", static_cast<long long>(PeakKiB() - startPeak));
    // Only geometry mismatches and escaped exceptions count as findings; any kind of refusal is an
    // accepted result.
    return findings == 0 ? 0 : 1;
}

// args: extension, file
int LoadHelper(const std::vector<std::string>& args) {
    const std::string ext = args.at(0);
    const auto bytes = qvtest::ReadFileBytes(args.at(1));
    const std::int64_t startPeak = PeakKiB();
    Describe(bytes.data(), bytes.size(), ext);
    TPixelGraphic g;
    std::string message;
    const std::string kind = LoadOnce(bytes.data(), bytes.size(), ext, g, message);
    std::printf("result %s\nmessage %s\n", kind.c_str(), message.c_str());
    std::printf("peak-growth-kib %lld\n", static_cast<long long>(PeakKiB() - startPeak));
    // Always 0, since the load result is reported through the printed result line.
    return 0;
}

// Both helpers are registered during static initialisation, before any test calls Sweep or Load.
const bool registered =
    qvtest::RegisterHelper("hostile-sweep", SweepHelper) && qvtest::RegisterHelper("hostile-load", LoadHelper);

// Returns the rest of the first line that starts with key and a space, for example "1234" from
// "peak-growth-kib 1234", or an empty string when no line matches.
std::string LineValue(const std::string& out, const std::string& key) {
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

Outcome Finish(const qvtest::CommandResult& r) {
    Outcome o;
    o.exitCode = r.exitCode;
    o.out = r.out;
    o.err = r.err;
    const std::string peak = LineValue(r.out, "peak-growth-kib");
    // Without a peak line the field keeps Outcome's default.
    if (!peak.empty()) o.peakGrowthKiB = std::stoll(peak);
    o.result = LineValue(r.out, "result");
    o.message = LineValue(r.out, "message");
    return o;
}

// ASan keeps freed blocks in a quarantine that would count as growth; a small one keeps the
// peak about the image library's own allocations.
class SmallQuarantine {
public:
    // Appends quarantine_size_mb=4 to any existing options with a ':' separator, so
    // "detect_leaks=0" becomes "detect_leaks=0:quarantine_size_mb=4"; the destructor restores the
    // old value or removes the variable.
    SmallQuarantine() {
        const char* old = std::getenv("ASAN_OPTIONS");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("ASAN_OPTIONS", (old_ + (old_.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
    }
    ~SmallQuarantine() {
        if (had_)
            ::setenv("ASAN_OPTIONS", old_.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }

private:
    bool had_ = false;
    std::string old_;
};

} // namespace

// Returns every length from 0 up to min(Size, 2048) − 1, then, for larger inputs, lengths at an
// odd step over the rest plus Size − 1; Size itself is never included, since the caller loads the
// whole file separately. For Size 10000 the step is (10000 − 2048) / 512 = 15, which is already
// odd, so the cuts fall at 2048, 2063, … and 9999.
std::vector<std::size_t> PrefixLengths(std::size_t Size) {
    constexpr std::size_t EveryPrefixUpTo = 2048; // headers, colour tables, first rows
    constexpr std::size_t SpacedCuts = 512;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < std::min(Size, EveryPrefixUpTo); ++n) lengths.push_back(n);
    if (Size > EveryPrefixUpTo) {
        // An odd step hits every alignment of the rows.
        const std::size_t step = std::max<std::size_t>(1, (Size - EveryPrefixUpTo) / SpacedCuts) | 1;
        for (std::size_t n = EveryPrefixUpTo; n < Size; n += step) lengths.push_back(n);
        lengths.push_back(Size - 1);
    }
    return lengths;
}

Outcome Sweep(const std::string& Extension, const std::vector<std::filesystem::path>& Files, std::int64_t LimitBytes,
              int SecondsPerFile) {
    (void)registered;
    // The argument order must match what SweepHelper reads: extension, limit, seconds, then the
    // files.
    std::vector<std::string> args = {Extension, std::to_string(LimitBytes), std::to_string(SecondsPerFile)};
    for (const auto& f : Files) args.push_back(f.string());
    SmallQuarantine quarantine;
    return Finish(qvtest::Run(qvtest::HelperCommand("hostile-sweep", args)));
}

Outcome Load(const std::string& Extension, const std::filesystem::path& File) {
    (void)registered;
    SmallQuarantine quarantine;
    return Finish(qvtest::Run(qvtest::HelperCommand("hostile-load", {Extension, File.string()})));
}

} // namespace hostile
