// Timings of the shell file list on big folders: fill, first paint, re-sorts, refreshes, memory
// and change latency, beside `ls -l` on the same folder. Run by hand: bench/qvshellbench [folder].
#include "shell/NsShellList.h"
#include "shell/ShellStartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

const char* const kExtensions[] = {".jpg", ".png", ".bmp", ".tif", ".txt", ".pcx", ".tga", ".dat"};

// files named like "IMG_00001.jpg" of sparse sizes, 100 subfolders and 200 dot-files; made once.
void MakeFixture(const std::filesystem::path& dir, int files) {
    const std::filesystem::path made = dir / ".made";
    if (std::filesystem::exists(made)) return;
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "IMG_%05d%s", i, kExtensions[i % 8]);
        std::ofstream f(dir / name);
        f.seekp((i * 7919) % 65536);
        f.put('x');
    }
    for (int i = 0; i < 100; ++i) std::filesystem::create_directories(dir / ("folder" + std::to_string(i)));
    for (int i = 0; i < 200; ++i) std::ofstream(dir / (".dot" + std::to_string(i)));
    std::ofstream{made};
}

double ResidentMiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

double LsMs(const std::filesystem::path& dir) {
    QElapsedTimer t;
    t.start();
    QProcess ls;
    ls.setStandardOutputFile(QProcess::nullDevice());
    ls.start("/bin/ls", {"-l", QString::fromStdString(dir.native())});
    ls.waitForFinished(-1);
    return Ms(t);
}

// Navigates the list to dir and waits for its fill: the time until the first screen shows, until the
// whole list is in and sorted, the longest the GUI thread was held at a time, and the memory.
void Report(TNsShellList& list, const std::filesystem::path& dir, const char* label) {
    list.Folder().Clear();
    QApplication::processEvents();
    const double before = ResidentMiB();
    bool complete = false;
    list.OnFillComplete = [&](TNsCustomShellList*) { complete = true; };
    // A heartbeat every 5 ms: the longest gap between beats is the longest the GUI thread was held.
    QElapsedTimer t, beat;
    double longest = 0, firstScreen = -1;
    QTimer heart;
    heart.setInterval(5);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        longest = std::max(longest, Ms(beat));
        beat.restart();
    });
    t.start();
    beat.start();
    heart.start();
    list.Folder().SetPath(dir);
    longest = std::max(longest, Ms(beat));
    for (;;) {
        if (firstScreen < 0 && list.Items().Count() > 0) {
            list.CurrentView()->viewport()->repaint();
            firstScreen = Ms(t);
        }
        if (complete) break;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    heart.stop();
    const double all = Ms(t);
    list.OnFillComplete = nullptr;
    const double after = ResidentMiB();
    const double ls = LsMs(dir);
    std::printf("%s: %d items; first screen %.0f ms, all in and sorted %.0f ms, GUI held at most %.0f ms at a time, memory +%.1f MiB; "
                "ls -l %.0f ms (all / ls %.2f)\n",
                label, list.Items().Count(), firstScreen, all, longest, after - before, ls, all / ls);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::filesystem::path root = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path() / "qvshellbench";
    MakeFixture(root / "10k", 10000);
    MakeFixture(root / "100k", 100000);
    ShellStartup startup;
    TNsShellList list;
    list.SetViewStyle(platform::vsReport);
    list.resize(900, 700);
    list.show();
    QApplication::processEvents();

    // A running program: the type and icon look-ups of the first paint are loaded once.
    list.Folder().SetPath(root / "10k");
    if (!QTest::qWaitFor([&] { return !list.Filling(); }, 60000)) return 1;
    list.CurrentView()->viewport()->repaint();
    list.SetFileFilter("*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle");
    Report(list, root / "10k", "10,000 files, browser filter");
    list.SetFileFilter("");
    Report(list, root / "10k", "10,000 files, no filter");
    for (int column = 1; column <= 3; ++column) {
        QElapsedTimer t;
        t.start();
        static_cast<platform::TListView&>(list).ColumnClick(column);
        std::printf("re-sort by column %d: %.0f ms\n", column, Ms(t));
    }
    {
        QElapsedTimer t;
        t.start();
        list.Refresh();
        std::printf("refresh without change: %.0f ms\n", Ms(t));
        for (int i = 0; i < 1000; ++i) std::ofstream(root / "10k" / ("new" + std::to_string(i) + ".png"));
        t.restart();
        list.Refresh();
        std::printf("refresh after 1,000 new files: %.0f ms\n", Ms(t));
        for (int i = 0; i < 1000; ++i) std::filesystem::remove(root / "10k" / ("new" + std::to_string(i) + ".png"));
        list.Refresh();
    }
    {
        // Change latency and the cost of a burst, as the watcher and the refresh timer give them.
        list.CurrentView()->setFocus();
        // The changes above settle first.
        QTest::qWait(2500);
        const int count = list.Items().Count();
        QElapsedTimer t;
        t.start();
        std::ofstream(root / "10k" / "appears.png");
        const bool appeared = QTest::qWaitFor([&] { return list.Items().Count() == count + 1; }, 5000);
        std::printf("a new file appears after %.0f ms%s\n", Ms(t), appeared ? "" : " (not within 5 s)");
        int steps = 0, last = list.Items().Count();
        for (int i = 0; i < 1000; ++i) std::ofstream(root / "10k" / ("burst" + std::to_string(i) + ".png"));
        const bool all = QTest::qWaitFor(
            [&] {
                if (list.Items().Count() != last) ++steps, last = list.Items().Count();
                return last == count + 1001;
            },
            10000);
        std::printf("a burst of 1,000 creations: %d refresh(es)%s\n", steps, all ? "" : " (not all within 10 s)");
        std::filesystem::remove(root / "10k" / "appears.png");
        for (int i = 0; i < 1000; ++i) std::filesystem::remove(root / "10k" / ("burst" + std::to_string(i) + ".png"));
    }
    Report(list, root / "100k", "100,000 files, no filter");
    list.SetFileFilter("*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle");
    Report(list, root / "100k", "100,000 files, browser filter");
    return 0;
}
