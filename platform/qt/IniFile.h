#pragma once
// A Windows-style INI file standing in for the class library's TIniFile.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

namespace platform {

// A Windows-style INI file (the class library's TIniFile): "[Section]" lines and "Name=Value"
// lines, names case-insensitive. Reads never fail (missing values give the default); every write
// is a locked read-modify-write of the whole file with atomic replacement that keeps the file's
// other lines, and raises EIniFileException ("Unable to write to FILE") when it fails.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    explicit TIniFile(const QString& fileName) : fileName_(fileName) {}
    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal, or hexadecimal after "$" or "0x"; def when missing or not a number.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Any non-zero integer is True; written as "1" or "0".
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    void WriteBool(const QString& section, const QString& ident, bool value);

    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;       // the names in a section
    QStringList ReadSectionValues(const QString& section) const; // "Name=Value" lines
    bool SectionExists(const QString& section) const;            // true when it holds a value
    bool ValueExists(const QString& section, const QString& ident) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    // Writes are never deferred; kept for callers that flush.
    void UpdateFile() {}

private:
    QString fileName_;
};

} // namespace platform
