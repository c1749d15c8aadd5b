#pragma once
// The open and save dialogs' text and size rules, kept free of widgets so they can be tested
// as tables: filter strings, the save dialog's extension rules, the preview's sizes and the
// information lines.
#include <cstdint>
#include <string>
#include <vector>

// One listed reader or writer as the dialogs show it.
struct TPGFormatEntry {
    std::string Extension; // lower case, no dot
    std::string Description;
};

// "Image files|*.bmp; *.png|BMP - Bitmap|*.bmp|PNG - ...|*.png|All files|*.*"; with no format
// only the all-files entry remains. Index 1 is the all-image entry, k >= 2 format k - 1.
std::string BuildOpenFilter(const std::vector<TPGFormatEntry>& formats);
// "BMP - Bitmap|*.bmp|PNG - ...|*.png|"; index k is format k.
std::string BuildSaveFilter(const std::vector<TPGFormatEntry>& formats);

// The extension of filter entry index (1-based) of the open or save filter, or empty.
std::string OpenFilterExtension(const std::vector<TPGFormatEntry>& formats, int index);
std::string SaveFilterExtension(const std::vector<TPGFormatEntry>& formats, int index);

// One entry of a "description|masks|..." filter.
struct TFilterEntry {
    std::string Description;
    std::string Masks; // "*.bmp; *.png"
};
// Splits a filter text into its entries; a trailing "|" or an unpaired description is ignored.
std::vector<TFilterEntry> ParseFilter(const std::string& filter);
// The glob patterns of a mask list ("*.bmp; *.png" gives "*.bmp" and "*.png").
std::vector<std::string> SplitMasks(const std::string& masks);

// Before a save dialog runs: the 1-based index of the writer whose extension equals that of
// fileName (lower case), or current when none does or the name has no extension.
int SaveFilterIndexFor(const std::string& fileName, const std::vector<TPGFormatEntry>& writers, int current);
// After an accepted save dialog: a name without extension gets "." and ext (nothing when ext is empty).
std::string WithDefaultExtension(const std::string& fileName, const std::string& ext);
// When the user picks another type: the name with the new extension (".xxx" stands in for a
// missing one first); only its name part when it lies directly in folder. The caller leaves a
// path that names an existing folder alone.
std::string NameForTypeChange(const std::string& filePath, const std::string& folder, const std::string& newExt);

struct TPGSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TPGSize&, const TPGSize&) = default;
};
// The size of the preview copy of a width x height image that does not fit maxWidth x maxHeight:
// the aspect ratio kept, each side cut toward zero and at least 1.
TPGSize PreviewCopySize(int width, int height, int maxWidth, int maxHeight);
// Where the preview is drawn in the panel's client rectangle (left, top, right, bottom): inside
// the 2-pixel sunken frame, fitted when larger, centred.
struct TPGPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TPGPlacement&, const TPGPlacement&) = default;
};
TPGPlacement PreviewPlacement(int left, int top, int right, int bottom, int imageWidth, int imageHeight);

// What the information panel knows of the selected file.
struct TPGFileInfo {
    std::string Description;
    std::string SubFormat;
    std::string Remark;
    std::string Colors;
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    int ImageCount = 0;
};
// The non-empty lines, in order: format, sub-format, remark, size line.
std::vector<std::string> InfoLines(const TPGFileInfo& info);

// The preview thread's progress throttle: a report goes out only when the percent changed and
// either a new 100 ms tick bucket began or the percent crossed a multiple of 16.
class TPreviewProgressThrottle {
public:
    explicit TPreviewProgressThrottle(std::uint64_t now) : lastTick_(now) {}
    // True when (position, max) at now is to be reported; percent receives the value.
    bool Report(int position, int max, std::uint64_t now, int& percent);

private:
    int lastPercent_ = 0;
    int lastPercent16_ = 0;
    std::uint64_t lastTick_;
};
