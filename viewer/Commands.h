#pragma once
// Menu items and buttons run their commands through here: an exception a command raises goes to
// the application's error display where it arises, never into Qt's own code.
#include <QAction>
#include <QMenu>

#include <exception>
#include <functional>
#include <utility>

void ReportException(const std::exception& e);

template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ReportException(e);
    }
}

// Runs f when action is triggered, for as long as context lives.
template <class F>
void OnTriggered(QAction* action, QObject* context, F f) {
    QObject::connect(action, &QAction::triggered, context, [f = std::move(f)] { Guarded(f); });
}

// Runs f when menu is about to show.
template <class F>
void OnAboutToShow(QMenu* menu, QObject* context, F f) {
    QObject::connect(menu, &QMenu::aboutToShow, context, [f = std::move(f)] { Guarded(f); });
}

// Whether the clipboard holds an image. Asked of the clipboard once per change notice (a live
// query is a round trip to the clipboard's owner), and again on RefreshClipboardState, for
// display servers that send no notice.
bool ClipboardHoldsImage();
void RefreshClipboardState();
// Runs f (for as long as context lives) whenever the answer changes, so that the paste commands
// and their shortcuts follow at once.
void OnClipboardStateChange(QObject* context, std::function<void()> f);
