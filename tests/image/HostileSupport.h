#pragma once
// Hostile-input checks run in a helper process, so that a crash, a hang or a large allocation
// shows as that process's outcome and its own peak memory (getrusage), never as a timed
// assertion in the test itself.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hostile {

struct Outcome {
    int exitCode = -1;
    std::string out; // one line per finding, then the summary lines below
    std::string err;
    std::int64_t peakGrowthKiB = -1; // the helper's peak resident size above its start
    // What the single load of a Load run ended with: "loaded", "size" (EPGInvalidSize),
    // "format" (another error of the image library), "stream" (another platform error).
    std::string result;
    std::string message;
};

// Every prefix length of a Size-byte file that a sweep loads: all of them for small files;
// for larger ones every length up to the headers and tables, then evenly spaced cuts.
std::vector<std::size_t> PrefixLengths(std::size_t Size);

// Loads every prefix of each file as format Extension with the pixel store limited to
// LimitBytes, in a helper process whose watchdog ends it when one file takes more than
// SecondsPerFile. Exit code 0 when every prefix gave an error or a partial image of the
// whole file's size; the findings are in out.
Outcome Sweep(const std::string& Extension, const std::vector<std::filesystem::path>& Files,
              std::int64_t LimitBytes, int SecondsPerFile);

// Describes and loads one file once in a helper process (library's own size limit).
Outcome Load(const std::string& Extension, const std::filesystem::path& File);

} // namespace hostile
