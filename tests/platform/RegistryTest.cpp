/*
 * Tests TRegistry, which keeps keys and typed values in one plain-text file per root key under the
 * configuration folder. It covers opening, creating, reading, writing and deleting, names that
 * match in any case, and ERegistryException messages. It also covers damaged, unreadable, special
 * and oversized store files, a size limit on writes, and rereading a file changed by someone else.
 * Helpers registered with qvtest run as separate processes: two writers share one key, and a
 * writer is killed mid-write, to check that no write is lost or torn. Warnings captures Qt
 * warnings to count how often each fault is reported.
 */
#include "platform/qt/Registry.h"

#include "platform/LockedFile.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Passed to posix_spawn so the killed writer inherits this test's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Reads the whole store file, once for its bytes and once for its size, and returns it as text for
// substring checks.
std::string StoreText(HKEY root) {
    return std::string(reinterpret_cast<const char*>(qvtest::ReadFileBytes(TRegistry::StoreFile(root).toStdString()).data()),
                       qvtest::ReadFileBytes(TRegistry::StoreFile(root).toStdString()).size());
}

TEST(Registry, TypedValuesRoundTripThroughAReadableFile) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // A trailing backslash is dropped from the stored path; a leading one, as in the reopen below,
    // is accepted too.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QvViewer\\", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\QvViewer");
    reg.WriteString("LastDir", "/home/u/Bilder \"neu\"\\x");
    // The empty name is the key's default value, which the file stores as @.
    reg.WriteString("", "default");
    reg.WriteInteger("DockTo", -3);
    reg.WriteBool("Toolbar", true);
    // In the file these become hex:c8,00,3c,00,ff, since 200 is 0xc8 and 60 is 0x3c.
    const unsigned char cols[] = {200, 0, 60, 0, 0xFF};
    reg.WriteBinaryData("DirectoryCols", cols, sizeof cols);
    reg.WriteString("Multi", "line1\nline2\t\x01");

    TRegistry again(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\QvViewer", false));
    EXPECT_EQ(again.ReadString("LastDir"), "/home/u/Bilder \"neu\"\\x");
    EXPECT_EQ(again.ReadString(""), "default");
    EXPECT_EQ(again.ReadInteger("DockTo"), -3);
    EXPECT_TRUE(again.ReadBool("Toolbar"));
    EXPECT_EQ(again.ReadInteger("Toolbar"), 1) << "Booleans are integers";
    // The buffer is larger than the data; ReadBinaryData returns the 5 bytes actually stored.
    unsigned char buf[22] = {};
    EXPECT_EQ(again.GetDataSize("DirectoryCols"), 5);
    EXPECT_EQ(again.ReadBinaryData("DirectoryCols", buf, sizeof buf), 5);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 5), std::vector<unsigned char>(cols, cols + 5));
    EXPECT_EQ(again.ReadString("Multi"), "line1\nline2\t\x01");
    EXPECT_EQ(again.GetDataType("DockTo"), TRegDataType::rdInteger);
    // Names come back in the order they were written, with the default value as "".
    EXPECT_EQ(again.GetValueNames(), (QStringList{"LastDir", "", "DockTo", "Toolbar", "DirectoryCols", "Multi"}));

    // One file per root key, under the configuration folder, in plain text.
    EXPECT_EQ(TRegistry::StoreFile(HKEY_LOCAL_MACHINE).toStdString(),
              std::string(std::getenv("XDG_CONFIG_HOME")) + "/qvviewer/registry/HKEY_LOCAL_MACHINE.reg");
    const std::string text = StoreText(HKEY_LOCAL_MACHINE);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer]\n"), std::string::npos) << text;
    // Quotes and backslashes inside a string are escaped with a backslash in the file.
    EXPECT_NE(text.find("\"LastDir\"=\"/home/u/Bilder \\\"neu\\\"\\\\x\"\n"), std::string::npos) << text;
    // -3 as a 32-bit two's complement number is fffffffd.
    EXPECT_NE(text.find("\"DockTo\"=dword:fffffffd\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"DirectoryCols\"=hex:c8,00,3c,00,ff\n"), std::string::npos) << text;
    // Newline, tab and other control characters are escaped, so each value stays on one line of
    // the file.
    EXPECT_NE(text.find("\"Multi\"=\"line1\\nline2\\t\\x01\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString())) << "other roots untouched";
}

TEST(Registry, NamesMatchInAnyCaseAndKeepTheirStoredCase) {
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\QvViewer\\Common", true));
    reg.WriteString("FrameForm", "200,0,1,80,60,880,660");
    // The leading backslash opens from the root rather than below Common. FrameForm lives in
    // Common, so it is missing here and reads as "".
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\QVVIEWER", false));
    EXPECT_EQ(reg.ReadString("frameform"), "");
    EXPECT_TRUE(reg.OpenKey("common", false)) << "relative to the open key";
    // CurrentPath keeps the case as typed in the OpenKey calls, not the case stored in the file.
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\QVVIEWER\\common");
    EXPECT_EQ(reg.ReadString("FRAMEFORM"), "200,0,1,80,60,880,660");
    // A write under another case replaces the existing value and keeps its stored name FrameForm.
    reg.WriteString("frameFORM", "200,0,1,0,0,10,10");
    EXPECT_EQ(reg.GetValueNames(), QStringList{"FrameForm"});
    EXPECT_EQ(reg.ReadString("FrameForm"), "200,0,1,0,0,10,10");
    ASSERT_TRUE(reg.OpenKey("\\software\\qvviewer\\NEW", true));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey("SOFTWARE", false));
    // The key keeps the case it was created with, though later opened as SOFTWARE\QVVIEWER and
    // qvviewer.
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"QvViewer"});
    ASSERT_TRUE(reg.OpenKey("qvviewer", false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Common", "NEW"}));
    // FRAMEFORM belongs to Common, not to the key open here.
    EXPECT_TRUE(reg.ValueExists("FRAMEFORM") == false);
    EXPECT_TRUE(reg.KeyExists("COMMON"));
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\QvViewer\\common"));
}

TEST(Registry, ReadsOfMissingOrMistypedValuesRaiseAsTheClassLibraryDoes) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QvViewer", true));
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", 12);
    const char bytes[] = {1, 2, 3};
    reg.WriteBinaryData("Blob", bytes, 3);
    char small[2];
    // Each read runs inside a try. error is the exact message expected, and nullptr means the read
    // must return normally.
    const struct {
        const char* name;
        std::function<void()> read;
        const char* error; // nullptr: no error
    } cases[] = {
        {"string as integer", [&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
        {"string as Boolean", [&] { reg.ReadBool("Text"); }, "Invalid data type for 'Text'"},
        {"integer as string", [&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
        {"binary as string", [&] { reg.ReadString("Blob"); }, "Invalid data type for 'Blob'"},
        {"string as binary", [&] { reg.ReadBinaryData("Text", small, 2); }, "Invalid data type for 'Text'"},
        {"binary too large", [&] { reg.ReadBinaryData("Blob", small, 2); }, "Invalid data type for 'Blob'"},
        {"missing integer", [&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'"},
        {"missing Boolean", [&] { reg.ReadBool("Missing"); }, "Failed to get data for 'Missing'"},
        {"missing string", [&] { EXPECT_EQ(reg.ReadString("Missing"), ""); }, nullptr},
        {"missing binary", [&] { EXPECT_EQ(reg.ReadBinaryData("Missing", small, 2), 0); }, nullptr},
    };
    for (const auto& c : cases) {
        try {
            c.read();
            EXPECT_EQ(c.error, nullptr) << c.name << " did not raise";
        } catch (const ERegistryException& e) {
            // ASSERT stops the whole test at the first read that raises unexpectedly.
            ASSERT_NE(c.error, nullptr) << c.name << " raised " << e.Message();
            EXPECT_EQ(e.Message(), c.error) << c.name;
        }
    }
}

TEST(Registry, KeysOpenCreateAndDelete) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    // A failed OpenKey leaves no key open, so CurrentPath stays "".
    EXPECT_FALSE(reg.OpenKey(".bmp", false));
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_TRUE(reg.CreateKey("bmp_auto_file\\shell\\open\\command"));
    EXPECT_EQ(reg.CurrentPath(), "") << "CreateKey leaves the open key alone";
    ASSERT_TRUE(reg.OpenKey("bmp_auto_file\\shell\\open\\command", false));
    reg.WriteString("", "/usr/bin/qvview %1");
    reg.CloseKey();
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException) << "no open key";
    // Deletion matches names in any case and removes the whole subtree; a second delete of the
    // same key then fails.
    EXPECT_TRUE(reg.DeleteKey("BMP_AUTO_FILE")) << "a key goes with all its sub-keys";
    EXPECT_FALSE(reg.KeyExists("bmp_auto_file\\shell"));
    EXPECT_FALSE(reg.DeleteKey("bmp_auto_file"));
    // A name holding a control character is refused even when creation is allowed.
    EXPECT_FALSE(reg.OpenKey("bad\x01name", true));

    ASSERT_TRUE(reg.OpenKey("ro", true));
    reg.WriteString("Kept", "1");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\ro"));
    EXPECT_EQ(reg.ReadString("Kept"), "1");
    try {
        reg.WriteString("Kept", "2");
        ADD_FAILURE() << "a read-only key took a write";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'Kept'");
    }
    // Deleting from a read-only key returns false rather than raising.
    EXPECT_FALSE(reg.DeleteValue("Kept"));

    // A key deleted by someone else is not brought back by a write through a stale open key.
    ASSERT_TRUE(reg.OpenKey("\\gone", true));
    TRegistry other(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(other.DeleteKey("gone"));
    // reg still has "gone" open after other removed it. The write must raise and not recreate the
    // key.
    EXPECT_THROW(reg.WriteInteger("x", 1), ERegistryException);
    EXPECT_FALSE(other.KeyExists("gone"));
}

TEST(Registry, DamagedLinesAreSkippedAndTheRestReads) {
    const auto file = TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString();
    fs::create_directories(fs::path(file).parent_path());
    // The text holds a valid dword (0xa = 10), a dword that does not parse, a junk line, and a
    // line with blanks around '=' and a CRLF ending. It ends with a section of another root, which
    // must not become a key of this store.
    const std::string text = "[HKEY_CURRENT_USER\\Software\\Edited]\n"
                             "\"Good\"=dword:0000000a\n"
                             "\"Broken\"=dword:zz\n"
                             "garbage\n"
                             "\"Text\" = \"by hand\"\r\n"
                             "[HKEY_LOCAL_MACHINE\\Elsewhere]\n"
                             "\"Other\"=\"x\"\n";
    qvtest::WriteFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    // The default root reads this HKEY_CURRENT_USER file.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Edited", false));
    EXPECT_EQ(reg.ReadInteger("Good"), 10);
    EXPECT_EQ(reg.ReadString("Text"), "by hand");
    EXPECT_FALSE(reg.ValueExists("Broken"));
    EXPECT_FALSE(reg.KeyExists("\\Elsewhere"));
}

TEST(Registry, AStoreThatCannotBeReadGivesDefaultsAndRefusesWrites) {
    // A folder where the file should be: unreadable for anyone, root included.
    const fs::path file = TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString();
    // A directory at the store's path cannot be read as a file, whatever the permissions.
    fs::create_directories(file / "inside");
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\QvViewer", false));
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.OpenKey("Software\\QvViewer", true)) << "nothing can be written over it";
    EXPECT_TRUE(fs::exists(file / "inside"));
}

// Only regular files of a bounded size are read: a store that is a FIFO or an enormous file reads
// as empty at once (nothing waits for a writer or reads without end), and stays as it was.
TEST(Registry, AStoreThatIsNoSmallRegularFileReadsAsEmptyAtOnce) {
    const fs::path file = TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString();
    fs::create_directories(file.parent_path());
    const fs::path fifo = qvtest::TestDir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = qvtest::TestDir() / "huge";
    { std::ofstream(huge) << "[HKEY_CURRENT_USER\\Software]\n"; }
    // One byte over 64 MiB, just past the size the store is read up to.
    fs::resize_file(huge, (64u << 20) + 1); // sparse: cheap to make
    for (const fs::path& target : {fifo, huge}) {
        SCOPED_TRACE(target.string());
        fs::remove(file);
        // The store path becomes a link to the target, so reading the store means reading the FIFO
        // or the huge file.
        fs::create_symlink(target, file);
        // Reading on another thread turns a read stuck on the FIFO into a timeout instead of a
        // hung test.
        auto read = std::async(std::launch::async, [] {
            TRegistry reg;
            return std::make_pair(reg.KeyExists("Software"), reg.OpenKey("Software\\QvViewer", true));
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waits";
            // Lets a reader stuck on the FIFO go.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        const auto [exists, created] = read.get();
        EXPECT_FALSE(exists);
        EXPECT_FALSE(created) << "nothing is written over it";
        EXPECT_TRUE(fs::is_symlink(file));
    }
    // The huge file keeps its size, so it was neither truncated nor rewritten.
    EXPECT_EQ(fs::file_size(huge), (64u << 20) + 1);
}

// Warnings the code under test gives while the object lives.
class Warnings {
public:
    // Installs Collect and keeps the previous handler to put back later. The list is a
    // function-local static because a Qt message handler is a plain function with no object. It is
    // cleared here, so only one Warnings should exist at a time.
    Warnings() : previous_(qInstallMessageHandler(&Collect)) { seen().clear(); }
    ~Warnings() { qInstallMessageHandler(previous_); }
    const QStringList& Seen() const { return seen(); }

private:
    static QStringList& seen() {
        static QStringList warnings;
        return warnings;
    }
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Only warnings are recorded; other message types are dropped.
        if (type == QtWarningMsg) seen() << text;
    }
    QtMessageHandler previous_;
};

// Each kind of fault of a store file is said once, however often it is met, and one kind never
// silences another: a store that could not be read still says that changes are not kept.
TEST(Registry, EachKindOfFaultIsSaidOnceAFile) {
    const fs::path file = TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString();
    fs::create_directories(file / "inside");
    Warnings warnings;
    // Three separate TRegistry objects meet the same faults. The counts below therefore show that
    // reporting is once per file, not once per object.
    for (int round = 0; round < 3; ++round) {
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists("Software"));
        EXPECT_FALSE(reg.OpenKey("Software\\QvViewer", true));
    }
    const QStringList& seen = warnings.Seen();
    // Exactly two: one for the failed read and one for the refused write.
    ASSERT_EQ(seen.size(), 2) << seen.join('\n').toStdString();
    EXPECT_TRUE(seen[0].contains("cannot be read")) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].contains("cannot be written") && seen[1].contains("changes are not kept")) << seen[1].toStdString();
}

// A write that would take the store past the size it is read up to stores nothing: the store
// stays as it was, every other value reads back, the store says so once and nothing raises. A
// later write that fits goes through.
TEST(Registry, AWriteThatWouldOverfillTheStoreLeavesItAsItWas) {
    const fs::path file = TRegistry::StoreFile(HKEY_LOCAL_MACHINE).toStdString();
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QvViewer", true));
    reg.WriteString("LastDir", "/home/u");
    reg.WriteInteger("DockTo", 2);
    // Filled up to 2 KB under the limit by a key of its own.
    std::string text = StoreText(HKEY_LOCAL_MACHINE) + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fill]\n\"Fill\"=\"";
    // full is 67,108,864 - 2048 = 67,106,816 bytes. The 2 bytes held back are the closing quote
    // and newline appended after the run of 'x'.
    const std::size_t full = (64u << 20) - 2048;
    text += std::string(full - text.size() - 2, 'x') + "\"\n";
    ASSERT_EQ(text.size(), full);
    qvtest::WriteFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    // Compared after each case to show the file was never rewritten.
    const auto version = CurrentFileVersion(file);

    // 5000 characters alone exceed the 2048 bytes of room. The 2000-byte blob is written as hex
    // text of about three characters per byte, roughly 6000 bytes.
    const QString big(5000, 'v');
    const std::vector<unsigned char> blob(2000, 0xAB);
    const struct {
        const char* what;
        std::function<bool()> write; // whether the call says it stored (the class library's writes say nothing)
    } cases[] = {
        {"a new value", [&] { reg.WriteString("Note", big); return false; }},
        {"a value made larger", [&] { reg.WriteString("LastDir", big); return false; }},
        {"binary data", [&] { reg.WriteBinaryData("Blob", blob.data(), int(blob.size())); return false; }},
        {"strings handed over", [&] { return reg.UpdateStrings({"ToOpen"}, [&](QStringList& v) { v[0] = big; }); }},
        {"a new key", [&] { return reg.CreateKey(big); }},
    };
    // Created after the fill, so only warnings from the refused writes are counted.
    Warnings warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts true so that a throw, which skips the assignment, also fails the check below.
        bool stored = true;
        EXPECT_NO_THROW(stored = c.write());
        EXPECT_FALSE(stored);
        ASSERT_TRUE(CurrentFileVersion(file) == version) << "written";
        TRegistry again(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(again.OpenKey("SOFTWARE\\QvViewer", false));
        EXPECT_EQ(again.ReadString("LastDir"), "/home/u");
        EXPECT_EQ(again.ReadInteger("DockTo"), 2);
        EXPECT_EQ(again.GetValueNames(), (QStringList{"LastDir", "DockTo"}));
        EXPECT_TRUE(again.KeyExists("\\SOFTWARE\\Fill"));
    }
    // Five refused writes give a single "is full" warning.
    ASSERT_EQ(warnings.Seen().size(), 1) << warnings.Seen().join('\n').toStdString();
    EXPECT_TRUE(warnings.Seen().front().contains("is full")) << warnings.Seen().front().toStdString();
    // No temporary file is left beside it.
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        EXPECT_TRUE(e.path() == file || e.path().extension() == ".lock") << e.path();

    // "/home/u/Bilder" is 7 characters longer than "/home/u", so the file grows by exactly 7
    // bytes.
    reg.WriteString("LastDir", "/home/u/Bilder");
    EXPECT_EQ(reg.ReadString("LastDir"), "/home/u/Bilder");
    EXPECT_EQ(fs::file_size(file), full + 7);
}

// Every call sees the file as it is on disk: a store replaced by another process, or edited in
// place, is read again even when its size stays the same.
TEST(Registry, AChangedStoreIsReadAgain) {
    const fs::path file = TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Shared", true));
    reg.WriteString("ToOpen", "aaaa");
    EXPECT_EQ(reg.ReadString("ToOpen"), "aaaa");
    // Either writes a new file and renames it over the store, as another process would, or edits
    // in place and moves the modification time on by a second. The replaced strings have equal
    // length, so the size never reveals the change.
    const auto replace = [&](const std::string& from, const std::string& to, bool inPlace) {
        std::string text = StoreText(HKEY_CURRENT_USER);
        text.replace(text.find(from), from.size(), to);
        const fs::path target = inPlace ? file : fs::path(file.string() + ".new");
        const auto old = fs::last_write_time(file);
        qvtest::WriteFileBytes(target, std::vector<std::uint8_t>(text.begin(), text.end()));
        if (inPlace) fs::last_write_time(file, old + std::chrono::seconds(1));
        else fs::rename(target, file);
    };
    replace("aaaa", "bbbb", false);
    EXPECT_EQ(reg.ReadString("ToOpen"), "bbbb");
    replace("bbbb", "cccc", true);
    EXPECT_EQ(reg.ReadString("ToOpen"), "cccc");
    fs::remove(file);
    // Once the file is gone, the value reads as missing, which gives "".
    EXPECT_EQ(reg.ReadString("ToOpen"), "");
}

// ---- Two processes sharing the store.

constexpr int kWrites = 150;
// A shared value is A or B, a colon, a number, a colon and exactly 40 'x'. Any mix of two writes
// fails this.
const QRegularExpression kSharedPattern("^[AB]:[0-9]+:x{40}$");

// Writes its own values and one shared value, checking after each write that everything it wrote
// is still there and that the shared value is whole.
int SharingWriter(const std::vector<std::string>& args) {
    const QString id = QString::fromStdString(args.at(0));
    const QString pad(40, 'x');
    // A new TRegistry each round opens the key afresh, as separate calls in a program would.
    for (int i = 0; i < kWrites; ++i) {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey("SOFTWARE\\QvViewer", true)) return 2;
        reg.WriteInteger(id + QString::number(i), i);
        reg.WriteString("ToOpen", id + ":" + QString::number(i) + ":" + pad);
        const QString shared = reg.ReadString("ToOpen");
        if (!kSharedPattern.match(shared).hasMatch()) {
            std::fprintf(stderr, "torn shared value '%s'\n", shared.toUtf8().constData());
            return 3;
        }
        // The full check runs only on every 20th write (i = 19, 39, …), and then covers every own
        // name from 0 to i.
        if (i % 20 != 19) continue;
        const QStringList names = reg.GetValueNames();
        for (int j = 0; j <= i; ++j) {
            if (!names.contains(id + QString::number(j))) {
                std::fprintf(stderr, "lost %s%d after %d writes\n", qPrintable(id), j, i);
                return 4;
            }
        }
    }
    return 0;
}
const bool sharingRegistered = qvtest::RegisterHelper("registry-writer", SharingWriter);

TEST(Registry, TwoProcessesWritingOneKeyLoseNoWrite) {
    qvtest::CommandResult a, b;
    std::thread ta([&] { a = qvtest::Run(qvtest::HelperCommand("registry-writer", {"A"})); });
    std::thread tb([&] { b = qvtest::Run(qvtest::HelperCommand("registry-writer", {"B"})); });
    ta.join();
    tb.join();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QvViewer", false));
    // 150 values from each writer plus the shared ToOpen gives 301.
    EXPECT_EQ(reg.GetValueNames().size(), 2 * kWrites + 1);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(reg.ReadInteger("A" + QString::number(i)), i);
        EXPECT_EQ(reg.ReadInteger("B" + QString::number(i)), i);
    }
    EXPECT_TRUE(kSharedPattern.match(reg.ReadString("ToOpen")).hasMatch());
}

// Rewrites a large value over and over until killed; every version is one repeated byte.
int EndlessWriter(const std::vector<std::string>&) {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey("Software\\Big", true)) return 2;
    // A 64 KiB blob refilled with byte i each round. The byte wraps every 256 rounds, but every
    // byte of one version is always the same. Round is written after Blob.
    std::vector<char> blob(1 << 16);
    for (int i = 1;; ++i) {
        std::fill(blob.begin(), blob.end(), static_cast<char>(i));
        reg.WriteBinaryData("Blob", blob.data(), static_cast<int>(blob.size()));
        reg.WriteInteger("Round", i);
    }
}
const bool endlessRegistered = qvtest::RegisterHelper("registry-endless", EndlessWriter);

TEST(Registry, AWriterKilledMidWriteLeavesAReadableStore) {
    const auto command = qvtest::HelperCommand("registry-endless");
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers. The strings in command outlive the spawn.
    for (const auto& s : command) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    const auto file = TRegistry::StoreFile(HKEY_CURRENT_USER).toStdString();
    for (int round = 0; round < 4; ++round) {
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Let it write once first, then stop it wherever it happens to be.
        TRegistry watch(HKEY_CURRENT_USER);
        // Waits up to 5 seconds, in 5 ms steps, for the first Round to appear.
        for (int waited = 0; waited < 5000; waited += 5) {
            if (watch.OpenKey("\\Software\\Big", false) && watch.ValueExists("Round")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Waits 30, 67, 104 and then 141 ms, so each kill lands at a different point in the
        // writing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 37 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // WIFSIGNALED shows the kill ended the writer, not an early return such as a failed
        // OpenKey.
        ASSERT_TRUE(WIFSIGNALED(status));

        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("Software\\Big", false));
        const int size = reg.GetDataSize("Blob");
        ASSERT_EQ(size, 1 << 16);
        std::vector<char> blob(static_cast<std::size_t>(size));
        ASSERT_EQ(reg.ReadBinaryData("Blob", blob.data(), size), size);
        // Every byte must equal the first, so the blob comes whole from one write.
        EXPECT_EQ(std::count(blob.begin(), blob.end(), blob.front()), size) << "a torn value";
        // The dead writer's lock is gone: a new write goes through at once.
        reg.WriteInteger("After", round);
        EXPECT_EQ(reg.ReadInteger("After"), round);
    }
    // Temporary files of killed writers are cleared by the next write.
    for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".HKEY_CURRENT_USER.reg."), std::string::npos) << e.path();
}

} // namespace
