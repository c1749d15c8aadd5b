// The change watcher on real folders: what posts, how often, and how it ends.
#include "shell/ChangeHandlerThread.h"

#include "platform/qt/PostMessage.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <sys/stat.h>

namespace {

constexpr int kMsg = 1125;

// Records the slots of the watcher's posts that are not stale.
class Receiver : public QObject {
public:
    TChangeHandlerThread* watcher = nullptr;
    std::vector<int> posted;
    bool event(QEvent* e) override {
        if (e->type() != platform::MessageEventType(kMsg)) return QObject::event(e);
        auto* m = static_cast<platform::MessageEvent*>(e);
        if (!watcher || m->Generation() == watcher->Generation()) posted.push_back(static_cast<int>(m->WParam()));
        return true;
    }
    // Waits until a post for slot arrives (bounded); true when one did.
    bool WaitFor(int slot, int ms = 5000) {
        return QTest::qWaitFor([&] { return std::count(posted.begin(), posted.end(), slot) > 0; }, ms);
    }
    // Lets pending events arrive, then returns what came.
    std::vector<int> Settle() {
        QTest::qWait(120);
        QCoreApplication::processEvents();
        return posted;
    }
};

std::string Dir(const std::string& name) {
    const std::string d = (qvtest::TestDir() / name).native();
    std::filesystem::create_directories(d);
    return d;
}

void Touch(const std::string& p) { std::ofstream(p) << "x"; }

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

} // namespace

TEST(Watcher, ChangesOfEachKindPostTheirSlot) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    r.watcher = &w;
    const std::string d = Dir("w");
    int slot = -1;
    ASSERT_TRUE(w.AddWatch(d, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES, slot, false));
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"create", [&] { Touch(d + "/a"); }},
        {"rename", [&] { std::filesystem::rename(d + "/a", d + "/b"); }},
        {"attributes", [&] { ::chmod((d + "/b").c_str(), 0600); }},
        {"delete", [&] { std::filesystem::remove(d + "/b"); }},
        {"folder", [&] { std::filesystem::create_directory(d + "/sub"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        r.posted.clear();
        change();
        EXPECT_TRUE(r.WaitFor(slot));
    }
}

TEST(Watcher, FiltersPickNamesOfFilesOrFolders) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    struct Case {
        unsigned filter;
        bool file, folder;
    } cases[] = {{FILE_NOTIFY_CHANGE_DIR_NAME, false, true},
                 {FILE_NOTIFY_CHANGE_FILE_NAME, true, false},
                 {FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, true, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const std::string d = Dir("f" + std::to_string(n++));
        int slot = -1;
        ASSERT_TRUE(w.AddWatch(d, c.filter, slot, false));
        r.posted.clear();
        Touch(d + "/file");
        ::chmod((d + "/file").c_str(), 0600); // never posts: no slot asks for attributes
        auto got = r.Settle();
        EXPECT_EQ(std::count(got.begin(), got.end(), slot) > 0, c.file);
        r.posted.clear();
        std::filesystem::create_directory(d + "/folder");
        got = r.Settle();
        EXPECT_EQ(std::count(got.begin(), got.end(), slot) > 0, c.folder);
    }
}

// A watch for one entry of a folder posts for that name alone, file or folder, and when the
// folder goes.
TEST(Watcher, AnEntryWatchPostsForItsNameAlone) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    r.watcher = &w;
    const std::string d = Dir("parent");
    int slot = -1;
    ASSERT_TRUE(w.AddEntryWatch(d, "Trash", slot));
    const std::vector<std::tuple<const char*, std::function<void()>, bool>> changes = {
        {"another file", [&] { Touch(d + "/other"); }, false},
        {"another folder", [&] { std::filesystem::create_directory(d + "/Trashcan"); }, false},
        {"the folder made", [&] { std::filesystem::create_directory(d + "/Trash"); }, true},
        {"something inside it", [&] { Touch(d + "/Trash/x"); }, false},
        {"renamed away", [&] { std::filesystem::rename(d + "/Trash", d + "/old"); }, true},
        {"another renamed to it", [&] { std::filesystem::rename(d + "/other", d + "/Trash"); }, true},
        {"deleted", [&] { std::filesystem::remove(d + "/Trash"); }, true},
        {"the parent gone", [&] { std::filesystem::remove_all(d); }, true},
    };
    for (const auto& [name, change, posts] : changes) {
        SCOPED_TRACE(name);
        r.Settle();
        r.posted.clear();
        change();
        if (posts) EXPECT_TRUE(r.WaitFor(slot));
        else EXPECT_TRUE(r.Settle().empty());
    }
}

// A mount watch posts when a disk is mounted and when it goes; the mount table is open only
// while a slot watches it.
TEST(Watcher, AMountWatchPostsWhenADiskComesOrGoes) {
    const int before = OpenDescriptors();
    Receiver r;
    auto w = std::make_unique<TChangeHandlerThread>(&r, kMsg);
    r.watcher = w.get();
    const int idle = OpenDescriptors();
    int slot = -1;
    ASSERT_TRUE(w->AddMountWatch(slot));
    EXPECT_EQ(OpenDescriptors(), idle + 1);
    auto disk = std::make_unique<qvtest::SmallDisk>(qvtest::TestDir() / "disk");
    if (!disk->Mounted()) GTEST_SKIP() << "a disk of its own is needed: run as root to mount one";
    EXPECT_TRUE(r.WaitFor(slot));
    r.Settle();
    r.posted.clear();
    disk.reset();
    EXPECT_TRUE(r.WaitFor(slot));
    EXPECT_TRUE(w->RemoveSlot(slot));
    EXPECT_EQ(OpenDescriptors(), idle);
    ASSERT_TRUE(w->AddMountWatch(slot));
    w.reset();
    EXPECT_EQ(OpenDescriptors(), before);
    QCoreApplication::processEvents();
}

TEST(Watcher, BurstIsCoalescedAndRemoveAllSilences) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    r.watcher = &w;
    const std::string d = Dir("burst");
    int slot = -1;
    ASSERT_TRUE(w.AddWatch(d, FILE_NOTIFY_CHANGE_FILE_NAME, slot, false));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) Touch(d + "/f" + std::to_string(i));
    ASSERT_TRUE(r.WaitFor(slot));
    const auto got = r.Settle();
    const auto took = std::chrono::steady_clock::now() - start;
    // A slot posts at most once per 50 ms: the first post comes after the first file, the last
    // before it was counted, so the burst's real length bounds the posts at any load. A watcher
    // that posts each read of the queue sends hundreds.
    const auto bound = static_cast<std::size_t>(1 + took / std::chrono::milliseconds(50));
    EXPECT_GE(got.size(), 1u);
    EXPECT_LE(got.size(), bound)
        << "in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // Posts queued before RemoveAll arrive stale; nothing new is posted.
    Touch(d + "/late");
    EXPECT_TRUE(w.RemoveAll());
    r.posted.clear();
    Touch(d + "/after");
    EXPECT_TRUE(r.Settle().empty());
}

TEST(Watcher, DeletedFolderPostsOnceAndKeepsItsSlot) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    const std::string gone = Dir("gone"), other = Dir("other");
    int slot = -1, second = -1;
    ASSERT_TRUE(w.AddWatch(gone, FILE_NOTIFY_CHANGE_DIR_NAME, slot, false));
    std::filesystem::remove(gone);
    ASSERT_TRUE(r.WaitFor(slot));
    r.posted.clear();
    std::filesystem::create_directory(gone);
    Touch(gone + "/x");
    EXPECT_TRUE(r.Settle().empty());
    // The slot stays reserved until its owner frees it.
    ASSERT_TRUE(w.AddWatch(other, FILE_NOTIFY_CHANGE_FILE_NAME, second, false));
    EXPECT_NE(second, slot);
    EXPECT_TRUE(w.RemoveSlot(slot));
    int third = -1;
    ASSERT_TRUE(w.AddWatch(gone, FILE_NOTIFY_CHANGE_FILE_NAME, third, false));
    EXPECT_EQ(third, slot);
}

TEST(Watcher, RenamedFolderIsFollowed) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    const std::string d = Dir("before");
    int slot = -1;
    ASSERT_TRUE(w.AddWatch(d, FILE_NOTIFY_CHANGE_FILE_NAME, slot, false));
    const std::string moved = (qvtest::TestDir() / "after").native();
    std::filesystem::rename(d, moved);
    EXPECT_TRUE(r.Settle().empty());
    Touch(moved + "/inside");
    EXPECT_TRUE(r.WaitFor(slot));
}

TEST(Watcher, SlotLimitsSharingAndSubtrees) {
    Receiver r;
    TChangeHandlerThread w(&r, kMsg);
    std::vector<int> made;
    for (int i = 0; i < 63; ++i) {
        int s = -1;
        ASSERT_TRUE(w.AddWatch(Dir("s" + std::to_string(i)), FILE_NOTIFY_CHANGE_FILE_NAME, s, false)) << i;
        made.push_back(s);
    }
    int s = -1;
    EXPECT_FALSE(w.AddWatch(Dir("s63"), FILE_NOTIFY_CHANGE_FILE_NAME, s, false));
    EXPECT_EQ(s, -1);
    Touch(Dir("s0") + "/still");
    EXPECT_TRUE(r.WaitFor(made[0]));
    // A freed slot between live ones: a later slot still posts its own index.
    ASSERT_TRUE(w.RemoveSlot(made[10]));
    Touch(Dir("s40") + "/x");
    EXPECT_TRUE(r.WaitFor(made[40]));
    // One folder in two slots: removing one keeps the other.
    ASSERT_TRUE(w.AddWatch(Dir("s0"), FILE_NOTIFY_CHANGE_FILE_NAME, s, false));
    EXPECT_EQ(s, made[10]);
    ASSERT_TRUE(w.RemoveSlot(made[0]));
    r.posted.clear();
    Touch(Dir("s0") + "/again");
    EXPECT_TRUE(r.WaitFor(s));
    EXPECT_EQ(std::count(r.posted.begin(), r.posted.end(), made[0]), 0);
    EXPECT_FALSE(w.AddWatch("", FILE_NOTIFY_CHANGE_FILE_NAME, s, false));
    EXPECT_FALSE(w.AddWatch((qvtest::TestDir() / "none").native(), FILE_NOTIFY_CHANGE_FILE_NAME, s, false));

    TChangeHandlerThread big(&r, kMsg, 1024);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(big.AddWatch(Dir("b" + std::to_string(i)), FILE_NOTIFY_CHANGE_FILE_NAME, s, false));

    const std::string tree = Dir("tree/a/b");
    int treeSlot = -1;
    ASSERT_TRUE(big.AddWatch(Dir("tree"), FILE_NOTIFY_CHANGE_DIR_NAME, treeSlot, true));
    r.posted.clear();
    std::filesystem::create_directory(tree + "/c");
    EXPECT_TRUE(r.WaitFor(treeSlot));
    r.Settle();
    r.posted.clear();
    std::filesystem::create_directory(tree + "/c/d"); // inside a folder made after the watch
    EXPECT_TRUE(r.WaitFor(treeSlot));
}

TEST(Watcher, StopsPromptlyAndClosesEverything) {
    const int before = OpenDescriptors();
    Receiver r;
    {
        TChangeHandlerThread w(&r, kMsg);
        int s = -1;
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.AddWatch(Dir("d" + std::to_string(i)), FILE_NOTIFY_CHANGE_FILE_NAME, s, false));
        Touch(Dir("d0") + "/x");
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // Posts of a destroyed watcher may still be queued; they reach a live receiver harmlessly.
    QCoreApplication::processEvents();
}
