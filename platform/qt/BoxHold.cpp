#include "platform/qt/BoxHold.h"

#include "platform/qt/Guarded.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <deque>

namespace platform {

namespace {

// GUI thread only, as the holds and ShowOrHold.
int g_holds = 0;
std::deque<std::function<void()>> g_held;
bool g_pending = false; // a showing is posted, or waits for a popup to close
bool g_showing = false; // a held box is up: the next one follows it, not on top of it

void PostShowing();

// Posts the showing again once the popup has closed (hidden or destroyed).
class PopupWatch : public QObject {
public:
    explicit PopupWatch(QWidget* popup) : popup_(popup) {
        popup->installEventFilter(this);
        connect(popup, &QObject::destroyed, this, [this] { Closed(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) Closed();
        return false;
    }

private:
    void Closed() {
        if (done_) return;
        done_ = true;
        if (popup_) popup_->removeEventFilter(this);
        deleteLater();
        g_pending = false;
        PostShowing();
    }

    QPointer<QWidget> popup_;
    bool done_ = false;
};

void ShowHeld() {
    g_pending = false;
    // A hold that lives posts again when it ends; a box that is up shows the rest after it.
    if (g_holds > 0 || g_showing || g_held.empty()) return;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        g_pending = true;
        new PopupWatch(popup);
        return;
    }
    g_showing = true;
    while (!g_held.empty() && !QApplication::activePopupWidget()) {
        const std::function<void()> show = std::move(g_held.front());
        g_held.pop_front();
        Guarded(show);
    }
    g_showing = false;
    if (!g_held.empty()) PostShowing();
}

void PostShowing() {
    if (g_pending || !qApp) return;
    g_pending = true;
    QMetaObject::invokeMethod(qApp, [] { ShowHeld(); }, Qt::QueuedConnection);
}

} // namespace

BoxHold::BoxHold() { ++g_holds; }

BoxHold::~BoxHold() {
    if (--g_holds == 0 && !g_held.empty()) PostShowing();
}

void ShowOrHold(std::function<void()> show) {
    if (g_holds == 0) return show();
    g_held.push_back(std::move(show));
}

} // namespace platform
