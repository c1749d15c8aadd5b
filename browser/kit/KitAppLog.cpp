/*
 * Implements the log writer and exception hook declared in the header. WriteLog builds the text to
 * add in memory: a header, a control word, or a numbered and stamped entry. StoreLog then reads
 * back at most kLogLimit bytes of the old log, appends the new text, drops the oldest lines and
 * replaces the file through an atomic writer. A log past LogMaxsize is first offered to
 * OnMaxLogSize, then cleared or renamed to a free backup. entries_ and written_ change only after
 * a successful store, so a failed write leaves the numbering and the first-in-run header pending.
 */
#include "browser/kit/KitAppLog.h"

#include "kit/base/KitUtils.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Stream.h"
#include "platform/qt/Application.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

const QString kStars(80, QLatin1Char('*'));

// At most limit bytes from the end of path, starting at a line; empty when it cannot be read.
QByteArray ReadTail(const QString& path, qint64 limit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    if (size <= limit) return file.readAll();
    // The read starts mid-file, so the partial first line is dropped. With limit 10 and tail
    // "ab\ncdef\ngh", the result is "cdef\ngh". A tail with no newline is kept whole.
    file.seek(size - limit);
    QByteArray tail = file.read(limit);
    const qsizetype line = tail.indexOf('\n');
    return line < 0 ? tail : tail.mid(line + 1);
}

// The oldest lines dropped until content fits in limit.
void KeepNewest(QByteArray& content, qint64 limit) {
    if (content.size() <= limit) return;
    const qsizetype cut = content.size() - limit;
    // The search starts at cut-1 so that a newline just before the cut ends the removal exactly at
    // cut. With 12 bytes, limit 8 and a newline at byte 3, 4 bytes go. Otherwise the partial line
    // after the cut goes too. With no newline at all, exactly cut bytes go, even mid-line.
    const qsizetype line = content.indexOf('\n', cut - 1);
    content.remove(0, line < 0 ? cut : line + 1);
}

// Replaces path with its kept tail (none when fresh) and added, atomically; false on any failure.
bool StoreLog(const QString& path, const QByteArray& added, bool fresh) {
    try {
        // A fresh log discards the old content, which has already been cleared or renamed away.
        QByteArray content = fresh ? QByteArray() : ReadTail(path, TKitApplicationLog::kLogLimit);
        content += added;
        KeepNewest(content, TKitApplicationLog::kLogLimit);
        // Any exception from reading, writing or committing becomes false, and WriteLog then
        // returns without advancing its counters.
        platform::AtomicFileWriter writer(path.toStdString());
        writer.GetStream().WriteBuffer(content.constData(), static_cast<std::size_t>(content.size()));
        writer.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Renames the log to the first free backup name; false when none is free or the rename fails.
bool BackUpLog(const QString& path) {
    for (int n = 0; n < TKitApplicationLog::kMaxBackups; ++n) {
        // The log's extension is replaced by ".l0", ".l1" and so on in turn.
        const std::string backup = platform::ChangeFileExt(path.toStdString(), ".l" + std::to_string(n));
        // Never over an existing backup, even one made between our look and the rename.
        if (::renameat2(AT_FDCWD, path.toLocal8Bit().constData(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // EEXIST only means this backup name is taken, so the next is tried; any other error gives
        // up.
        if (errno != EEXIST) return false;
    }
    return false;
}

QString ApplicationTitle() {
    const platform::Application* app = platform::Application::Instance();
    // Without a platform application object, Qt's application name stands in.
    return app ? app->Title() : QCoreApplication::applicationName();
}

} // namespace

QString KitLogDate(const QDateTime& t) { return QLocale::system().toString(t.date(), QLocale::ShortFormat); }

QString KitLogTime(const QDateTime& t) {
    // Logs have no use for the zone; it also differs between systems of one site.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Qt formats write the time zone as runs of 't'; each run and its surrounding spaces go, so
    // "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return QLocale::system().toString(t.time(), format.trimmed());
}

QString KitExceptionAddress(const std::exception& E) {
    quintptr offset = 0;
    if (const auto* own = dynamic_cast<const platform::Exception*>(&E); own && own->Address()) {
        Dl_info info {};
        if (::dladdr(own->Address(), &info) && info.dli_fbase)
            offset = reinterpret_cast<quintptr>(own->Address()) - reinterpret_cast<quintptr>(info.dli_fbase);
    }
    // The offset is padded to 16 uppercase hex digits: 0x1a2b gives "0000000000001A2B".
    return QStringLiteral("%1").arg(offset, 16, 16, QLatin1Char('0')).toUpper();
}

QString KitExceptionEntry(QObject* Sender, const std::exception& E) {
    const auto* own = dynamic_cast<const platform::Exception*>(&E);
    const QString message = QString::fromStdString(own ? own->Message() : std::string(E.what()));
    const QString text = message + QStringLiteral(", Address: ") + KitExceptionAddress(E);
    if (!Sender) return text;
    const QString cls = QString::fromLatin1(Sender->metaObject()->className());
    if (!Sender->objectName().isEmpty()) return cls + QStringLiteral(" (Name: ") + Sender->objectName() + "): " + text;
    return cls + QStringLiteral(": ") + text;
}

TKitApplicationLog::TKitApplicationLog(TKitApplication& application) : QObject(&application), app_(application) {}

TKitApplicationLog* KitApplicationLog() {
    TKitApplication* app = KitApplication();
    if (!app) return nullptr;
    // An existing log is reused; a new one gets the application as parent, which frees it.
    auto* log = app->findChild<TKitApplicationLog*>(QString(), Qt::FindDirectChildrenOnly);
    return log ? log : new TKitApplicationLog(*app);
}

void TKitApplicationLog::HookApplication() {
    platform::Application* app = platform::Application::Instance();
    if (!app) return;
    // The QPointer lets a destroyed log fall back to the application showing the exception itself.
    app->OnException = [log = QPointer<TKitApplicationLog>(this)](QObject* sender, const std::exception& e) {
        if (log) log->HandleException(sender, e);
        else platform::Application::Instance()->ShowException(e);
    };
}

void TKitApplicationLog::HandleException(QObject* Sender, const std::exception& E) {
    platform::Application* app = platform::Application::Instance();
    try {
        bool cancel = false;
        if (OnException) OnException(Sender, E, cancel);
        if (cancel) return;
        if (app_.Options() & aoLogException) LogException(Sender, E);
    } catch (const std::exception& inHandler) {
        // The handler runs inside the application's exception boundary: nothing may leave it.
        if (app) app->ShowException(inHandler);
    }
    // The exception is shown whether or not it was logged; only a cancel from OnException skips
    // this.
    if (app) app->ShowException(E);
}

void TKitApplicationLog::LogException(QObject* Sender) {
    // Outside a catch handler there is no current exception, so nothing is logged.
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        LogException(Sender, e);
    } catch (...) {
        // Only the class library's exceptions have a message to log.
    }
}

void TKitApplicationLog::LogException(QObject* Sender, const std::exception& E) { WriteLog(KitExceptionEntry(Sender, E)); }

void TKitApplicationLog::WriteHeader(QTextStream& out) {
    const QDateTime now = QDateTime::currentDateTime();
    out << "\nLogFile started: " << KitLogDate(now) << ' ' << KitLogTime(now) << '\n';
    out << "Application    : " << ApplicationTitle() << '\n';
    out << "Path/ExeName   : " << QString::fromStdString(platform::ProgramFileName()) << '\n';
    if (!KitIsBlank(app_.VersionText())) out << "Version        : " << app_.VersionText() << '\n';
    if (OnHeaderWrite) OnHeaderWrite(&app_, out);
    out << kStars << "\n\nEntries:\n";
}

void TKitApplicationLog::WriteLog(const QString& Text) {
    const QString path = app_.LogFile();
    if (path.isEmpty()) return; // no log folder: the application said so when it looked for one
    bool fresh = false;
    // A limit of 100 bytes or less turns the size check off.
    if (maxSize_ > 100) {
        const QFileInfo info(path);
        if (info.exists() && info.size() > maxSize_) {
            bool cancel = false;
            if (OnMaxLogSize) OnMaxLogSize(&app_, path, cancel);
            if (cancel) return;
            // A backup that cannot be made leaves the log to be appended to, never truncated.
            fresh = maxAction_ == laClearLog || (maxAction_ == laBackupLog && BackUpLog(path));
        }
    }
    const unsigned options = app_.Options();
    const bool firstInRun = !written_;
    QString added;
    QTextStream out(&added);
    // A header goes out when the log starts afresh, or on the run's first write when aoLogHeader
    // is set.
    if (fresh || (firstInRun && (options & aoLogHeader))) WriteHeader(out);
    // The entry number is counted locally and kept only if the store succeeds.
    int entry = entries_;
    if (Text == QLatin1String("#CR")) {
        out << '\n';
    } else if (Text == QLatin1String("#Header")) {
        WriteHeader(out);
    } else if (Text == QLatin1String("#Line")) {
        out << kStars << '\n';
    } else {
        ++entry;
        const QDateTime now = QDateTime::currentDateTime();
        // With aoLogNr, entry 7 is written as "00007: ".
        if (options & aoLogNr) out << QStringLiteral("%1: ").arg(entry, 5, 10, QLatin1Char('0'));
        out << Text;
        if (options & aoLogTime) out << " [" << KitLogTime(now) << ']';
        if (options & aoLogDate) out << " [" << KitLogDate(now) << ']';
        out << '\n';
    }
    out.flush();
    // The old content is also dropped on the run's first write when aoLogAlwaysClear is set.
    if (!StoreLog(path, added.toUtf8(), fresh || (firstInRun && (options & aoLogAlwaysClear)))) return;
    entries_ = entry;
    written_ = true;
}
