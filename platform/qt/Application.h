#pragma once
// The application object: the event loop's exception boundary and the GUI side of message boxes.
#include "platform/MessageBox.h"
#include "platform/Types.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class QHelpEvent;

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
    // The same for the exception being handled, whatever its type; only in a catch.
    void HandleCurrentException(QObject* sender);
    // An error box with the exception's text, a period added when the text ends in a letter or
    // digit, and the title as caption; it waits while boxes are held (BoxHold.h).
    void ShowException(const std::exception& e);
    static QString ExceptionText(const std::exception& e);

    // The application title (task-bar text, caption of error boxes); the program's name until set.
    // It is no display name: Qt would append that to every window's title.
    QString Title() const;
    void SetTitle(const QString& title);

    // Replaces the error box of ShowException, so tests capture instead of showing; returns the previous one.
    using ErrorBoxHook = std::function<void(const QString& text, const QString& caption)>;
    static ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

    static Application* Instance();

    // The program's main window (the class library's Application.MainForm); null until set.
    QWidget* MainForm() const { return mainForm_; }
    void SetMainForm(QWidget* form) { mainForm_ = form; }

    // The hint: the status tip of what the mouse is over, or of the highlighted menu item; a
    // change fires OnHint.
    QString Hint() const { return hint_; }
    void SetHint(const QString& hint);
    // Tool tips: ShowHint off shows none; HintColor is their background; HintPause is the delay
    // before one shows and HintHidePause how long it stays, in ms (-1: as long as its text needs).
    // HintShortPause and UpdateFormatSettings are kept only: Qt has no delay between neighbouring
    // tips, and it takes the locale's formats at start.
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on) { showHint_ = on; }
    TColor HintColor() const { return hintColor_; }
    void SetHintColor(TColor color);
    int HintPause() const;
    void SetHintPause(int ms);
    int HintHidePause() const { return hintHidePause_; }
    void SetHintHidePause(int ms) { hintHidePause_ = ms; }
    int HintShortPause() const { return hintShortPause_; }
    void SetHintShortPause(int ms) { hintShortPause_ = ms; }
    bool UpdateFormatSettings() const { return updateFormatSettings_; }
    void SetUpdateFormatSettings(bool on) { updateFormatSettings_ = on; }
    // The help file and the help call: OnHelp first; unless it clears CallHelp the file opens.
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& file) { helpFile_ = file; }
    bool HelpCommand(int command, int data);

    // The application's events (Sender is the application). OnIdle runs when the event loop is
    // about to wait; Done false has it run again at once. OnMessage sees each event from the window
    // system first; Handled stops it.
    std::function<void(QObject* Sender)> OnActivate, OnDeactivate, OnHint, OnMinimize, OnRestore;
    std::function<void(QObject* Sender, bool& Done)> OnIdle;
    std::function<void(QObject* Receiver, QEvent* Msg, bool& Handled)> OnMessage;
    std::function<void(QString& HintStr, bool& CanShow, QHelpEvent& HintInfo)> OnShowHint;
    std::function<bool(int Command, int Data, bool& CallHelp)> OnHelp;

private:
    void WatchApplicationEvents();
    QPointer<QWidget> mainForm_;
    QString title_;
    QString hint_;
    bool showHint_ = true;
    TColor hintColor_;
    int hintPause_ = -1;
    int hintHidePause_ = -1;
    int hintShortPause_ = 50;
    bool updateFormatSettings_ = true;
    QString helpFile_;
    MessageBoxHook previousHook_;
};

// A QMessageBox (warning icon) shown on the GUI thread; from another thread the call blocks
// until the box has been answered there. Answers OK when no QApplication runs. A box with OK alone
// waits while boxes are held (BoxHold.h) and answers OK at once; a question is shown at once, as
// it must answer.
MsgBoxResult QtMessageBox(const std::string& text, const std::string& caption, MsgBoxButtons buttons);

} // namespace platform
