// qvimg: loads, converts, transforms and saves images with the image library, for benchmarks
// and tests. Exit 0 on success; on failure the exception text on stderr and exit 1.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "platform/Exception.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "qvimgOps.h"

namespace {

using Args = std::vector<std::string>;

// Exits with 2, so a wrong command line is told apart from a failed load or save, which main
// reports with exit 1.
[[noreturn]] void Usage() {
    std::cerr << "usage: qvimg [--repeat N] convert IN OUT\n"
                 "       qvimg info IN\n"
                 "       qvimg [--repeat N] op IN OUT OPERATION [ARGS...]\n"
              << qvimg::OperationUsage();
    std::exit(2);
}

// Both warning actions are set to pgwaIgnore on every image this program loads or saves; the
// operations' BlankLike does the same for the images it makes.
void Quiet(TPixelGraphic& g) {
    g.SetReadWarningAction(pgwaIgnore);
    g.SetSaveColorResWarningAction(pgwaIgnore);
}

int Info(const std::string& in) {
    std::string description, colors, remark, subFormat;
    int imageCount = 0, bitCount = 0, height = 0, width = 0;
    // Only the first image of the file is asked for (index 0); a false result becomes an
    // exception, which main turns into exit 1.
    if (!GetGraphicFileInfo(in, 0, description, imageCount, bitCount, colors, height, width, remark, subFormat))
        throw platform::Exception("No image information for " + in);
    std::cout << "Description: " << description << "\nImageCount: " << imageCount << "\nBitCount: " << bitCount
              << "\nColors: " << colors << "\nHeight: " << height << "\nWidth: " << width << "\nRemark: " << remark
              << "\nSubFormat: " << subFormat << '\n';
    return 0;
}

// Runs Job Repeat times; with more than one run prints the median wall time per run.
void Timed(int repeat, const std::function<void()>& job) {
    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        job();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    if (repeat > 1) {
        // nth_element puts only the middle element in place; for four runs of 5, 3, 9 and 4 ms,
        // index 4 / 2 = 2 holds 5, the upper of the two middle values.
        std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
        std::printf("median: %.3f ms per run (%d runs)\n", ms[ms.size() / 2], repeat);
    }
}

int Main(Args a) {
    int repeat = 1;
    if (a.size() >= 2 && a[0] == "--repeat") {
        // atoi gives 0 for text that is not a number, so "--repeat abc" ends in Usage like
        // "--repeat 0"; a lone "--repeat" stays as the command and also ends there.
        repeat = std::atoi(a[1].c_str());
        if (repeat < 1) Usage();
        a.erase(a.begin(), a.begin() + 2);
    }
    if (a.empty()) Usage();
    const std::string cmd = a[0];
    if (cmd == "info" && a.size() == 2) return Info(a[1]);
    if (cmd == "convert" && a.size() == 3) {
        // Every run makes a fresh graphic, so each timed run is one whole load and save.
        Timed(repeat, [&] {
            TPixelGraphic g;
            Quiet(g);
            g.LoadFromFile(a[1]);
            g.SaveToFile(a[2]);
        });
        return 0;
    }
    if (cmd == "op" && a.size() >= 4) {
        // The operation's own arguments are those after IN, OUT and OPERATION, from index 4 on;
        // none is fine for the operations that take none.
        const Args opArgs(a.begin() + 4, a.end());
        // Arguments are checked once, before any timing.
        auto op = qvimg::ParseOperation(a[3], opArgs);
        if (!op) Usage();
        Timed(repeat, [&] {
            // Held in a unique_ptr because an operation may replace the image with a new one, and
            // the new one is what gets saved.
            auto g = std::make_unique<TPixelGraphic>();
            Quiet(*g);
            g->LoadFromFile(a[1]);
            op(g);
            g->SaveToFile(a[2]);
        });
        return 0;
    }
    // Reached for an unknown command or a wrong argument count for a known one.
    Usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // argv[0] is dropped, so the argument list starts at the first option or command.
        return Main(Args(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
