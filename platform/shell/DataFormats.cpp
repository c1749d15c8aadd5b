/*
 * Encodes and decodes the payloads that carry selected items between programs: a little-endian
 * binary array of item ID lists, CRLF-terminated file URI lists, a cut/copy text block that opens
 * with a mode line, and plain text. Builders and parsers come in pairs, and the parsers keep only
 * local file: URIs, skipping every other line. NewClipboardData writes all of these forms onto one
 * QMimeData. ReadClipboardFiles reads them back, preferring the cut/copy block and otherwise using
 * the uri-list together with the KDE cut mark.
 */
#include "platform/shell/DataFormats.h"

#include "platform/shell/Trash.h"

#include <QMimeData>

#include <cstring>

namespace platform::shell {

namespace {

// Writes the value little-endian: 0x01020304 is appended as the bytes 04 03 02 01.
void PutU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>(v >> (8 * i)));
}

// Reads four bytes at at with no bounds check, so callers must first make sure that at + 4 <=
// b.size().
std::uint32_t GetU32(const QByteArray& b, std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData()) + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Splits on LF and drops one trailing CR, so CRLF and LF data read alike; a trailing newline
// yields a final empty line.
std::vector<QByteArray> Lines(const QByteArray& data) {
    std::vector<QByteArray> out;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        out.push_back(line);
    }
    return out;
}

} // namespace

QByteArray BuildIdListArray(const ItemIdList& parent, const std::vector<ItemIdList>& items) {
    // A nil parent is written as the empty list, so slot 0 always holds a list.
    const ItemIdList base = parent.IsNil() ? ItemIdList::Empty() : parent;
    QByteArray out;
    const auto n = static_cast<std::uint32_t>(items.size());
    PutU32(out, n);
    // The lists start after the count and the n + 1 offsets: with 2 items, 4 + 3 * 4 = 16 = 4 * 2
    // + 8, which is the parent's offset.
    std::uint32_t offset = 4 * n + 8;
    PutU32(out, offset);
    offset += static_cast<std::uint32_t>(base.Size());
    for (const ItemIdList& item : items) {
        PutU32(out, offset);
        offset += static_cast<std::uint32_t>(item.Size());
    }
    out.append(reinterpret_cast<const char*>(base.Data()), static_cast<qsizetype>(base.Size()));
    for (const ItemIdList& item : items) out.append(reinterpret_cast<const char*>(item.Data()), static_cast<qsizetype>(item.Size()));
    return out;
}

bool ParseIdListArray(const QByteArray& block, ItemIdList& parent, std::vector<ItemIdList>& items) {
    items.clear();
    const auto size = static_cast<std::size_t>(block.size());
    if (size < 8) return false;
    const std::uint32_t n = GetU32(block, 0);
    // The header takes 4 + 4 * (n + 1) bytes, so n + 1 must be at most (size - 4) / 4; for size
    // 16, n may be at most 2, and the check itself cannot overflow.
    if (n > (size - 4) / 4 - 1) return false;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const std::uint32_t at = GetU32(block, 4 + 4 * std::size_t(i));
        // The remaining length bounds each list's parse; a nil list rejects the whole block, even
        // after earlier items were pushed.
        if (at >= size) return false;
        const ItemIdList list = ItemIdList::FromBytes(block.constData() + at, size - at);
        if (list.IsNil()) return false;
        if (i == 0) parent = list;
        else items.push_back(list);
    }
    return true;
}

std::string FileUri(const std::string& path) { return "file://" + PercentEncodePath(path); }

QByteArray BuildUriList(const std::vector<std::string>& paths) {
    QByteArray out;
    for (const std::string& p : paths) out += QByteArray::fromStdString(FileUri(p)) + "\r\n";
    return out;
}

bool LocalPathOfUri(const std::string& uri, std::string& path) {
    std::string rest;
    // Only an empty or localhost authority is accepted; both substr calls keep the path's leading
    // slash.
    if (uri.rfind("file:///", 0) == 0) rest = uri.substr(7);
    else if (uri.rfind("file://localhost/", 0) == 0) rest = uri.substr(16);
    else return false;
    // Rejects an empty path and any decoded NUL, since a C path string cannot hold one.
    return PercentDecode(rest, path) && !path.empty() && path.find('\0') == std::string::npos;
}

std::vector<std::string> ParseUriList(const QByteArray& data) {
    std::vector<std::string> out;
    for (const QByteArray& line : Lines(data)) {
        std::string path;
        // Lines starting with '#' are uri-list comments; the empty last line fails LocalPathOfUri.
        if (!line.startsWith('#') && LocalPathOfUri(line.trimmed().toStdString(), path)) out.push_back(path);
    }
    return out;
}

QByteArray BuildGnomeCopiedFiles(bool cut, const std::vector<std::string>& paths) {
    QByteArray out = cut ? "cut" : "copy";
    for (const std::string& p : paths) out += "\n" + QByteArray::fromStdString(FileUri(p));
    return out;
}

bool ParseGnomeCopiedFiles(const QByteArray& data, bool& cut, std::vector<std::string>& paths) {
    const auto lines = Lines(data);
    // The first line must be exactly "cut" or "copy", otherwise the data is not in this format.
    if (lines.empty() || (lines[0] != "cut" && lines[0] != "copy")) return false;
    cut = lines[0] == "cut";
    paths.clear();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string path;
        if (LocalPathOfUri(lines[i].toStdString(), path)) paths.push_back(path);
    }
    return true;
}

QMimeData* NewClipboardData(bool cut, const std::vector<std::string>& paths, const QByteArray& idListArray) {
    auto* data = new QMimeData;
    data->setData(kUriListMime, BuildUriList(paths));
    data->setData(kGnomeCopiedFilesMime, BuildGnomeCopiedFiles(cut, paths));
    // The KDE mark is written only for a cut; ReadClipboardFiles takes a leading '1' as a cut.
    if (cut) data->setData(kKdeCutSelectionMime, "1");
    QByteArray text;
    for (const std::string& p : paths) text += QByteArray::fromStdString(p) + "\n";
    data->setData(kPlainTextMime, text);
    if (!idListArray.isEmpty()) data->setData(kShellIdListArrayMime, idListArray);
    return data;
}

bool ReadClipboardFiles(const QMimeData* data, bool& cut, std::vector<std::string>& paths) {
    paths.clear();
    cut = false;
    if (!data) return false;
    // The GNOME block carries both the mode and the paths, so it wins; once it parses, the
    // uri-list is not tried, even when it yielded no paths.
    if (data->hasFormat(kGnomeCopiedFilesMime) && ParseGnomeCopiedFiles(data->data(kGnomeCopiedFilesMime), cut, paths))
        return !paths.empty();
    if (!data->hasFormat(kUriListMime)) return false;
    paths = ParseUriList(data->data(kUriListMime));
    // A missing mark gives empty data, so the paste is treated as a copy.
    cut = data->data(kKdeCutSelectionMime).startsWith('1');
    return !paths.empty();
}

} // namespace platform::shell
