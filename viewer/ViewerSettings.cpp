/*
 * Stores the viewer's recent files, last folder and preferences as named values under one key of
 * the platform registry. Writes go through OpenViewerKey, which opens the key with OpenKey's
 * second argument set to true and throws when that fails. Reads of the recent files and the folder
 * open the key read-only and return blanks instead of throwing. Preferences are read through the
 * writable opening, and any platform exception there keeps the defaults.
 */
#include "viewer/ViewerSettings.h"

#include "platform/Exception.h"

using platform::TRegistry;

TRegistry OpenViewerKey() {
    TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kViewerKey, true)) throw platform::ERegistryException("Failed to open the key SOFTWARE\\QvViewer");
    return reg;
}

namespace {
// Value names are one-based: index 0 is "last1" and index 4 is "last5".
QString RecentName(std::size_t i) { return QString("last%1").arg(i + 1); }

// A stored text, or the fallback when the value is missing or not a text.
QString ReadText(TRegistry& reg, const QString& name, const QString& fallback) {
    // A value of any other type, such as a number, counts as absent rather than being converted.
    if (reg.GetDataType(name) != platform::TRegDataType::rdString) return fallback;
    return reg.ReadString(name);
}

bool TextToBool(const QString& text, bool fallback) {
    if (text.isEmpty()) return fallback;
    // Only the first character decides, so "1", "True" and "yes" are true, while "0", "No" and
    // "false" are false.
    return QString("1TtYy").contains(text[0]);
}

int TextToInt(const QString& text, int fallback) {
    bool ok = false;
    // Surrounding blanks are allowed, so " 3 " gives 3; "3x" or an empty text falls back.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}
} // namespace

TRecentFiles ReadRecentFiles() {
    TRecentFiles files;
    // Reading needs no writable store: one that cannot be opened lists no files.
    TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(kViewerKey)) return files;
    // These values are read without the type check that ReadText applies to the preferences.
    for (std::size_t i = 0; i < files.size(); ++i) files[i] = reg.ReadString(RecentName(i));
    return files;
}

void WriteRecentFiles(const TRecentFiles& files) {
    TRegistry reg = OpenViewerKey();
    for (std::size_t i = 0; i < files.size(); ++i) reg.WriteString(RecentName(i), files[i]);
}

QString ReadLastDir() {
    TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly(kViewerKey) ? reg.ReadString("LastDir") : QString();
}

void WriteLastDir(const QString& folder) { OpenViewerKey().WriteString("LastDir", folder); }

TViewerPreferences ReadViewerPreferences() {
    TViewerPreferences p;
    try {
        TRegistry reg = OpenViewerKey();
        // Each field passes its current default as the fallback, so a missing or non-text value
        // leaves it unchanged.
        p.AutoFitLargeImages = TextToBool(ReadText(reg, "AutoSizeLI", ""), p.AutoFitLargeImages);
        p.AddToRecentDocuments = TextToBool(ReadText(reg, "AddToMRUDocsSM", ""), p.AddToRecentDocuments);
        p.ActivateCaptureUsing = TextToInt(ReadText(reg, "ActivateUsing", ""), p.ActivateCaptureUsing);
        p.CaptureHotKey = TextToInt(ReadText(reg, "HotKey", ""), p.CaptureHotKey);
        p.MinimizeOnCapture = TextToBool(ReadText(reg, "MinimizeOnCapture", ""), p.MinimizeOnCapture);
    } catch (const platform::Exception&) {
        // An unreadable store leaves the first-run values.
    }
    return p;
}
