#pragma once
// The application object: the event loop's exception boundary and the GUI side of message boxes.
#include "platform/MessageBox.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

namespace platform {

class Application : public QApplication {
public:
    // Installs the Qt message box behind platform::ShowMessageBox for its lifetime.
    Application(int& argc, char** argv);
    ~Application() override;

    // No exception leaves an event handler, timer or slot: it is caught here and handed on.
    bool notify(QObject* receiver, QEvent* event) override;

    // OnException takes the place of ShowException when set (the kit's exception log hooks in here).
    std::function<void(QObject* sender, const std::exception& e)> OnException;
    void HandleException(QObject* sender, const std::exception& e);
    // An error box with the exception's text, a period added when the text ends in a letter or
    // digit, and the title as caption.
    void ShowException(const std::exception& e);
    static QString ExceptionText(const std::exception& e);

    // The application title (task-bar text, caption of error boxes).
    QString Title() const;
    void SetTitle(const QString& title);

    // Replaces the error box of ShowException, so tests capture instead of showing; returns the previous one.
    using ErrorBoxHook = std::function<void(const QString& text, const QString& caption)>;
    static ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

    static Application* Instance();

    // The program's main window (the class library's Application.MainForm); null until set.
    QWidget* MainForm() const { return mainForm_; }
    void SetMainForm(QWidget* form) { mainForm_ = form; }

private:
    QPointer<QWidget> mainForm_;
    MessageBoxHook previousHook_;
};

// A QMessageBox (warning icon) shown on the GUI thread; from another thread the call blocks
// until the box has been answered there. Answers OK when no QApplication runs.
MsgBoxResult QtMessageBox(const std::string& text, const std::string& caption, MsgBoxButtons buttons);

} // namespace platform
