// Timings of the browser's real main form, built as the program's main builds it: holding the Down
// key through a folder of photographs (event-loop latency of the GUI thread, which previews get
// shown and when), stepping one key at a time (time from the key to the preview on screen), a
// folder of 10,000 files (first screen, all in and sorted, memory) and a folder of broken images.
// Run by bench/browse.sh, which makes the folders: qvbrowsebench DATA [KEY_RATE_HZ [OUTDIR [PHASES]]];
// the per-file times go to OUTDIR/held.tsv and OUTDIR/steps.tsv; PHASES picks some of
// "many,held,steps,broken" (all by default), for profiling one.
#include "browser/BrowserForm.h"
#include "kit/framed/FrComboBox.h"

#include "imageui/PGImage.h"
#include "kit/base/KitApplication.h"
#include "platform/qt/Application.h"
#include "platform/qt/Registry.h"
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"
#include "shell/ShellItems.h"

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point g_start = Clock::now();
double NowMs() { return std::chrono::duration<double, std::milli>(Clock::now() - g_start).count(); }

// The X server's default key repeat: a 660 ms delay, then 25 keys a second.
constexpr int kRepeatDelayMs = 660;
constexpr double kDefaultRepeatHz = 25;
constexpr int kStepTimeoutMs = 20000;

struct Stats {
    double median = 0, p99 = 0, max = 0;
    std::size_t n = 0;
};

Stats Summarise(std::vector<double> v) {
    Stats s;
    s.n = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))]; };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = v.back();
    return s;
}

double ResidentMiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// How busy the rest of the machine was over a phase: cores used by other processes, and the load.
class LoadMeter {
public:
    LoadMeter() : busy_(MachineBusyTicks()), own_(OwnTicks()), t_(NowMs()) {}
    QString Text() const {
        const double seconds = (NowMs() - t_) / 1000.0;
        const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
        const double others = ((MachineBusyTicks() - busy_) - (OwnTicks() - own_)) / hz / std::max(seconds, 1e-3);
        double load = 0;
        if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1) load = 0;
            std::fclose(f);
        }
        return QStringLiteral("bg_cores %1, load %2").arg(std::max(others, 0.0), 0, 'f', 1).arg(load, 0, 'f', 1);
    }

private:
    static long long MachineBusyTicks() {
        std::ifstream f("/proc/stat");
        std::string cpu;
        long long v[8] = {};
        f >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
        return v[0] + v[1] + v[2] + v[5] + v[6] + v[7]; // all but idle and iowait
    }
    static long long OwnTicks() {
        std::ifstream f("/proc/self/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const auto close = all.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        return utime + stime;
    }
    long long busy_, own_;
    double t_;
};

// The GUI thread's event-loop latency: another thread posts an event every millisecond, stamped
// with its posting time; how late each is handled is how long the loop was held.
class LatencyProbe : public QObject {
public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    struct Stamp : QEvent {
        explicit Stamp(double t) : QEvent(kType), Posted(t) {}
        double Posted;
    };

    LatencyProbe()
        : poster_([this] {
              auto next = Clock::now();
              while (!stop_) {
                  next += std::chrono::milliseconds(1);
                  std::this_thread::sleep_until(next);
                  if (Clock::now() - next > std::chrono::milliseconds(5)) next = Clock::now();
                  QCoreApplication::postEvent(this, new Stamp(NowMs()));
              }
          }) {}
    ~LatencyProbe() override {
        stop_ = true;
        poster_.join();
        QCoreApplication::removePostedEvents(this);
    }
    void Start() { lateness_.clear(), recording_ = true; }
    Stats Stop() {
        recording_ = false;
        return Summarise(lateness_);
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        if (recording_) lateness_.push_back(NowMs() - static_cast<Stamp*>(e)->Posted);
        return true;
    }

private:
    std::vector<double> lateness_;
    bool recording_ = false;
    std::atomic<bool> stop_ = false;
    std::thread poster_;
};

// Runs the event loop until cond holds; says so when it never came. Not QTest::qWaitFor: that
// sleeps up to 10 ms between its turns of the loop, which would count as the form's latency. The
// latency probe's events wake the loop every millisecond.
template <class F>
bool Await(F cond, int timeoutMs, const char* what) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "qvbrowsebench: gave up waiting for %s\n", what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QString Q(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.string())); }

// Drives the form and records, per file, when the key that selected it was pressed and when its
// preview was on the screen (or, for a file that cannot be shown, when the preview was cleared).
class Driver : public QObject {
public:
    explicit Driver(TQvBrowser& form) : form_(form) {
        TPreviewLoader& loader = form.PreviewLoader();
        auto show = loader.OnResult;
        loader.OnResult = [this, show](TPreviewResult& r) {
            const bool image = r.Kind == TPreviewResult::prImage && r.Image;
            if (image) megapixels_[r.Path] = r.Image->GetWidth() * double(r.Image->GetHeight()) / 1e6;
            show(r);
            ++results_[r.Kind];
            if (image) {
                waiting_ = r.Path;
            } else {
                shown_.emplace(r.Path, NowMs());
                waiting_.clear();
            }
        };
        // A picture stretched with quality is drawn from a display copy that a worker builds;
        // until the copy is in, the preview is blank. Otherwise the picture is drawn straight.
        form.Image1->OnPaint = [this](QObject*) {
            if (!waiting_.isEmpty() && Drawn()) {
                shown_.emplace(waiting_, NowMs());
                waiting_.clear();
            }
        };
    }

    bool Drawn() const {
        const TPGImage& image = *form_.Image1;
        const QWidget* box = image.findChild<TPicBox*>();
        if (!image.PeekPixelGraphic() || !box) return false;
        const bool stretched = box->width() != image.GetImageWidth() || box->height() != image.GetImageHeight();
        return image.StretchMode() == smFast || !stretched || image.DisplayCopy();
    }

    QAbstractItemView* View() const { return form_.FrFileListBox1->CurrentView(); }

    // Watches the view the keys go to: the key that makes an item current is that item's key.
    void WatchView() {
        if (watched_ == View()) return;
        watched_ = View();
        watched_->installEventFilter(this);
        connect(watched_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            if (TNsShListData* d = form_.FrFileListBox1->SelectedData()) selected_.emplace(Q(d->FullPath()), keyTime_);
        });
    }

    void Reset() {
        selected_.clear();
        shown_.clear();
        results_.clear();
        waiting_.clear();
    }

    // Goes to folder through the tree, as a click there does, and waits for the list.
    void Navigate(const fs::path& folder) {
        form_.DirTree1->SelectPath(folder);
        Await([&] { return !form_.FrFileListBox1->Filling() && form_.DirTree1->SelectedPath() == folder; }, 60000, "the folder");
        WatchView();
    }

    // The first item selected and previewed, as a click on it does; the time until it shows, or -1.
    double SelectFirst() {
        QAbstractItemView* v = View();
        v->setFocus();
        v->setCurrentIndex(v->model()->index(0, 0));
        const QString path = SelectedPath();
        keyTime_ = NowMs();
        form_.FrFileListBox1Click();
        return WaitShown(path) ? shown_[path] - keyTime_ : -1;
    }

    QString SelectedPath() const {
        TNsShListData* d = form_.FrFileListBox1->SelectedData();
        return d ? Q(d->FullPath()) : QString();
    }

    bool WaitShown(const QString& path, int timeout = kStepTimeoutMs) {
        return Await([&] { return shown_.count(path) > 0; }, timeout, "a preview");
    }

    // Holds Down for `repeats` repeats (press, then release and press pairs marked as repeats, as
    // Qt reports X's auto-repeat, then the release), posted from another thread so that keys
    // queue up while the GUI thread is held, as the X server's do.
    void Hold(int repeats, double hz) {
        std::atomic<bool> done = false;
        std::thread keys([&] {
            const auto post = [&](QEvent::Type type, bool repeat) {
                if (type == QEvent::KeyPress) {
                    std::lock_guard lock(mutex_);
                    presses_.push_back(NowMs());
                }
                QCoreApplication::postEvent(watched_, new QKeyEvent(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat));
            };
            auto next = Clock::now();
            post(QEvent::KeyPress, false);
            next += std::chrono::milliseconds(kRepeatDelayMs);
            for (int i = 0; i < repeats; ++i) {
                std::this_thread::sleep_until(next);
                post(QEvent::KeyRelease, true);
                post(QEvent::KeyPress, true);
                next += std::chrono::microseconds(static_cast<long>(1e6 / hz));
            }
            std::this_thread::sleep_until(next);
            post(QEvent::KeyRelease, false);
            done = true;
        });
        Await([&] { return done.load(); }, 3600000, "the keys");
        keys.join();
        // The last key is handled and its preview settled.
        Await([&] { return !form_.PreviewLoader().Busy() && waiting_.isEmpty(); }, kStepTimeoutMs, "the last preview");
    }

    // One press and release of Down; the time until the newly selected file's preview shows.
    double Step() {
        keyTime_ = NowMs();
        {
            std::lock_guard lock(mutex_);
            presses_.push_back(keyTime_);
        }
        QCoreApplication::postEvent(watched_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        QCoreApplication::postEvent(watched_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        Await([&] { return !selected_.empty(); }, kStepTimeoutMs, "the key");
        const QString path = selected_.empty() ? QString() : selected_.begin()->first;
        if (path.isEmpty() || !WaitShown(path)) return -1;
        return shown_[path] - keyTime_;
    }

    // Per selected file: key to screen in ms, or -1 for one never shown (stepped over).
    std::map<QString, double> KeyToShown() const {
        std::map<QString, double> out;
        for (const auto& [path, key] : selected_) {
            const auto s = shown_.find(path);
            out[path] = s == shown_.end() ? -1 : s->second - key;
        }
        return out;
    }
    const std::map<int, int>& Results() const { return results_; }
    double Megapixels(const QString& path) const {
        const auto m = megapixels_.find(path);
        return m == megapixels_.end() ? 0 : m->second;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            std::lock_guard lock(mutex_);
            if (!presses_.empty()) {
                keyTime_ = presses_.front();
                presses_.pop_front();
            }
        }
        return false;
    }

private:
    TQvBrowser& form_;
    QAbstractItemView* watched_ = nullptr;
    std::mutex mutex_;
    std::deque<double> presses_;
    double keyTime_ = 0;
    QString waiting_;
    std::map<QString, double> selected_, shown_, megapixels_;
    std::map<int, int> results_;
};

void PrintStall(const char* what, const Stats& s, const LoadMeter& load) {
    std::printf("%-44s median %6.2f  p99 %7.2f  max %7.1f ms  (%zu probes; %s)\n", what, s.median, s.p99, s.max, s.n,
                qPrintable(load.Text()));
}

double LsMs(const fs::path& dir) {
    const double t = NowMs();
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start(QStringLiteral("/bin/ls"), {QStringLiteral("-l"), Q(dir)});
    ls.waitForFinished(-1);
    return NowMs() - t;
}

// The folder of 10,000 files, reached through the tree from an empty folder.
void MeasureManyFiles(TQvBrowser& form, Driver& driver, LatencyProbe& probe, const fs::path& many) {
    TNsShellList& list = *form.FrFileListBox1;
    const double before = ResidentMiB();
    bool complete = false;
    list.OnFillComplete = [&](TNsCustomShellList*) { complete = true; };
    LoadMeter load;
    probe.Start();
    const double t = NowMs();
    double firstScreen = -1;
    form.DirTree1->SelectPath(many);
    for (;;) {
        if (firstScreen < 0 && list.Items().Count() > 0) {
            list.CurrentView()->viewport()->repaint();
            firstScreen = NowMs() - t;
        }
        if (complete) break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double all = NowMs() - t;
    list.CurrentView()->scrollToBottom();
    list.CurrentView()->viewport()->repaint();
    const double scrolled = NowMs() - t;
    const Stats stall = probe.Stop();
    list.OnFillComplete = nullptr;
    const double after = ResidentMiB();
    const double ls = LsMs(many);
    std::printf("10,000 files: %d items; first screen %.0f ms, all in and sorted %.0f ms, scrolled to the end %.0f ms, "
                "memory +%.1f MiB; ls -l %.0f ms, all / ls %.2f (%s)\n",
                list.Items().Count(), firstScreen, all, scrolled, after - before, ls, all / ls, qPrintable(load.Text()));
    PrintStall("10,000 files: GUI event-loop latency", stall, load);
    driver.WatchView();
}

void MeasureHold(Driver& driver, LatencyProbe& probe, const fs::path& folder, const char* label, double hz,
                 const fs::path& report) {
    driver.Navigate(folder);
    const int count = driver.View()->model()->rowCount();
    if (driver.SelectFirst() < 0) std::printf("%s: the first preview never showed\n", label);
    driver.Reset();
    LoadMeter load;
    probe.Start();
    const double t = NowMs();
    driver.Hold(count - 1, hz);
    const double seconds = (NowMs() - t) / 1000.0;
    const Stats stall = probe.Stop();
    const auto times = driver.KeyToShown();
    std::vector<double> shown;
    for (const auto& [path, ms] : times)
        if (ms >= 0) shown.push_back(ms);
    const Stats s = Summarise(shown);
    std::printf("%s, Down held at %.0f/s (%d files, %.1f s): %zu of %zu selected files shown on the way, "
                "key to preview median %.0f ms, max %.0f ms; last file shown: %s\n",
                label, hz, count, seconds, shown.size(), times.size(), s.median, s.max,
                times.empty() || times.rbegin()->second < 0 ? "no" : "yes");
    std::printf("%s, results: %d images, %d failed, %d not files, %d errors\n", label,
                driver.Results().count(TPreviewResult::prImage) ? driver.Results().at(TPreviewResult::prImage) : 0,
                driver.Results().count(TPreviewResult::prFailed) ? driver.Results().at(TPreviewResult::prFailed) : 0,
                driver.Results().count(TPreviewResult::prNotAFile) ? driver.Results().at(TPreviewResult::prNotAFile) : 0,
                driver.Results().count(TPreviewResult::prError) ? driver.Results().at(TPreviewResult::prError) : 0);
    PrintStall((std::string(label) + ", held: GUI event-loop latency").c_str(), stall, load);
    if (!report.empty()) {
        std::ofstream out(report);
        for (const auto& [path, ms] : times) out << fs::path(path.toStdString()).filename().string() << '\t' << ms << '\n';
    }
}

void MeasureSteps(Driver& driver, LatencyProbe& probe, const fs::path& folder, const fs::path& report) {
    driver.Navigate(folder);
    const int count = driver.View()->model()->rowCount();
    LoadMeter load;
    probe.Start();
    std::vector<double> all;
    std::ofstream out(report);
    for (int i = 0; i < count; ++i) {
        driver.Reset();
        // The first file by a click on it, each next one by a press of Down.
        const double ms = i == 0 ? driver.SelectFirst() : driver.Step();
        const QString path = driver.SelectedPath();
        out << fs::path(path.toStdString()).filename().string() << '\t' << driver.Megapixels(path) << '\t' << ms << '\n';
        if (ms >= 0) all.push_back(ms);
    }
    const Stats stall = probe.Stop();
    const Stats s = Summarise(all);
    std::printf("photographs, one key at a time: %zu of %d shown; key to preview median %.0f ms, p99 %.0f ms, max %.0f ms "
                "(per file: %s)\n",
                all.size(), count, s.median, s.p99, s.max, report.c_str());
    PrintStall("photographs, one key at a time: GUI latency", stall, load);
}

// A private settings store and runtime folder, with the last folder seeded.
void PrepareSession(const fs::path& home, const fs::path& lastDir) {
    fs::remove_all(home);
    fs::create_directories(home / "config");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser"), true)) reg.WriteString(QStringLiteral("LastDir"), Q(lastDir));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qvbrowsebench DATA [KEY_RATE_HZ]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path data = fs::absolute(argv[1]);
    const double hz = argc > 2 ? std::atof(argv[2]) : kDefaultRepeatHz;
    const fs::path out = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path();
    const QString phases = QString::fromLocal8Bit(argc > 4 ? argv[4] : "many,held,steps,broken");
    const auto run = [&](const char* phase) { return phases.split(',').contains(QLatin1String(phase)); };
    const fs::path empty = data / "empty";
    fs::create_directories(empty);
    const fs::path home = fs::temp_directory_path() / ("qvbrowsebench." + std::to_string(::getpid()));
    PrepareSession(home, empty);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", qgetenv("DISPLAY").isEmpty() ? "offscreen" : "xcb");

    // As the program's main builds it.
    platform::Application app(argc, argv);
    app.SetTitle(QStringLiteral("QvBrowser"));
    TKitApplication kit;
    ShellStartup shell;
    int rc = 0;
    {
        TQvBrowser form;
        app.SetMainForm(&form);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "qvbrowsebench: the form was never exposed\n");
        LatencyProbe probe;
        Await([&] { return form.DirTree1->SelectedPath() == empty && !form.FrFileListBox1->Filling(); }, 30000, "the last folder");
        Driver driver(form);
        driver.WatchView();
        std::printf("form shown on %s; key repeat %.0f/s after %d ms\n", qPrintable(QGuiApplication::platformName()), hz,
                    kRepeatDelayMs);

        if (run("many")) MeasureManyFiles(form, driver, probe, data / "many");
        if (run("held")) MeasureHold(driver, probe, data / "photos", "photographs", hz, out / "held.tsv");
        if (run("steps")) MeasureSteps(driver, probe, data / "photos", out / "steps.tsv");
        // Every file of the broken folder, GIFs too, which the default filter leaves out.
        form.Edit2->SetText(QStringLiteral("*.jpg;*.png;*.gif;*.bmp;*.tif;*.pcx;*.tga"));
        form.Edit2Click();
        if (run("broken")) MeasureHold(driver, probe, data / "broken", "broken images", hz, {});
        std::printf("RSS at the end %.0f MiB\n", ResidentMiB());
        std::fflush(stdout);
        form.hide();
    }
    fs::remove_all(home);
    return rc;
}
