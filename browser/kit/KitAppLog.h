#pragma once
// The application object's exception hook and its ".LOG" writer: entries numbered and stamped
// under a header per run, control words, a size limit with its action. The log is replaced
// atomically at every entry and never grows past kLogLimit: the oldest lines go first.
#include "kit/base/KitApplication.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

class QTextStream;

namespace KitLog {
Q_NAMESPACE
enum TKitLogAction { laNone, laClearLog, laBackupLog };
Q_ENUM_NS(TKitLogAction)
} // namespace KitLog
using KitLog::TKitLogAction;
using enum KitLog::TKitLogAction;

using TKitExceptionEvent = std::function<void(QObject* Sender, const std::exception& E, bool& Cancel)>;
using TKitMaxLogSizeEvent = std::function<void(QObject* Sender, const QString& LogName, bool& Cancel)>;
using TKitOnHeaderWrite = std::function<void(QObject* Sender, QTextStream& Target)>;

class TKitApplicationLog : public QObject {
    Q_OBJECT
public:
    // Reads its options, log file, title and version from application at every call.
    explicit TKitApplicationLog(TKitApplication& application);

    // The size limit in bytes; 100 or less means none.
    int LogMaxsize() const { return maxSize_; }
    void SetLogMaxsize(int bytes) { maxSize_ = bytes; }
    TKitLogAction LogMaxAction() const { return maxAction_; }
    void SetLogMaxAction(TKitLogAction action) { maxAction_ = action; }

    TKitExceptionEvent OnException;
    TKitMaxLogSizeEvent OnMaxLogSize;
    TKitOnHeaderWrite OnHeaderWrite;

    // The application's exception handler: OnException may cancel; with aoLogException the entry
    // is logged; then the application shows the exception.
    void HandleException(QObject* Sender, const std::exception& E);
    // Makes HandleException the application's exception handler.
    void HookApplication();
    // Logs the exception being handled; nothing outside a handler.
    void LogException(QObject* Sender);
    void LogException(QObject* Sender, const std::exception& E);
    // One entry, or a control word: "#CR" an empty line, "#Header" the header, "#Line" 80 "*".
    // Failures to write end the call silently.
    void WriteLog(const QString& Text);

    // Entries run this far at most; older lines are dropped.
    static constexpr qint64 kLogLimit = 4 << 20;
    // laBackupLog keeps the backups ".l0" to ".l9"; with all taken the log is appended to.
    static constexpr int kMaxBackups = 10;

private:
    void WriteHeader(QTextStream& out);
    TKitApplication& app_;
    int maxSize_ = -1;
    TKitLogAction maxAction_ = laNone;
    bool written_ = false;
    int entries_ = 0;
};

// The log of KitApplication() (made on first use, freed with it); null without an application object.
TKitApplicationLog* KitApplicationLog();

// The entry of an exception: message, ", Address: " and the address; a named Sender gives
// "Class (Name: name): " before it, any other Sender "Class: ".
QString KitExceptionEntry(QObject* Sender, const std::exception& E);
// Where E was made as an offset into the program file (16 hexadecimal digits, for addr2line);
// zeros when it is not known.
QString KitExceptionAddress(const std::exception& E);
// The log's date and time: the locale's short date and its long time without the time zone.
QString KitLogDate(const QDateTime& t);
QString KitLogTime(const QDateTime& t);
