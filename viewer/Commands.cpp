/*
 * Keeps one cached answer to whether the clipboard holds an image, refreshed on the clipboard's
 * change signal or on request. Listeners are told only when that answer flips. The watch is built
 * on first use and is never deleted.
 */
#include "viewer/Commands.h"

#include "image/qt/PGClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <vector>

namespace {
// The cached answer and the notice of its changes.
class ClipboardWatch : public QObject {
public:
    ClipboardWatch() {
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { Refresh(); });
        holdsImage = ClipboardHasBitmap();
    }
    void Refresh() {
        const bool now = ClipboardHasBitmap();
        // A repeated notice for an unchanged state costs one clipboard query and no callbacks.
        if (now == holdsImage) return;
        holdsImage = now;
        // Entries whose context object has been destroyed are skipped; each live callback runs
        // through Guarded.
        for (const auto& [context, f] : listeners)
            if (context) Guarded(f);
    }
    bool holdsImage = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
};

ClipboardWatch& Watch() {
    static ClipboardWatch* watch = new ClipboardWatch; // lives as long as the clipboard
    return *watch;
}
} // namespace

void RefreshClipboardState() { Watch().Refresh(); }

bool ClipboardHoldsImage() { return Watch().holdsImage; }

void OnClipboardStateChange(QObject* context, std::function<void()> f) {
    auto& listeners = Watch().listeners;
    // Dead entries are pruned only when a new listener registers; until then Refresh skips them.
    std::erase_if(listeners, [](const auto& l) { return l.first.isNull(); });
    listeners.emplace_back(context, std::move(f));
}
