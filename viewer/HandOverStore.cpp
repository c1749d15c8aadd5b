/*
 * Passes command lines from a later start to the running instance through two string values in the
 * viewer's settings key. LeaveHandOver puts a text in ToOpen when ToOpen is empty; otherwise it
 * appends the text, NUL-ended, to ToOpenQueue, all in one update. TakeHandOvers reads both values
 * and clears them in one update, returning ToOpen's text before the queued ones. A writer's
 * failure raises an exception naming the text and the store; the reader answers with an empty list
 * instead.
 */
#include "viewer/HandOverStore.h"

#include "viewer/ViewerSettings.h"

namespace {
const QString kToOpen = QStringLiteral("ToOpen");
const QString kQueue = QStringLiteral("ToOpenQueue");
// With SkipEmptyParts, splitting on this end mark drops the empty piece after the last request.
constexpr QChar kEnd = QChar(0);

// A value that is missing or not a string holds nothing to open.
QString StoredText(platform::TRegistry& reg, const QString& name) {
    return reg.GetDataType(name) == platform::TRegDataType::rdString ? reg.ReadString(name) : QString();
}
} // namespace

void LeaveHandOver(const QString& text) {
    // Builds the exception rather than throwing it, so both failure paths share the wording. If
    // naming the store's file fails too, that failure's message is used in its place.
    const auto notLeft = [&](const char* why) {
        QString store;
        try {
            store = "the settings store " + platform::TRegistry::StoreFile(platform::HKEY_LOCAL_MACHINE) + ' ' + why;
        } catch (const platform::Exception& e) {
            store = "the settings cannot be kept: " + QString::fromStdString(e.Message());
        }
        return platform::Exception(
            ("The running QvViewer does not answer, and \"" + text.trimmed() + "\" cannot be left for it to open: " + store)
                .toStdString());
    };
    bool left = false;
    try {
        left = OpenViewerKey().UpdateStrings({kToOpen, kQueue}, [&](QStringList& values) {
            // Example: with ToOpen "a", leaving "b" and then "c" gives the queue "b", NUL, "c",
            // NUL, and ToOpen still holds only "a".
            if (values[0].isEmpty()) values[0] = text;
            else values[1] += text + kEnd;
        });
    } catch (const platform::Exception&) {
        // The store's own warning on stderr gives the system's reason.
        throw notLeft("cannot be written");
    }
    // UpdateStrings answering false is reported as a full store.
    if (!left) throw notLeft("is full");
}

QStringList TakeHandOvers() {
    QStringList taken;
    try {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kViewerKey, false)) return {};
        // Polled: only a store with something in it is locked.
        if (StoredText(reg, kToOpen).isEmpty() && StoredText(reg, kQueue).isEmpty()) return {};
        QStringList values;
        if (!reg.UpdateStrings({kToOpen, kQueue}, [&](QStringList& stored) {
                values = stored;
                // Clearing happens inside the same locked update as the read, so a text written
                // meanwhile is neither lost nor taken twice.
                stored = QStringList{QString(), QString()};
            }))
            return {};
        if (!values[0].isEmpty()) taken << values[0];
        // For ToOpen "a" and that queue, the result is a, b, c: oldest first.
        taken << values[1].split(kEnd, Qt::SkipEmptyParts);
    } catch (const platform::Exception&) {
        return {};
    }
    return taken;
}
