/*
 * Provides plain string and arithmetic helpers for the open and save dialogs. They build and parse
 * "description|masks" filter texts, map filter indexes to extensions, rename files when the type
 * changes, fit the preview image and throttle preview progress reports. Only the throttle keeps
 * state: its last report decides whether the next one goes out.
 */
#include "imageui/PGFileDialogRules.h"

#include "image/FileFormatReaderWriter.h"
#include "image/MessageTable.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string FormatEntry(const TPGFormatEntry& f) {
    // For example, {"png", "Portable"} gives "PNG - Portable|*.png|". Each entry ends with a bar,
    // so entries can be joined directly.
    return Upper(f.Extension) + " - " + f.Description + "|*." + f.Extension + "|";
}

// The extension in lower case without its dot.
std::string ExtNoDot(const std::string& fileName) {
    const std::string ext = platform::ExtractFileExt(fileName);
    // The extension comes back with its leading dot, which substr(1) drops: ".PNG" gives "png".
    return ext.empty() ? ext : LowerCase(ext.substr(1));
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Spaces and tabs are cut from both ends; a string that holds only those becomes empty.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string BuildOpenFilter(const std::vector<TPGFormatEntry>& formats) {
    std::string filter;
    if (!formats.empty()) {
        filter = PGText(25) + "|";
        // The all-images masks are joined with "; *.", so bmp and png give "*.bmp; *.png".
        for (std::size_t i = 0; i < formats.size(); ++i) filter += (i ? "; *." : "*.") + formats[i].Extension;
        filter += "|";
        for (const auto& f : formats) filter += FormatEntry(f);
    }
    // The all-files entry always comes last and has no trailing bar; PGText(25) and PGText(26)
    // give the two entries' descriptions.
    return filter + PGText(26) + "|*.*";
}

std::string BuildSaveFilter(const std::vector<TPGFormatEntry>& formats) {
    std::string filter;
    for (const auto& f : formats) filter += FormatEntry(f);
    return filter;
}

std::string OpenFilterExtension(const std::vector<TPGFormatEntry>& formats, int index) {
    // Index 1 is the all-images entry, and any index past formats.size() + 1 is the all-files
    // entry or beyond; both give empty. With 3 formats, index 4 gives formats[2].
    if (index < 2 || index > int(formats.size()) + 1) return {};
    return LowerCase(formats[index - 2].Extension);
}

std::string SaveFilterExtension(const std::vector<TPGFormatEntry>& formats, int index) {
    // Save filter indexes map straight to formats: index 1 is formats[0].
    if (index < 1 || index > int(formats.size())) return {};
    return LowerCase(formats[index - 1].Extension);
}

std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= lets a filter ending in a bar add a final empty part, so "a|b|" splits into "a",
    // "b" and "".
    while (start <= filter.size()) {
        const auto bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<TFilterEntry> entries;
    // Parts are taken in pairs. An odd last part has no masks and is dropped, and a pair of two
    // empty parts is skipped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty()) continue;
        entries.push_back({parts[i], parts[i + 1]});
    }
    return entries;
}

std::vector<std::string> SplitMasks(const std::string& masks) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= masks.size()) {
        const auto semi = masks.find(';', start);
        // Each piece is trimmed, and empty pieces, such as the one between ";;", are dropped.
        const std::string mask = Trim(masks.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (!mask.empty()) out.push_back(mask);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

int SaveFilterIndexFor(const std::string& fileName, const std::vector<TPGFormatEntry>& writers, int current) {
    const std::string ext = ExtNoDot(fileName);
    if (ext.empty()) return current;
    for (std::size_t i = 0; i < writers.size(); ++i)
        if (LowerCase(writers[i].Extension) == ext) return int(i) + 1;
    return current;
}

std::string WithDefaultExtension(const std::string& fileName, const std::string& ext) {
    // An empty name, or a name that already has an extension, comes back unchanged.
    if (ext.empty() || fileName.empty() || !platform::ExtractFileExt(fileName).empty()) return fileName;
    return platform::ChangeFileExt(fileName, "." + ext);
}

std::string NameForTypeChange(const std::string& filePath, const std::string& folder, const std::string& newExt) {
    std::string name = filePath;
    // A placeholder extension is added first, so ChangeFileExt always has an extension to replace.
    if (platform::ExtractFileExt(name).empty()) name += ".xxx";
    name = platform::ChangeFileExt(name, "." + newExt);
    std::string dir = folder;
    // The folder gets a trailing '/' before it is compared with the folder part of the new name.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (!dir.empty() && platform::ExtractFilePath(name) == dir) return platform::ExtractFileName(name);
    return name;
}

TPGSize PreviewCopySize(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0) return {};
    // Limits below 1 are raised to 1, so the divisions below never divide by zero.
    maxWidth = std::max(1, maxWidth);
    maxHeight = std::max(1, maxHeight);
    const long double x = (long double)width / height;
    // Compares the limit's aspect with the image's. For 400 x 200 into 100 x 100, x = 2 and 100 /
    // 100 = 1 < 2, so the width fills and the result is 100 x 50.
    if ((long double)maxWidth / maxHeight >= x)
        return {std::clamp(int(x * maxHeight), 1, width), maxHeight};
    return {maxWidth, std::clamp(int(maxWidth / x), 1, height)};
}

TPGPlacement PreviewPlacement(int left, int top, int right, int bottom, int imageWidth, int imageHeight) {
    // 4 pixels come off each axis for the 2-pixel frame on both sides.
    const int availW = right - left - 4;
    const int availH = bottom - top - 4;
    int w = imageWidth;
    int h = imageHeight;
    // Only an image larger than the room is fitted; a smaller one keeps its size and is only
    // centred.
    if ((w > availW || h > availH) && availW > 0 && availH > 0 && w > 0 && h > 0) {
        const long double ratio = (long double)imageWidth / imageHeight;
        if ((long double)availW / availH >= ratio) {
            h = availH;
            w = int(h * ratio);
        } else {
            w = availW;
            h = int(w / ratio);
        }
    }
    // The image is centred in the whole rectangle, frame included, and odd halves are cut toward
    // zero.
    return {(left + right - w) / 2, (top + bottom - h) / 2, w, h};
}

std::vector<std::string> InfoLines(const TPGFileInfo& info) {
    std::string size = std::to_string(info.Width) + "x" + std::to_string(info.Height) + "x" + info.Colors + " " +
                       std::to_string(info.BitCount) + " " + PGText(24);
    if (info.ImageCount > 1) size += ", " + std::to_string(info.ImageCount);
    std::vector<std::string> lines;
    // The size line always holds text, so it is always the last line.
    for (const std::string* s : {&info.Description, &info.SubFormat, &info.Remark, static_cast<const std::string*>(&size)})
        if (!s->empty()) lines.push_back(*s);
    return lines;
}

bool TPreviewProgressThrottle::Report(int position, int max, std::uint64_t now, int& percent) {
    // With no maximum there is no percent to report, and percent is left unchanged.
    if (max <= 0) return false;
    // The 64-bit product avoids overflow: position 30,000,000 times 100 exceeds int.
    percent = int(std::int64_t(position) * 100 / max);
    if (percent == lastPercent_) return false;
    // A report is dropped only when it falls both in the same 100 ms bucket and in the same band
    // of 16. At 10 ms and 40 ms, a change from 20 to 25 percent stays in band 1 and is dropped,
    // while a change from 31 to 32 crosses into band 2 and goes out.
    if (now / 100 == lastTick_ / 100 && percent / 16 == lastPercent16_) return false;
    lastPercent_ = percent;
    lastPercent16_ = percent / 16;
    lastTick_ = now;
    return true;
}
