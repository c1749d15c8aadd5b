// `*` on the folder tree's root over generated trees of folders: the time until every folder is
// in and open, the longest the GUI thread was held at a time, and the time to close the tree then.
// Run by hand: bench/qvshelltreebench [--benchmark_repetitions=N] (trees made under $TMPDIR once).
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// count folders below the base. "bushy": made breadth first with 8 subfolders each, a few levels
// deep; "wide": the base holds half of them, each with one subfolder.
fs::path MakeTree(const std::string& shape, int count) {
    const fs::path base = fs::temp_directory_path() / "qvshelltreebench" / (shape + std::to_string(count));
    if (fs::exists(base / ".made")) return base;
    fs::remove_all(base);
    fs::create_directories(base);
    if (shape == "wide") {
        for (int i = 0; i < count / 2; ++i) fs::create_directories(base / ("folder" + std::to_string(i)) / "inner");
    } else {
        std::deque<fs::path> open{base};
        for (int made = 0; made < count;) {
            const fs::path parent = open.front();
            open.pop_front();
            for (int i = 0; i < 8 && made < count; ++i, ++made) {
                open.push_back(parent / ("folder" + std::to_string(i)));
                fs::create_directory(open.back());
            }
        }
    }
    std::ofstream{base / ".made"};
    return base;
}

void StarExpandsAll(benchmark::State& state, const std::string& shape) {
    const int count = static_cast<int>(state.range(0));
    const fs::path base = MakeTree(shape, count);
    double longest = 0, close = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<TNsShellTree>();
        tree->BaseFolder().SetPath(base);
        tree->resize(300, 600);
        tree->show();
        QApplication::processEvents();
        tree->setFocus();
        int in = tree->Items().Count() - 1;
        tree->OnInsertItem = [&](TNsCustomShellTree*, platform::TTreeNode*) { ++in; };
        QElapsedTimer beat;
        QTimer heart;
        heart.setInterval(1);
        QObject::connect(&heart, &QTimer::timeout, [&] {
            longest = std::max(longest, beat.nsecsElapsed() / 1e6);
            beat.restart();
        });
        state.ResumeTiming();

        beat.start();
        heart.start();
        QTest::keyClick(tree.get(), Qt::Key_Asterisk);
        longest = std::max(longest, beat.nsecsElapsed() / 1e6);
        while (in < count) QApplication::processEvents();
        QApplication::processEvents();

        state.PauseTiming();
        heart.stop();
        if (in != count) state.SkipWithError("not every folder came in");
        QElapsedTimer closing;
        closing.start();
        tree.reset();
        close = std::max(close, closing.nsecsElapsed() / 1e6);
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
    state.counters["held_ms"] = longest;
    state.counters["close_ms"] = close;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ShellStartup startup;
    for (const char* shape : {"bushy", "wide"})
        benchmark::RegisterBenchmark((std::string("StarExpandsAll/") + shape).c_str(), StarExpandsAll, std::string(shape))
            ->Arg(1000)
            ->Arg(2000)
            ->Arg(4000)
            ->Arg(16000)
            ->Arg(32000)
            ->Unit(benchmark::kMillisecond)
            ->Complexity(benchmark::oN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
