#pragma once
// Handlers that Qt calls (menu items, buttons, timers, menus about to show, other slots) run
// through here: an exception a handler raises goes to the application's error display where it
// arises. Qt is not exception-safe: one unwinding through its frames leaks and can leave a menu
// or a shortcut half done.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include <utility>

namespace platform {

// Hands the exception being handled to the application's handler with sender; only in a catch.
void ReportCurrentException(QObject* sender);

template <class F>
void Guarded(F&& f, QObject* sender = nullptr) {
    try {
        f();
    } catch (...) {
        ReportCurrentException(sender);
    }
}

// Runs f when action is triggered, for as long as context lives.
template <class F>
void OnTriggered(QAction* action, QObject* context, F f) {
    QObject::connect(action, &QAction::triggered, context, [f = std::move(f)] { Guarded(f); });
}

// Runs f when menu is about to show, for as long as context lives.
template <class F>
void OnAboutToShow(QMenu* menu, QObject* context, F f) {
    QObject::connect(menu, &QMenu::aboutToShow, context, [f = std::move(f)] { Guarded(f); });
}

// Runs f when button is clicked, for as long as context lives.
template <class F>
void OnClicked(QAbstractButton* button, QObject* context, F f) {
    QObject::connect(button, &QAbstractButton::clicked, context, [f = std::move(f)] { Guarded(f); });
}

} // namespace platform
