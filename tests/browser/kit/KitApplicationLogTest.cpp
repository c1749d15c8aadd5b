// The application's exception log: entries, header and control words per run and option set, the
// size limit and its actions, the hard limit, unwritable folders, and the exception hook.
#include "browser/kit/KitAppLog.h"

#include "kit/base/KitApplication.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The 80-star line closes each header and is also what "#Line" writes.
const std::string kStars(80, '*');

// Sets the application title that Header() expects and points kit_ at the test's log file with
// version "2.1"; the title is put back in TearDown.
class KitApplicationLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousTitle_ = platform::Application::Instance()->Title();
        platform::Application::Instance()->SetTitle("LogTest");
        kit_ = std::make_unique<TKitApplication>();
        kit_->SetLogPathMode(3);
        kit_->SetLogFile(QString::fromStdString(LogPath().string()));
        kit_->SetVersionText("2.1");
    }
    void TearDown() override {
        kit_.reset();
        platform::Application::Instance()->SetTitle(previousTitle_);
    }

    fs::path LogPath() const { return qvtest::TestDir() / "app.LOG"; }
    // A new run of the program: a fresh log object on the same file.
    std::unique_ptr<TKitApplicationLog> NewRun() { return std::make_unique<TKitApplicationLog>(*kit_); }
    std::string ReadLog() const {
        const auto bytes = qvtest::ReadFileBytes(LogPath());
        return std::string(bytes.begin(), bytes.end());
    }
    // The ofstream truncates, so each case starts from exactly this text.
    void WriteFile(const fs::path& path, const std::string& text) const { std::ofstream(path) << text; }
    // The log with its stamps replaced: "<stamp>" in the header, " [<time>]" and " [<date>]" in entries.
    std::string Normalised() const {
        QString text = QString::fromStdString(ReadLog());
        // The header stamp is replaced first, so that its brackets, if any, never meet the
        // patterns below.
        text.replace(QRegularExpression("LogFile started: [^\\n]*"), "LogFile started: <stamp>");
        // The date is replaced before the time pattern runs; the lookahead (?!<date>) then skips
        // the date placeholder and turns any other bracketed text on a line into " [<time>]", so
        // "x [t] [d]" becomes "x [<time>] [<date>]" when d is today's date.
        text.replace(" [" + KitLogDate(QDateTime::currentDateTime()) + "]", " [<date>]");
        text.replace(QRegularExpression(" \\[(?!<date>)[^\\]\\n]*\\]"), " [<time>]");
        return text.toStdString();
    }
    static std::string Header() {
        // The header starts with a blank line and ends with the stars, a blank line and
        // "Entries:"; the version line reads "2.1" from SetUp.
        return "\nLogFile started: <stamp>\nApplication    : LogTest\nPath/ExeName   : " + platform::ProgramFileName() +
               "\nVersion        : 2.1\n" + kStars + "\n\nEntries:\n";
    }

    std::unique_ptr<TKitApplication> kit_;

private:
    QString previousTitle_;
};

TEST_F(KitApplicationLogTest, EntriesHeadersAndControlWordsPerRun) {
    // Named here because it is the first case's option set, which the case names call the
    // defaults.
    const unsigned defaults = aoMouseCtrlActive | aoLogAlwaysClear | aoLogHeader | aoLogNr;
    struct Case {
        const char* name;
        unsigned options;
        std::vector<std::vector<QString>> runs;
        std::string expected; // after "old\n" was in the file
    } cases[] = {
        {"defaults: cleared at the first entry of each run", defaults, {{"a"}, {"first", "#CR", "second", "#Line"}},
         Header() + "00001: first\n\n00002: second\n" + kStars + "\n"},
        {"without clearing: appended across runs, one header per run", aoLogHeader | aoLogNr, {{"a"}, {"b", "c"}},
         "old\n" + Header() + "00001: a\n" + Header() + "00001: b\n00002: c\n"},
        {"no header, no numbers", 0, {{"plain", "#CR"}}, "old\nplain\n\n"},
        {"time then date", aoLogTime | aoLogDate, {{"x"}}, "old\nx [<time>] [<date>]\n"},
        {"time only", aoLogTime | aoLogNr, {{"x"}}, "old\n00001: x [<time>]\n"},
        {"a header on request does not count", aoLogNr, {{"a", "#Header", "b"}},
         "old\n00001: a\n" + Header() + "00002: b\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from the same file and the same option field, so earlier cases leave
        // nothing behind.
        WriteFile(LogPath(), "old\n");
        kit_->SetOptions(c.options);
        for (const auto& run : c.runs) {
            auto log = NewRun();
            for (const QString& text : run) log->WriteLog(text);
        }
        EXPECT_EQ(Normalised(), c.expected) << c.name;
    }
}

// The file starts at 201 bytes, 200 x's and a newline, which is over any limit from 101 to 200 and
// under 500.
TEST_F(KitApplicationLogTest, SizeLimitActions) {
    const std::string big(200, 'x');
    kit_->SetOptions(aoLogNr);
    struct Case {
        const char* name;
        int limit;
        TKitLogAction action;
        std::string expected;
    } cases[] = {
        {"a limit of 100 or less never acts", 100, laClearLog, big + "\n00001: e\n"},
        {"no action appends", 101, laNone, big + "\n00001: e\n"},
        {"clearing starts a fresh log with its header", 101, laClearLog, Header() + "00001: e\n"},
        {"a log within the limit is kept", 500, laClearLog, big + "\n00001: e\n"},
    };
    for (const Case& c : cases) {
        WriteFile(LogPath(), big + "\n");
        auto log = NewRun();
        log->SetLogMaxsize(c.limit);
        log->SetLogMaxAction(c.action);
        log->WriteLog("e");
        EXPECT_EQ(Normalised(), c.expected) << c.name;
    }
}

// Each 151-byte log is over the 101-byte limit, so the first write moves it to app.l0 and the
// second, finding l0 taken, to app.l1.
TEST_F(KitApplicationLogTest, BackupsTakeTheFirstFreeNumberAndNeverOverwrite) {
    kit_->SetOptions(aoLogNr);
    const fs::path l0 = qvtest::TestDir() / "app.l0", l1 = qvtest::TestDir() / "app.l1";
    auto log = NewRun();
    log->SetLogMaxsize(101);
    log->SetLogMaxAction(laBackupLog);
    WriteFile(LogPath(), std::string(150, 'a') + "\n");
    log->WriteLog("one");
    WriteFile(LogPath(), std::string(150, 'b') + "\n");
    log->WriteLog("two");
    EXPECT_EQ(qvtest::ReadFileBytes(l0).size(), 151u);
    EXPECT_EQ(qvtest::ReadFileBytes(l1).front(), 'b');
    // Only "two" follows the header, yet it is numbered 00002, because numbering carries on within
    // the run.
    EXPECT_EQ(Normalised(), Header() + "00002: two\n");

    // With every backup name taken the log is appended to, never truncated.
    for (int n = 2; n < TKitApplicationLog::kMaxBackups; ++n)
        WriteFile(qvtest::TestDir() / ("app.l" + std::to_string(n)), "kept\n");
    WriteFile(LogPath(), std::string(150, 'c') + "\n");
    log->WriteLog("three");
    // The oversized log is written to and keeps its old text.
    EXPECT_EQ(Normalised(), std::string(150, 'c') + "\n00003: three\n");
    EXPECT_FALSE(fs::exists(qvtest::TestDir() / "app.l10"));
    // app.l0 still holds its 151 bytes, so no backup was overwritten.
    EXPECT_EQ(qvtest::ReadFileBytes(l0).size(), 151u);
}

// A handler that sets cancel drops the entry and leaves the oversized file as it was; the sender
// is kit_, and the name is the full log path.
TEST_F(KitApplicationLogTest, MaxLogSizeEventCanDropTheEntry) {
    kit_->SetOptions(0);
    auto log = NewRun();
    log->SetLogMaxsize(101);
    log->SetLogMaxAction(laClearLog);
    QString seenName;
    QObject* seenSender = nullptr;
    bool cancel = true;
    log->OnMaxLogSize = [&](QObject* sender, const QString& name, bool& c) {
        seenSender = sender;
        seenName = name;
        c = cancel;
    };
    WriteFile(LogPath(), std::string(150, 'a') + "\n");
    log->WriteLog("dropped");
    EXPECT_EQ(ReadLog(), std::string(150, 'a') + "\n");
    EXPECT_EQ(seenSender, kit_.get());
    EXPECT_EQ(seenName.toStdString(), LogPath().string());
    cancel = false;
    log->WriteLog("kept");
    // Once not cancelled, the clear goes ahead and the entry follows a header, with no number,
    // since the options are 0.
    EXPECT_EQ(Normalised(), Header() + "kept\n");
}

// A blank version is treated as empty, and its line is left out; lines written by OnHeaderWrite go
// between the program path and the stars.
TEST_F(KitApplicationLogTest, HeaderWriteEventAddsLinesAndABlankVersionIsLeftOut) {
    kit_->SetOptions(aoLogAlwaysClear | aoLogHeader);
    kit_->SetVersionText("  ");
    auto log = NewRun();
    log->OnHeaderWrite = [&](QObject* sender, QTextStream& out) {
        EXPECT_EQ(sender, kit_.get());
        out << "Machine        : test\n";
    };
    log->WriteLog("x");
    EXPECT_EQ(Normalised(), "\nLogFile started: <stamp>\nApplication    : LogTest\nPath/ExeName   : " +
                                platform::ProgramFileName() + "\nMachine        : test\n" + kStars +
                                "\n\nEntries:\nx\n");
}

TEST_F(KitApplicationLogTest, NeverGrowsPastTheHardLimit) {
    kit_->SetOptions(aoLogNr);
    {
        std::ofstream out(LogPath());
        const std::string line(99, 'o');
        // Writes 100-byte lines until the file is 1 MiB past kLogLimit.
        for (qint64 written = 0; written < TKitApplicationLog::kLogLimit + (1 << 20); written += 100) out << line << '\n';
    }
    NewRun()->WriteLog("newest");
    const std::string log = ReadLog();
    // The write trims from the front at a line boundary, so the newest entry stays at the end and
    // the file never goes over kLogLimit.
    EXPECT_LE(static_cast<qint64>(log.size()), TKitApplicationLog::kLogLimit);
    EXPECT_EQ(log.substr(0, 100), std::string(99, 'o') + "\n") << "the log starts at a whole line";
    EXPECT_EQ(log.substr(log.size() - 14), "00001: newest\n");
}

TEST_F(KitApplicationLogTest, UnwritableFolderIsSilentAndLeavesTheRunUnwritten) {
    kit_->SetOptions(aoLogNr | aoLogHeader);
    // A folder no one can write in, even root: its path runs through a plain file.
    const fs::path file = qvtest::TestDir() / "plain";
    WriteFile(file, "x");
    kit_->SetLogFile(QString::fromStdString((file / "app.LOG").string()));
    auto log = NewRun();
    log->WriteLog("lost");
    log->WriteLog("#Line");
    kit_->SetLogFile(QString::fromStdString(LogPath().string()));
    // The failed writes spent neither the header nor a number, so the first entry that gets
    // written has both, as 00001.
    log->WriteLog("first written");
    EXPECT_EQ(Normalised(), Header() + "00001: first written\n");
}

// An entry reads "class (Name: name): message, Address: ..."; the name part appears only when an
// object name is set, and with a null sender only the message is written.
TEST_F(KitApplicationLogTest, ExceptionEntries) {
    QObject named;
    named.setObjectName("Form1");
    QTimer unnamed;
    const std::runtime_error plain("plain failure");
    const std::string zeros(16, '0');
    EXPECT_EQ(KitExceptionEntry(&named, plain).toStdString(), "QObject (Name: Form1): plain failure, Address: " + zeros);
    EXPECT_EQ(KitExceptionEntry(&unnamed, plain).toStdString(), "QTimer: plain failure, Address: " + zeros);
    EXPECT_EQ(KitExceptionEntry(nullptr, plain).toStdString(), "plain failure, Address: " + zeros);

    // Our own exceptions know where they were made, as an offset addr2line resolves in this program.
    const platform::Exception own("own failure");
    const QString address = KitExceptionAddress(own);
    ASSERT_TRUE(QRegularExpression("^[0-9A-F]{16}$").match(address).hasMatch()) << address.toStdString();
    EXPECT_NE(address.toStdString(), zeros);
    // Needs /usr/bin/addr2line and a program built with line information.
    const auto where = qvtest::Run({"/usr/bin/addr2line", "-e", platform::ProgramFileName(), "0x" + address.toStdString()});
    EXPECT_NE(where.out.find("KitApplicationLogTest.cpp"), std::string::npos) << where.out;
}

// Outside a catch block there is no current exception, so nothing is written and the file is not
// even created; inside one, the exception being handled is logged.
TEST_F(KitApplicationLogTest, LogExceptionWritesOnlyInsideAHandler) {
    kit_->SetOptions(0);
    auto log = NewRun();
    QObject sender;
    sender.setObjectName("Button1");
    log->LogException(&sender);
    EXPECT_FALSE(fs::exists(LogPath()));
    try {
        throw std::runtime_error("in handler");
    } catch (...) {
        log->LogException(&sender);
    }
    EXPECT_EQ(ReadLog(), "QObject (Name: Button1): in handler, Address: " + std::string(16, '0') + "\n");
}

// With cancel set, neither the box nor the log entry happens; once cleared, both do, the box with
// a full stop added.
TEST_F(KitApplicationLogTest, HandleExceptionCancelLogAndShow) {
    kit_->SetOptions(aoLogException);
    auto log = NewRun();
    std::vector<QString> boxes;
    const auto previous =
        platform::Application::SetErrorBoxHook([&](const QString& text, const QString&) { boxes.push_back(text); });
    bool cancel = true;
    log->OnException = [&](QObject*, const std::exception& e, bool& c) {
        EXPECT_STREQ(e.what(), "broken");
        c = cancel;
    };
    const std::runtime_error error("broken");
    log->HandleException(nullptr, error);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(LogPath()));
    cancel = false;
    log->HandleException(nullptr, error);
    EXPECT_EQ(boxes, std::vector<QString>{"broken."});
    EXPECT_EQ(ReadLog(), "broken, Address: " + std::string(16, '0') + "\n");
    // Reached even when an EXPECT above fails, since EXPECT does not return from the test.
    platform::Application::SetErrorBoxHook(previous);
}

// KitLogTime keeps the minutes, as "05", but no zone name and no surrounding blanks; KitLogDate
// matches the system locale's short date.
TEST(KitLogStamps, TimeLeavesOutTheZone) {
    const QDateTime t(QDate(2024, 3, 7), QTime(13, 5, 9));
    const QString time = KitLogTime(t);
    EXPECT_TRUE(time.contains("05")) << time.toStdString();
    EXPECT_FALSE(time.contains(t.timeZoneAbbreviation())) << time.toStdString();
    EXPECT_EQ(time, time.trimmed());
    EXPECT_EQ(KitLogDate(t), QLocale::system().toString(t.date(), QLocale::ShortFormat));
}

} // namespace
