/*
 * Makes the application object the place where exceptions from event handling end. notify catches
 * whatever a handler throws. HandleCurrentException turns it into a std::exception, and
 * HandleException drops EAbort and passes the rest to OnException or to ShowException. Error and
 * message boxes go through RunOnGuiThread, which calls directly on the GUI thread and otherwise
 * blocks on a queued call. They also go through ShowOrHold, so a box that only informs waits while
 * a BoxHold lives. The error-box hook is a global shared between threads and read only under
 * g_hookMutex.
 */
#include "platform/qt/Application.h"

#include "platform/Exception.h"
#include "platform/qt/BoxHold.h"

#include <QMessageBox>
#include <QThread>

#include <csignal>
#include <mutex>
#include <new>
#include <optional>

namespace platform {

namespace {
// Guards g_errorBoxHook only. ShowExceptions copies the hook under it and calls the copy unlocked,
// so a hook that shows a box or sets another hook does not wait on this mutex.
std::mutex g_hookMutex;
Application::ErrorBoxHook g_errorBoxHook;

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs f on the GUI thread and waits for it.
template <class F>
void RunOnGuiThread(F&& f) {
    if (OnGuiThread()) {
        f();
    } else {
        // BlockingQueuedConnection returns only after the GUI thread has run f, so f may capture
        // the caller's locals by reference, as ShowException and QtMessageBox do. The GUI thread's
        // event loop must be running for that call to return.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // A write past the file-size limit must fail as a full disk does (and be reported by the
    // save), not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Whatever SetMessageBoxHook hands back is kept here and handed back to it by the destructor.
    previousHook_ = SetMessageBoxHook(QtMessageBox);
    WatchApplicationEvents();
}

Application::~Application() { SetMessageBoxHook(std::move(previousHook_)); }

Application* Application::Instance() { return dynamic_cast<Application*>(QCoreApplication::instance()); }

bool Application::notify(QObject* receiver, QEvent* event) {
    // Qt goes on with a focus change or a paint once its handlers have returned: their boxes wait.
    std::optional<BoxHold> hold;
    switch (event->type()) {
    case QEvent::FocusAboutToChange:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Paint:
        hold.emplace();
        break;
    default:
        break;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleCurrentException(receiver);
    }
    // Reached only after an exception was caught: the event counts as not handled.
    return false;
}

void Application::HandleCurrentException(QObject* sender) {
    try {
        // Rethrowing the current exception lets the catch clauses below sort it. Outside a catch
        // there is nothing to rethrow, and std::terminate runs.
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc gets a fixed text, since its what() text is up to the library.
        HandleException(sender, Exception("Out of memory"));
    } catch (const std::exception& e) {
        HandleException(sender, e);
    } catch (...) {
        HandleException(sender, Exception("Unknown exception"));
    }
}

void Application::HandleException(QObject* sender, const std::exception& e) {
    // EAbort is the silent exception: nothing is reported, neither to OnException nor in a box.
    if (dynamic_cast<const EAbort*>(&e)) return;
    if (OnException) {
        OnException(sender, e);
    } else {
        ShowException(e);
    }
}

QString Application::ExceptionText(const std::exception& e) {
    // A platform::Exception gives its Message(), and any other exception gives its what() text.
    const auto* own = dynamic_cast<const Exception*>(&e);
    QString text = QString::fromStdString(own ? own->Message() : std::string(e.what()));
    // The class library ends the text with a period unless it already ends in punctuation.
    if (!text.isEmpty() && text.back() > QChar('.')) text += '.';
    return text;
}

void Application::ShowException(const std::exception& e) {
    const QString text = ExceptionText(e);
    const QString caption = Title();
    ErrorBoxHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_errorBoxHook;
    }
    if (hook) {
        hook(text, caption);
        return;
    }
    // caption and text are copied into the inner lambda because, while a hold lives, it runs after
    // this call has returned.
    RunOnGuiThread([&] { ShowOrHold([caption, text] { QMessageBox::critical(QApplication::activeWindow(), caption, text); }); });
}

// A null title_ means the title was never set. SetTitle stores an empty but non-null string for a
// null argument, so once it has been set, even to nothing, the display name is no longer used.
QString Application::Title() const { return title_.isNull() ? applicationDisplayName() : title_; }

void Application::SetTitle(const QString& title) { title_ = title.isNull() ? QStringLiteral("") : title; }

Application::ErrorBoxHook Application::SetErrorBoxHook(ErrorBoxHook hook) {
    std::lock_guard lock(g_hookMutex);
    // Swapping leaves the old hook in the parameter, which is returned, so a test can put it back
    // afterwards.
    std::swap(g_errorBoxHook, hook);
    return hook;
}

MsgBoxResult QtMessageBox(const std::string& text, const std::string& caption, MsgBoxButtons buttons) {
    // Without a QApplication no widget can be shown, so every box answers OK.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return MsgBoxResult::OK;
    MsgBoxResult result = MsgBoxResult::OK;
    RunOnGuiThread([&] {
        const QString title = QString::fromStdString(caption), message = QString::fromStdString(text);
        // An OK-only box needs no answer, so it may be held and result keeps its OK.
        if (buttons == MsgBoxButtons::OK) {
            ShowOrHold([title, message] {
                QMessageBox::warning(QApplication::activeWindow(), title, message, QMessageBox::Ok, QMessageBox::Ok);
            });
            return;
        }
        // A box with Cancel is shown at once, even while boxes are held, because the caller needs
        // its answer. Any answer other than Ok counts as Cancel.
        const auto answer =
            QMessageBox::warning(QApplication::activeWindow(), title, message, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        result = answer == QMessageBox::Ok ? MsgBoxResult::OK : MsgBoxResult::Cancel;
    });
    return result;
}

} // namespace platform
