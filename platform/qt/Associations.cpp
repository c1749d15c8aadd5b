/*
 * Registers the viewer as the desktop's default for its image types by writing a desktop entry and
 * editing the user's mimeapps.list. kTypes maps extensions to MIME types for both files.
 * TMimeAppsList reads mimeapps.list once and changes only one type's key line under [Default
 * Applications]. It then writes every byte back in one atomic replace. MakeAssociation writes the
 * entry before saving the list, so a failed entry write leaves the list untouched. The desktop
 * database tool runs only when the entry's bytes changed.
 */
#include "platform/qt/Associations.h"

#include "platform/Exception.h"
#include "platform/Stream.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

namespace {

// This file name is also the name listed in mimeapps.list. IsAssociated and RemoveAssociation
// compare list items against it exactly.
constexpr char kDesktopFile[] = "qvviewer.desktop";
constexpr char kDefaultGroup[] = "[Default Applications]";

struct TExtensionType {
    const char* extension;
    const char* mimeType;
};
// The same table supplies the desktop entry's MimeType line, so the entry claims every type listed
// here at once.
constexpr TExtensionType kTypes[] = {
    {"bmp", "image/bmp"},   {"jpg", "image/jpeg"}, {"gif", "image/gif"},   {"png", "image/png"},
    {"pcx", "image/vnd.zbrush.pcx"}, {"dcx", "image/x-dcx"}, {"tga", "image/x-tga"}, {"tif", "image/tiff"},
};

QString ConfigHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }
QString DataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString ApplicationsFolder() { return DataHome() + "/applications"; }
QString DesktopFilePath() { return ApplicationsFolder() + "/" + kDesktopFile; }
QString MimeAppsPath() { return ConfigHome() + "/mimeapps.list"; }

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, and callers treat that as no file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAtomically(const QString& path, const QByteArray& data) {
    // The target folder may not exist yet, so mkpath creates it and any missing parents before the
    // write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    AtomicFileWriter writer(path.toStdString());
    writer.GetStream().WriteBuffer(data.constData(), std::size_t(data.size()));
    writer.Commit();
}

// Runs a cache tool when it is installed; its outcome does not matter (caches only).
void RunTool(const QString& program, const QStringList& args) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return;
    QProcess p;
    p.start(path, args);
    // The tool gets ten seconds, then it is killed and given one more second to end, so a hanging
    // tool cannot stall the association.
    if (!p.waitForFinished(10000)) p.kill();
    p.waitForFinished(1000);
}

// A desktop-entry Exec argument: bare when it holds no reserved character (simple readers of
// the entry take the first word as is), else in double quotes with ", `, $ and \ escaped; then
// every backslash doubled again because the value itself is a string; "%" is written "%%".
QString QuotedExecArgument(QString arg) {
    // Done first so that a literal % cannot be read as a field code such as %f. Since % is not
    // reserved, "50%" stays bare as "50%%".
    arg.replace("%", "%%");
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    if (std::none_of(arg.begin(), arg.end(), [](QChar c) { return reserved.contains(c); })) return arg;
    QString quoted;
    for (QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted = "\"" + quoted + "\"";
    // Example: a\b c has a space, so it becomes "a\\b c" after the first escaping. Here that
    // becomes "a\\\\b c", which reading the entry's string value turns back into the quoted form.
    quoted.replace("\\", "\\\\");
    return quoted;
}

// DesktopEntry writes this line and IsAssociated looks for it, so both build it here. %f passes
// one file path per run.
QString ExecLine(const QString& programFile) { return "Exec=" + QuotedExecArgument(programFile) + " %f"; }

QByteArray DesktopEntry(const QString& programFile) {
    QStringList types;
    for (const TExtensionType& t : kTypes) types << t.mimeType;
    // The icon beside the program is used when it exists; otherwise a generic themed image icon is
    // used.
    const QString icon = QFileInfo(programFile).absolutePath() + "/qvview.png";
    QString text = "[Desktop Entry]\nType=Application\nName=QvViewer\n" + ExecLine(programFile) + "\n";
    text += "Icon=" + (QFileInfo::exists(icon) ? icon : QString("image-x-generic")) + "\n";
    text += "MimeType=" + types.join(';') + ";\nTerminal=false\nCategories=Graphics;Viewer;\n";
    return text.toUtf8();
}

// The MIME package for DCX, which shared-mime-info does not know.
void InstallDcxType() {
    const QString folder = DataHome() + "/mime";
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"image/x-dcx\">\n"
        "    <comment>Multi-page PCX image</comment>\n"
        "    <glob pattern=\"*.dcx\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // When the package is unchanged there is no write and no database rebuild.
    if (ReadAll(folder + "/packages/qvviewer-dcx.xml") == xml) return;
    WriteAtomically(folder + "/packages/qvviewer-dcx.xml", xml);
    RunTool("update-mime-database", {folder});
}

// mimeapps.list as byte lines, edited in place so that nothing else in it changes, not even
// bytes that are no text.
class TMimeAppsList {
public:
    TMimeAppsList() {
        const QByteArray data = ReadAll(MimeAppsPath());
        // Splitting bytes keeps every line whole, including a \r or invalid UTF-8, so Save writes
        // them back unchanged.
        lines_ = data.split('\n');
        // A final newline leaves an empty last piece; without one the last line is kept as is.
        finalNewline_ = data.isEmpty() || data.endsWith('\n');
        // An empty file gives one empty piece, which is dropped here, so lines_ starts empty.
        if (finalNewline_) lines_.removeLast();
    }

    QStringList Defaults(const QString& type) const {
        const int at = FindKey(type.toUtf8());
        if (at < 0) return {};
        const QByteArray& line = lines_[at];
        // Everything after the first '=' is the value. "a.desktop; ;b.desktop;" gives a.desktop
        // and b.desktop once the empty and blank items are dropped.
        QStringList list = QString::fromUtf8(line.mid(line.indexOf('=') + 1)).split(';', Qt::SkipEmptyParts);
        for (QString& s : list) s = s.trimmed();
        list.removeAll(QString());
        return list;
    }

    void SetDefaults(const QString& type, const QStringList& apps) {
        // The value keeps the usual trailing ';'. An empty list removes the key rather than
        // writing an empty value.
        const QByteArray line = (type + "=" + apps.join(';') + (apps.isEmpty() ? "" : ";")).toUtf8();
        const int at = FindKey(type.toUtf8());
        if (at >= 0) {
            // Only this line changes, and it keeps its place among the group's keys.
            if (apps.isEmpty()) lines_.removeAt(at);
            else lines_[at] = line;
            return;
        }
        if (apps.isEmpty()) return;
        int group = FindGroup();
        if (group < 0) {
            // When there is no such group, it is appended after the old last line, and the file
            // will then end with a newline.
            finalNewline_ = true;
            lines_ << kDefaultGroup;
            group = int(lines_.size()) - 1;
        }
        // A new key goes straight after the group header, before any keys already there.
        lines_.insert(group + 1, line);
    }

    void Save() const {
        QByteArray text = lines_.join('\n');
        // An empty list writes an empty file rather than a lone newline.
        if (finalNewline_ && !lines_.isEmpty()) text += '\n';
        WriteAtomically(MimeAppsPath(), text);
    }

private:
    // Any line whose first non-blank character is '[' starts a group, so FindKey stops at the next
    // header.
    static bool IsGroup(const QByteArray& line) { return line.trimmed().startsWith('['); }

    int FindGroup() const {
        for (int i = 0; i < lines_.size(); ++i)
            if (lines_[i].trimmed() == kDefaultGroup) return i;
        return -1;
    }

    // The line of the type's key inside [Default Applications]; -1 when there is none.
    int FindKey(const QByteArray& type) const {
        const int group = FindGroup();
        if (group < 0) return -1;
        for (int i = group + 1; i < lines_.size() && !IsGroup(lines_[i]); ++i) {
            const int eq = int(lines_[i].indexOf('='));
            // eq > 0 passes only lines with a key before '='. The key is compared trimmed and byte
            // for byte, so case counts.
            if (eq > 0 && lines_[i].left(eq).trimmed() == type) return i;
        }
        return -1;
    }

    QList<QByteArray> lines_;
    bool finalNewline_ = true;
};

QString TypeOrRaise(const QString& extension) {
    const QString type = AssociationMimeType(extension);
    if (type.isEmpty()) throw Exception("No MIME type for the extension " + extension.toStdString());
    return type;
}

} // namespace

QString AssociationDesktopFileName() { return kDesktopFile; }

QString AssociationMimeType(const QString& extension) {
    // Extensions match regardless of case: "PNG" and "png" both give image/png.
    const QString ext = extension.toLower();
    for (const TExtensionType& t : kTypes)
        if (ext == t.extension) return t.mimeType;
    return {};
}

QStringList DefaultApplications(const QString& mimeType) { return TMimeAppsList().Defaults(mimeType); }

bool IsAssociated(const QString& extension, const QString& programFile) {
    const QString type = AssociationMimeType(extension);
    if (type.isEmpty()) return false;
    const QStringList entry = QString::fromUtf8(ReadAll(DesktopFilePath())).split('\n');
    // The entry must hold this program's exact Exec line, so an entry written for the program at
    // another path does not count.
    if (!entry.contains(ExecLine(programFile))) return false;
    const QStringList defaults = DefaultApplications(type);
    // Only first place counts; being listed further down the type's list does not.
    return !defaults.isEmpty() && defaults.first() == kDesktopFile;
}

void MakeAssociation(const QString& extension, const QString& programFile) {
    const QString type = TypeOrRaise(extension);
    const QByteArray entry = DesktopEntry(programFile);
    const bool entryChanged = ReadAll(DesktopFilePath()) != entry;
    if (entryChanged) WriteAtomically(DesktopFilePath(), entry);
    if (type == "image/x-dcx") InstallDcxType();
    TMimeAppsList list;
    QStringList apps = list.Defaults(type);
    // Removing before prepending keeps a single copy: [a, qvviewer.desktop, b] becomes
    // [qvviewer.desktop, a, b].
    apps.removeAll(kDesktopFile);
    apps.prepend(kDesktopFile);
    list.SetDefaults(type, apps);
    list.Save();
    // Runs after the list is saved, and only when the entry's bytes changed.
    if (entryChanged) RunTool("update-desktop-database", {ApplicationsFolder()});
}

void RemoveAssociation(const QString& extension) {
    const QString type = TypeOrRaise(extension);
    TMimeAppsList list;
    QStringList apps = list.Defaults(type);
    // When the entry is not listed, the file is left unwritten.
    if (!apps.contains(kDesktopFile)) return;
    apps.removeAll(kDesktopFile);
    list.SetDefaults(type, apps);
    list.Save();
}

} // namespace platform
