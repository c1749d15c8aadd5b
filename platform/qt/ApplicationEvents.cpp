// The application's hints, tool-tip settings, help call and events, fed by an event filter on
// everything the application delivers.
#include "platform/qt/Application.h"

#include "platform/qt/Guarded.h"
#include "platform/qt/SysColors.h"

#include <QAbstractEventDispatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QUrl>
#include <QWindowStateChangeEvent>

namespace platform {

// The filter behind Application's hint, tool-tip and event properties. WatchApplicationEvents
// creates it as a child of the application, so the application deletes it.
class ApplicationEvents : public QObject {
public:
    explicit ApplicationEvents(Application& app) : QObject(&app), app_(app) {
        // A filter on the application object sees every event delivered to any object, before that
        // object's own filters do.
        app.installEventFilter(this);
        connect(&app, &QGuiApplication::applicationStateChanged, this, &ApplicationEvents::StateChanged);
        // aboutToBlock fires each time the loop has nothing left to do and is about to wait.
        // Without a dispatcher, OnIdle never runs.
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
            connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &ApplicationEvents::Idle);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::StatusTip:
            // Not consumed: a main window's own status bar still shows it.
            app_.SetHint(static_cast<QStatusTipEvent*>(event)->tip());
            break;
        case QEvent::ToolTip:
            // Returning true keeps the widget's own tool-tip handling from running.
            if (ToolTip(receiver, static_cast<QHelpEvent*>(event))) return true;
            break;
        case QEvent::WindowStateChange:
            // Only the main form's minimize and restore reach OnMinimize and OnRestore; state
            // changes of other windows pass through.
            if (receiver == app_.MainForm()) MainFormStateChanged(static_cast<QWindowStateChangeEvent*>(event));
            break;
        default:
            break;
        }
        // OnMessage sees only spontaneous events, those from the window system, not events the
        // program sent or posted. It runs after the cases above, so a status tip sets the hint
        // even when OnMessage handles the event.
        if (!app_.OnMessage || !event->spontaneous()) return false;
        bool handled = false;
        app_.OnMessage(receiver, event, handled);
        return handled;
    }

private:
    // True when the tip was dealt with here: none at all, or shown with the application's settings.
    bool ToolTip(QObject* receiver, QHelpEvent* event) {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget) return false;
        if (!app_.ShowHint()) {
            QToolTip::hideText();
            return true;
        }
        // Item views and other widgets with tips of their own are left to themselves.
        QString text = widget->toolTip();
        // With no OnShowHint and HintHidePause at -1, nothing here would differ from Qt's own tip,
        // so the event is left to Qt.
        if (text.isEmpty() || (!app_.OnShowHint && app_.HintHidePause() < 0)) return false;
        bool canShow = true;
        if (app_.OnShowHint) app_.OnShowHint(text, canShow, *event);
        // OnShowHint may change the text or forbid the tip. The last argument is how long the tip
        // stays, and -1 has Qt choose a time from the text's length.
        if (canShow) QToolTip::showText(event->globalPos(), text, widget, QRect(), app_.HintHidePause());
        else QToolTip::hideText();
        return true;
    }

    void MainFormStateChanged(const QWindowStateChangeEvent* event) {
        const bool was = event->oldState() & Qt::WindowMinimized;
        // The new state is read from the window, because the event carries only the old one.
        // Minimize fires on entering the minimized state and restore on leaving it, whatever else
        // changed.
        const bool is = app_.MainForm()->windowState() & Qt::WindowMinimized;
        if (!was && is && app_.OnMinimize) app_.OnMinimize(&app_);
        if (was && !is && app_.OnRestore) app_.OnRestore(&app_);
    }

    void StateChanged(Qt::ApplicationState state) {
        // Slots are outside notify's boundary.
        Guarded(
            [&] {
                if (state == Qt::ApplicationActive) {
                    if (app_.OnActivate) app_.OnActivate(&app_);
                } else if (active_ && app_.OnDeactivate) {
                    app_.OnDeactivate(&app_);
                }
            },
            &app_);
        // Records whether the application is now active, for the next state change to test.
        active_ = state == Qt::ApplicationActive;
    }

    void Idle() {
        if (!app_.OnIdle) return;
        bool done = true;
        // done starts true, so OnIdle runs once per wait unless the handler sets it false.
        Guarded([&] { app_.OnIdle(&app_, done); }, &app_);
        // Not done: the loop must not wait, so it comes straight back here.
        if (!done) QAbstractEventDispatcher::instance()->wakeUp();
    }

    Application& app_;
    bool active_ = false;
};

namespace {
// Tool tips wait HintPause before they show.
class HintPauseStyle : public QProxyStyle {
public:
    explicit HintPauseStyle(const QString& base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        const Application* app = Application::Instance();
        // Only the tool-tip delay is answered from the application; every other hint goes to the
        // base style.
        if (hint == SH_ToolTip_WakeUpDelay && app) return app->HintPause();
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};
} // namespace

void Application::WatchApplicationEvents() {
    // The starting HintColor is only stored here; the tool-tip palette changes only through
    // SetHintColor.
    hintColor_ = clInfoBk;
    new ApplicationEvents(*this);
}

void Application::SetHint(const QString& hint) {
    // An unchanged hint returns early, so OnHint fires only on a real change.
    if (hint == hint_) return;
    hint_ = hint;
    if (OnHint) OnHint(this);
}

void Application::SetHintColor(TColor color) {
    hintColor_ = color;
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ToQColor(color));
    QToolTip::setPalette(palette);
}

int Application::HintPause() const {
    // -1 means not set: the current style's delay is read instead, so HintPause reports the
    // default until SetHintPause is called.
    return hintPause_ >= 0 ? hintPause_ : style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
}

void Application::SetHintPause(int ms) {
    if (ms == HintPause()) return;
    const bool styled = hintPause_ >= 0;
    hintPause_ = ms;
    // The proxy style is installed only on the first set. Later sets just store the value, which
    // the style reads back through Application::Instance.
    if (!styled) setStyle(new HintPauseStyle(style()->name()));
}

bool Application::HelpCommand(int command, int data) {
    bool callHelp = true;
    bool result = false;
    // OnHelp's result stands unless the handler leaves CallHelp true and the help file exists. In
    // that case the result is whether the desktop could open the file.
    if (OnHelp) result = OnHelp(command, data, callHelp);
    if (callHelp && QFileInfo::exists(helpFile_)) result = QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile_));
    return result;
}

} // namespace platform
