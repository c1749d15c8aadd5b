/*
 * Implements the viewer's widget-free rules as plain functions over text, numbers and the
 * recent-file array. Only CheckCommandLineFile touches the file system: it uses POSIX calls and
 * reports failure by throwing the platform's open error, not by returning a flag. CommandLineFile
 * chains the helpers: it joins and trims the arguments, then anchors a relative result on the
 * working folder.
 */
#include "viewer/ViewerRules.h"

#include "platform/Exception.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TrimControl(const QString& text) {
    qsizetype first = 0, last = text.size();
    while (first < last && text[first].unicode() < 33) ++first;
    while (last > first && text[last - 1].unicode() < 33) --last;
    return text.mid(first, last - first);
}

QString JoinHandOver(const QStringList& args) {
    QString text;
    for (const QString& a : args) {
        // The loop stops at the first empty argument, so {"a", "", "b"} gives "a " and drops "b".
        if (a.isEmpty()) break;
        text += a + ' ';
    }
    return text;
}

QString JoinCommandLine(const QStringList& args) {
    QString text;
    // The arguments {"my", "file.png"} become " my file.png", and trimming removes the leading
    // blank, so a name split at its spaces is joined back with single blanks.
    for (const QString& a : args) text += ' ' + a;
    return TrimControl(text);
}

QString AbsoluteFrom(const QString& name, const QString& workingFolder) {
    // An empty name stays empty rather than becoming the working folder itself.
    if (name.isEmpty() || name.startsWith('/')) return name;
    return workingFolder.endsWith('/') ? workingFolder + name : workingFolder + '/' + name;
}

std::optional<QString> CommandLineFile(const QStringList& args, const QString& workingFolder) {
    if (args.isEmpty() || args.front().isEmpty()) return std::nullopt;
    return AbsoluteFrom(JoinCommandLine(args), workingFolder);
}

void CheckCommandLineFile(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    // lstat reports a dangling link as existing, so only an absent path, or one that runs through
    // a non-folder, returns here; other lstat errors fall through to stat, which then fails and
    // throws.
    if (::lstat(path.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
    int fd = -1;
    // stat follows links, so a link to a regular file passes; O_NONBLOCK keeps the open itself
    // from waiting.
    if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw platform::EFOpenError("Cannot open file " + name.toStdString());
    ::close(fd);
}

bool AcceptsDroppedName(const QString& name) {
    const QString upper = name.toUpper();
    for (const char* ext : {".BMP", ".JPG", ".GIF", ".PCX", ".TIF", ".PNG", ".TGA", ".DCX"})
        if (upper.contains(QLatin1String(ext))) return true;
    return false;
}

int ZoomStepIn(int percent) {
    // upper_bound finds the first step strictly above: 100 gives 200, 150 gives 200, and 1000
    // stays 1000.
    const auto above = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
    return above == kZoomSteps.end() ? percent : *above;
}

int ZoomStepOut(int percent) {
    // lower_bound finds the first step at or above, and the step before it is strictly below: 100
    // gives 50, 150 gives 100, and 10 or anything under it stays.
    const auto atOrAbove = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
    return atOrAbove == kZoomSteps.begin() ? percent : *(atOrAbove - 1);
}

bool NeedsAutoFit(int imageWidth, int imageHeight) {
    return imageWidth > kAutoFitLimit || imageHeight > kAutoFitLimit;
}

// Only the first eight characters are compared, case-sensitively, so "Untitled3" counts but
// "untitled3" does not.
bool IsUntitled(const QString& caption) { return caption.left(8) == QLatin1String(kUntitled); }

bool EntersRecentList(const QString& caption) { return !IsUntitled(caption) && caption != QLatin1String("Error"); }

TRecentFiles UpdateRecentList(const TRecentFiles& list, const QString& path) {
    TRecentFiles result;
    result[0] = path;
    std::size_t n = 1;
    for (const QString& item : list) {
        // Entries equal to path are skipped so that it appears once, and anything after the fifth
        // slot is ignored. For example, {a,b,c,d,e} with c gives {c,a,b,d,e}, and with f gives
        // {f,a,b,c,d}.
        if (item == path || n == result.size()) continue;
        result[n++] = item;
    }
    return result;
}
