/*
 * Implements TIniFile over a text file handled as a vector of lines. Every read loads the file
 * again, splits it into lines and scans them with SectionOf and KeyOf through EntriesOf, comparing
 * section and key names without regard to case; values are cleaned the way the profile functions
 * return them. Every write goes through Modify, whose edit lambda changes the lines and reports
 * whether anything changed. The integer and bool accessors are built on ReadString and
 * WriteString.
 */
#include "platform/qt/IniFile.h"

#include "platform/LockedFile.h"

#include <optional>
#include <vector>

namespace platform {

namespace {

// The file as lines; a write changes only the lines it must.
using Lines = std::vector<QString>;

Lines Split(const std::string& bytes) {
    Lines lines;
    for (QString line : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).split('\n')) {
        // CR LF files are accepted by chopping the CR.
        if (line.endsWith('\r')) line.chop(1);
        lines.push_back(line);
    }
    // A final newline leaves an empty last element, which is dropped, so Join's newline after
    // every line gives the same text back: "a\nb\n" becomes [a, b] and then "a\nb\n" again.
    if (!lines.empty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

std::string Join(const Lines& lines) {
    QString out;
    for (const QString& line : lines) out += line + '\n';
    // Writes always use LF endings and UTF-8.
    return out.toUtf8().toStdString();
}

std::optional<QString> SectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith('[')) return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0) return std::nullopt;
    // Text after the "]" is ignored: "[ Main ] x" gives "Main".
    return t.mid(1, close - 1).trimmed();
}

// A "Name=Value" line: its trimmed name and raw value.
bool KeyOf(const QString& line, QString& name, QString& value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('[')) return false;
    const qsizetype eq = t.indexOf('=');
    // A line with no "=", or one that starts with "=", is not a key.
    if (eq <= 0) return false;
    name = t.left(eq).trimmed();
    value = t.mid(eq + 1);
    return !name.isEmpty();
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The value as the Windows profile functions return it: trimmed, one pair of quotes removed.
QString Cleaned(const QString& raw) {
    QString v = raw.trimmed();
    // For example `  "a b"  ` gives `a b`; mismatched quotes such as `"a'` are kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    return v;
}

struct Entry {
    std::size_t line;
    QString name;
    QString value;
};

// The name lines of every section called section (headers in headers).
std::vector<Entry> EntriesOf(const Lines& lines, const QString& section, std::vector<std::size_t>* headers = nullptr) {
    std::vector<Entry> entries;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto s = SectionOf(lines[i])) {
            // Any other header ends the section, and a later header with the same name starts it
            // again, so entries from every copy of the section are collected.
            inside = Same(*s, section);
            if (inside && headers) headers->push_back(i);
            continue;
        }
        QString name, value;
        if (inside && KeyOf(lines[i], name, value)) entries.push_back({i, name, value});
    }
    return entries;
}

Lines ReadLines(const QString& fileName) {
    try {
        // A missing file (nullopt) reads as empty.
        return Split(ReadWholeFile(fileName.toLocal8Bit().toStdString()).value_or(std::string()));
    } catch (const Exception&) {
        return {}; // an unreadable file reads as an empty one, as the profile functions do
    }
}

bool HasLineBreak(const QString& s) { return s.contains('\n') || s.contains('\r'); }

} // namespace

// Every change: under the lock, read the file afresh, edit its lines, replace it atomically.
template <class F>
static void Modify(const QString& fileName, F edit) {
    try {
        UpdateFile(fileName.toLocal8Bit().toStdString(), [&](const std::string& current) -> std::optional<std::string> {
            Lines lines = Split(current);
            // When the edit changes nothing, nullopt is returned instead of the joined text.
            if (!edit(lines)) return std::nullopt;
            return Join(lines);
        });
    } catch (const Exception&) {
        // Any Exception from the update turns into EIniFileException.
        throw EIniFileException("Unable to write to " + fileName.toStdString());
    }
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    for (const Entry& e : EntriesOf(ReadLines(fileName_), section))
        if (Same(e.name, ident)) return Cleaned(e.value);
    return def;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // A line break, a "]" in a section or a "=" in a name would turn into other lines or names.
    if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value) || section.contains(']') ||
        ident.trimmed().isEmpty() || ident.contains('=') || ident.trimmed().startsWith('[') ||
        ident.trimmed().startsWith(';'))
        throw EIniFileException("Unable to write to " + fileName_.toStdString());
    Modify(fileName_, [&](Lines& lines) {
        std::vector<std::size_t> headers;
        const auto entries = EntriesOf(lines, section, &headers);
        for (const Entry& e : entries) {
            if (Same(e.name, ident)) {
                // Only the first matching line is rewritten; the other lines keep their place.
                lines[e.line] = e.name + "=" + value; // the stored name keeps its case
                return true;
            }
        }
        const QString line = ident.trimmed() + "=" + value;
        if (headers.empty()) {
            // A blank line separates a new section from earlier text, unless the file already ends
            // with a blank line.
            if (!lines.empty() && !lines.back().trimmed().isEmpty()) lines.push_back(QString());
            lines.push_back("[" + section + "]");
            lines.push_back(line);
        } else {
            // A new key goes after the section's last entry, or straight after its first header
            // when the section has no entries.
            const std::size_t after = entries.empty() ? headers.front() : entries.back().line;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), line);
        }
        return true;
    });
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    QString s = ReadString(section, ident, QString());
    bool negative = false;
    // The sign is taken off first, so "-$10" reads as -16.
    if (s.startsWith('-') || s.startsWith('+')) {
        negative = s.startsWith('-');
        s = s.mid(1);
    }
    bool ok = false;
    qint64 n;
    if (s.startsWith('$') || s.startsWith("0x", Qt::CaseInsensitive)) {
        const QString digits = s.mid(s.startsWith('$') ? 1 : 2);
        // More than 8 hex digits leaves ok false, so the default is returned. "$FFFFFFFF" gives
        // 4294967295, which wraps to -1.
        const quint64 u = digits.size() <= 8 ? digits.toULongLong(&ok, 16) : 0;
        n = static_cast<qint32>(static_cast<quint32>(u)); // hexadecimal wraps like the class library's
    } else {
        for (QChar c : s)
            if (!c.isDigit()) return def;
        n = s.toLongLong(&ok, 10);
        // 2147483648 is allowed here so that "-2147483648" can be read; without a minus sign it
        // fails the range check below.
        if (ok && n > 2147483648LL) ok = false;
    }
    if (!ok) return def;
    if (negative) n = -n;
    if (n > 2147483647LL || n < -2147483648LL) return def;
    return static_cast<int>(n);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    // Any nonzero integer is true; text that is not a number gives def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const QString& line : ReadLines(fileName_))
        if (const auto s = SectionOf(line); s && !names.contains(*s, Qt::CaseInsensitive)) names << *s;
    return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList names;
    for (const Entry& e : EntriesOf(ReadLines(fileName_), section))
        if (!names.contains(e.name, Qt::CaseInsensitive)) names << e.name;
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
    QStringList values;
    QStringList seen;
    for (const Entry& e : EntriesOf(ReadLines(fileName_), section)) {
        // Only the first value of each name is listed, as ReadString returns it.
        if (seen.contains(e.name, Qt::CaseInsensitive)) continue;
        seen << e.name;
        values << e.name + "=" + Cleaned(e.value);
    }
    return values;
}

// A section that has a header but no keys reports false.
bool TIniFile::SectionExists(const QString& section) const { return !ReadSection(section).isEmpty(); }

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
    return ReadSection(section).contains(ident.trimmed(), Qt::CaseInsensitive);
}

void TIniFile::EraseSection(const QString& section) {
    Modify(fileName_, [&](Lines& lines) {
        Lines kept;
        bool inside = false, changed = false;
        for (const QString& line : lines) {
            if (const auto s = SectionOf(line)) inside = Same(*s, section);
            // The matching header line is dropped as well, because inside is set before the test,
            // and so are every copy of the section and its comments and blank lines; when nothing
            // matches, no new contents are produced.
            if (inside) changed = true;
            else kept.push_back(line);
        }
        lines = std::move(kept);
        return changed;
    });
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    Modify(fileName_, [&](Lines& lines) {
        const auto entries = EntriesOf(lines, section);
        bool changed = false;
        // Erasing from the end keeps the indexes of earlier entries valid; every duplicate of the
        // key is removed.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (!Same(it->name, ident)) continue;
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->line));
            changed = true;
        }
        return changed;
    });
}

} // namespace platform
