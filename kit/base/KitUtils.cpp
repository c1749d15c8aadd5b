/*
 * Helpers for strings, paths, lists and rectangles. Blank tests and trimming come first. Folder
 * paths come from the platform layer and have their trailing "/" set by KitAddBackslash or
 * KitRemoveBackslash. KitGetPathByPrefix picks a folder by mode and then applies one of those two.
 * The list helpers join and split separated text, and KitAdjustRect moves a rectangle's sides in
 * place.
 */
#include "kit/base/KitUtils.h"

#include "platform/Paths.h"

bool KitIsBlank(const QString& s) {
    for (QChar c : s) {
        if (c != QChar(' ')) return false;
    }
    return true;
}

QString KitTrim(const QString& s) {
    // Both ends move inward over characters below 33, which are controls and the space. For "\t ab
    // \n", first stops at 2 and last at 4, giving "ab".
    qsizetype first = 0, last = s.size();
    while (first < last && s[first].unicode() < 33) ++first;
    while (last > first && s[last - 1].unicode() < 33) --last;
    return s.mid(first, last - first);
}

QString KitAddBackslash(const QString& path) {
    // An empty path gives "/", "a/" stays as it is, and "a" becomes "a/".
    if (!KitIsBlank(path) && path.endsWith('/')) return path;
    return path + '/';
}

QString KitRemoveBackslash(const QString& path) {
    // Only one trailing "/" is removed, so "a//" becomes "a/".
    if (KitIsBlank(path) || !path.endsWith('/')) return path;
    return path.left(path.size() - 1);
}

QString KitGetWindowsDir() { return QString::fromStdString(platform::WindowsFolder()); }

QString KitGetSystemDir() { return QString::fromStdString(platform::SystemFolder()); }

QString KitGetProgramDir() { return QString::fromStdString(platform::ProgramFolder()); }

QString KitGetPathByPrefix(int mode, bool withBackslash) {
    QString path;
    switch (mode) {
    case 0: path = KitGetWindowsDir(); break;
    case 1: path = KitGetSystemDir(); break;
    case 2: path = KitGetProgramDir(); break;
    default: break;
    }
    // An unknown mode leaves path empty, so the result is "/" with withBackslash and "" without
    // it.
    return withBackslash ? KitAddBackslash(path) : KitRemoveBackslash(path);
}

QString KitJoinStrings(const QStringList& list, QChar separator) { return list.join(separator); }

QString KitJoinIntegers(const std::vector<int>& values, QChar separator) {
    QStringList parts;
    for (int v : values) parts << QString::number(v);
    return parts.join(separator);
}

void KitSplitString(const QString& text, QChar separator, QStringList& list) {
    list.clear();
    // This check comes first because QString::split would return one empty field for an empty
    // text.
    if (text.isEmpty()) return;
    list = text.split(separator);
    // Only one trailing empty field is dropped. For example, "a,b,," gives "a", "b", "".
    if (text.endsWith(separator)) list.removeLast();
}

void KitAdjustRect(TRect& rect, int dLeft, int dTop, int dRight, int dBottom) {
    rect.Left += dLeft;
    rect.Top += dTop;
    rect.Right += dRight;
    rect.Bottom += dBottom;
}
