// Verbs, file operations, drop targets and the exchange formats, on real temporary folders.
#include "platform/MessageBox.h"
#include "platform/shell/Ask.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/DropTarget.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/Launch.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"

#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <map>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace platform::shell;

namespace {

// Paths are handled as plain strings below the per-test folder, so every helper and case joins
// them with "/" rather than through std::filesystem.
std::string Tmp() { return qvtest::TestDir().native(); }
// Writes content to rel below the test folder, creating missing parent folders first, and returns
// the full path. The unnamed ofstream is destroyed at the end of the statement, so the file is
// closed and complete before the path is returned.
std::string Make(const std::string& rel, const std::string& content = "data") {
    const std::string p = Tmp() + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << content;
    return p;
}
// Creates the folder and any missing parents; a folder that already exists is no error, so a case
// can call this for a folder it also fills.
std::string Folder(const std::string& rel) {
    const std::string p = Tmp() + "/" + rel;
    std::filesystem::create_directories(p);
    return p;
}
// The file's bytes as a string, so contents can be compared with EXPECT_EQ and stored in a Tree.
std::string Read(const std::string& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return {b.begin(), b.end()};
}
// lstat does not follow links, so a link counts as present even when its target is gone, and a
// link is never mistaken for what it leads to.
bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Gives the answers in turn, then answer to every further question, and records what was asked.
struct Responder : FileOpResponder {
    // Answer given once the scripted answers are used up; Skip unless a test changes it.
    Answer answer = Skip;
    std::vector<Answer> answers;
    bool merge = true;
    // Progress total at which Continue starts returning false; the all-ones default is never
    // reached, so by default nothing is cancelled.
    std::uint64_t cancelAfter = ~0ull;
    std::vector<QString> errors;
    std::vector<Clash> clashes;
    int asked = 0;
    // Each clash kind is recorded in the order asked, so a test can compare the list with the
    // kinds it expects.
    Answer AskReplace(const std::string&, Clash clash) override {
        clashes.push_back(clash);
        // asked indexes the scripted answers: while one remains it is returned and asked moves on;
        // after that asked still counts up and the default is returned. Example: answers
        // {ReplaceAll, Skip} gives ReplaceAll, then Skip, then the default for a third question.
        return answers.size() > static_cast<std::size_t>(asked) ? answers[static_cast<std::size_t>(asked++)] : (++asked, answer);
    }
    // A merge question counts towards asked too, so a later clash question can receive a later
    // scripted answer.
    bool AskMerge(const std::string&) override { return ++asked, merge; }
    void ReportError(const QString& text) override { errors.push_back(text); }
    // Example: with cancelAfter at 1 MiB, a copy reporting 1 MiB done is told to stop, while
    // smaller progress goes on.
    bool Continue(std::uint64_t done, std::uint64_t) override { return done < cancelAfter; }
};

// Path text to an id list, then a bound folder. Failures are non-fatal EXPECTs, so the test goes
// on and may hold a null folder.
std::shared_ptr<ShellFolder> Bind(const std::string& path) {
    ItemIdList list;
    EXPECT_EQ(ParsePath(path, list), S_OK);
    std::shared_ptr<ShellFolder> f;
    EXPECT_EQ(ShellFolder::Bind(list, f), S_OK);
    return f;
}

// A one-item id list for name inside folder, as ContextMenu and CreateDropTarget take children of
// a bound folder. A missing entry fails the expectation and names the entry.
ItemIdList Item(const std::string& folder, const std::string& name) {
    ShellItem item;
    EXPECT_TRUE(StatItem(folder, name, item)) << name;
    return ItemIdList::Of(item);
}

// Ask and popup answers for a test's lifetime.
struct Answers {
    // Texts of every question asked while the hook was installed, in order.
    std::vector<QString> asked;
    // Index of the button returned for every question; in the delete check 0 moves the file to the
    // Trash and 1 keeps it.
    int answer = 0;
    AskHook oldAsk;
    // The hook is installed on construction and the previous one is put back by the destructor, so
    // the answers last exactly as long as this object.
    Answers() {
        oldAsk = SetAskHook([this](const QString& text, const QStringList&, int) {
            asked.push_back(text);
            return answer;
        });
    }
    ~Answers() { SetAskHook(oldAsk); }
};

} // namespace

// Builds id-list arrays and parses them back, then checks that broken or oversized blocks are
// refused instead of read past their end.
TEST(DataFormats, IdListArrayBytesAndHostileBlocks) {
    const ItemIdList home = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Home));
    const ItemIdList a = ItemIdList::Of(ShellItem::File("a", 0)), b = ItemIdList::Of(ShellItem::File("bb", 0));
    // Covers no items, one item, a repeated item kept in place (a, b, a) and an empty parent with
    // one item.
    for (const auto& [parent, items] : std::vector<std::pair<ItemIdList, std::vector<ItemIdList>>>{
             {ItemIdList::Empty(), {}}, {home, {a}}, {home, {a, b, a}}, {ItemIdList::Empty(), {b}}}) {
        const QByteArray block = BuildIdListArray(parent, items);
        // The header is a 4-byte count followed by one 4-byte offset for the parent and one for
        // each item: 4 + 4·(n+1) = 4n+8. Example: home with {a, b, a} gives a 20-byte header plus
        // the parent's and the three items' sizes.
        std::size_t expected = parent.Size() + 4 * items.size() + 8;
        for (const auto& i : items) expected += i.Size();
        EXPECT_EQ(static_cast<std::size_t>(block.size()), expected);
        // Only the first byte of the count is read, which holds the whole count for these few
        // items.
        EXPECT_EQ(static_cast<std::uint8_t>(block[0]), items.size());
        // The second 4-byte field is the parent's offset and equals the header size, so the parent
        // starts right after the offsets.
        EXPECT_EQ(static_cast<std::uint8_t>(block[4]), 4 * items.size() + 8); // the parent follows the offsets
        ItemIdList p;
        std::vector<ItemIdList> back;
        ASSERT_TRUE(ParseIdListArray(block, p, back));
        EXPECT_EQ(p, parent);
        EXPECT_EQ(back, items);
    }
    // One-item block used as the base for the broken cases: bytes 0–3 hold the count, 4–7 the
    // parent's offset, 8–11 the item's offset.
    const QByteArray good = BuildIdListArray(home, {a});
    struct Case {
        const char* name;
        QByteArray block;
    } cases[] = {{"empty", ""},
                 {"short", good.left(7)},
                 {"truncated list", good.left(good.size() - 1)},
                 {"huge count", QByteArray("\xff\xff\xff\x7f", 4) + good.mid(4)},
                 {"offset outside", good.left(8) + QByteArray("\xff\x00\x00\x00", 4) + good.mid(12)},
                 {"offset into garbage", good.left(8) + QByteArray(1, char(good.size())) + QByteArray(3, 0) + good.mid(12) +
                                             QByteArray("\x05\x00\x09\x09\x09", 5)}};
    // Each broken block must make the parser return false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemIdList p;
        std::vector<ItemIdList> items;
        EXPECT_FALSE(ParseIdListArray(c.block, p, items));
    }
}

// Names with a space, a percent sign, a hash, a newline and a byte that is not valid UTF-8 must
// survive the URI list and the GNOME copied-files text unchanged.
TEST(DataFormats, UriListsCarryAnyName) {
    const std::vector<std::string> paths = {"/t/with space.png", "/t/100%.png", "/t/a#b.png", "/t/new\nline", "/t/bad\xff.png"};
    const QByteArray list = BuildUriList(paths);
    // Every line of the list, the last included, ends in CRLF.
    EXPECT_TRUE(list.endsWith("\r\n"));
    EXPECT_EQ(ParseUriList(list), paths);
    QMimeData data;
    data.setData(kUriListMime, list);
    const auto urls = data.urls();
    ASSERT_EQ(urls.size(), 5);
    // Only the first four names are checked through QUrl; the last one, holding the invalid byte,
    // is checked only by ParseUriList above.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(urls[i].toLocalFile().toStdString(), paths[static_cast<std::size_t>(i)]);
    // The parser keeps only local files: the comment line, the http URI, the URI on another host
    // and the one with a broken escape are dropped, while a localhost URI counts as local and
    // gives "/ok".
    EXPECT_EQ(ParseUriList("# comment\r\nhttp://x/y\r\nfile://otherhost/z\r\nfile://localhost/ok\r\nfile:///bad%zz\r\n"),
              std::vector<std::string>{"/ok"});
    bool cut = false;
    std::vector<std::string> back;
    // true builds a cut, which the parser must report back together with every path.
    ASSERT_TRUE(ParseGnomeCopiedFiles(BuildGnomeCopiedFiles(true, paths), cut, back));
    EXPECT_TRUE(cut);
    EXPECT_EQ(back, paths);
    // A first line other than the action words the builder writes makes the text invalid.
    EXPECT_FALSE(ParseGnomeCopiedFiles("move\nfile:///x", cut, back));
}

// Copy, move and link with real files, then clashes, copies into the source folder, a folder into
// itself, merges and a file as destination.
TEST(FileOperations, CopyMoveLinkAndClashes) {
    const std::string src = Folder("src"), dst = Folder("dst");
    Make("src/a.png", "A");
    Make("src/tree/inner/deep.txt", "deep");
    // A relative link, which the copy must recreate as a link rather than copying the file it
    // leads to.
    ASSERT_EQ(::symlink("a.png", (src + "/link").c_str()), 0);
    // Permissions unusual enough to prove the copy keeps the source's mode bits.
    ASSERT_EQ(::chmod((src + "/a.png").c_str(), 0640), 0);
    Responder r;
    // The responder still has its default Skip answer; these three sources meet no clash.
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/a.png", src + "/tree", src + "/link"}, dst, r), S_OK);
    EXPECT_EQ(Read(dst + "/a.png"), "A");
    EXPECT_EQ(Read(dst + "/tree/inner/deep.txt"), "deep");
    struct stat st {};
    ASSERT_EQ(::lstat((dst + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat((dst + "/a.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A clash asks; Skip keeps the old file, Replace replaces it.
    Make("src/a.png", "A2");
    // S_FALSE marks a run in which something was skipped, here the clashing a.png.
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/a.png"}, dst, r), S_FALSE);
    EXPECT_EQ(Read(dst + "/a.png"), "A");
    r.answer = FileOpResponder::Replace;
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/a.png"}, dst, r), S_OK);
    EXPECT_EQ(Read(dst + "/a.png"), "A2");
    // Copies into the same folder get new names; moves there do nothing.
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/a.png", src + "/a.png", src + "/tree"}, src, r), S_OK);
    EXPECT_EQ(Read(src + "/a (copy).png"), "A2");
    EXPECT_EQ(Read(src + "/a (copy 2).png"), "A2");
    EXPECT_TRUE(Exists(src + "/tree (copy)/inner/deep.txt"));
    // Moving into the folder that already holds the file changes nothing and is no error.
    EXPECT_EQ(RunFileOperation(FileOp::Move, {src + "/a.png"}, src, r), S_OK);
    EXPECT_TRUE(Exists(src + "/a.png"));
    // Links are named differently from copies: "Link to " before the name, then " (2)" after the
    // whole name, extension included.
    EXPECT_EQ(RunFileOperation(FileOp::Link, {src + "/a.png", src + "/a.png"}, src, r), S_OK);
    EXPECT_TRUE(Exists(src + "/Link to a.png"));
    EXPECT_TRUE(Exists(src + "/Link to a.png (2)"));
    // A folder into itself is refused, never copied without end.
    r.errors.clear();
    // Copying tree into tree/inner is refused with exactly one error and nothing is created
    // inside.
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/tree"}, src + "/tree/inner", r), S_FALSE);
    EXPECT_EQ(r.errors.size(), 1u);
    EXPECT_FALSE(Exists(src + "/tree/inner/tree"));
    // Move merges a folder into an existing one of the same name.
    Make("dst/tree/other.txt", "o");
    r.answer = FileOpResponder::Skip;
    // dst/tree already exists and merge defaults to true, so the move merges; inner/deep.txt from
    // the first copy clashes, is skipped, and stays at the source while other.txt is untouched.
    EXPECT_EQ(RunFileOperation(FileOp::Move, {src + "/tree"}, dst, r), S_FALSE); // deep.txt clashes and is skipped
    EXPECT_EQ(Read(dst + "/tree/other.txt"), "o");
    EXPECT_TRUE(Exists(src + "/tree/inner/deep.txt"));
    // A file as the destination folder must fail outright, not return S_FALSE.
    EXPECT_TRUE(Failed(RunFileOperation(FileOp::Copy, {src + "/a.png"}, src + "/a.png", r)));
}

namespace {

// Every entry below a folder: "name/" for a folder, a file's bytes, "-> target" for a link.
using Tree = std::map<std::string, std::string>;

// A recursive walk that records links with their target text and does not enter linked folders, so
// loops and link targets outside root never change the result.
Tree Snapshot(const std::string& root) {
    Tree tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).native();
        if (it->is_symlink()) tree[rel] = "-> " + std::filesystem::read_symlink(it->path()).native();
        else if (it->is_directory()) tree[rel + "/"] = "";
        else tree[rel] = Read(it->path().native());
    }
    return tree;
}

// Builds a Tree on disk. Map order puts "x/" before "x/..." because '/' sorts before letters and
// digits, so folders exist before the links placed in them.
void Populate(const std::string& root, const Tree& tree) {
    for (const auto& [rel, content] : tree) {
        if (rel.back() == '/') std::filesystem::create_directories(root + "/" + rel);
        else if (content.rfind("-> ", 0) == 0) std::filesystem::create_symlink(content.substr(3), root + "/" + rel);
        else Make(std::filesystem::relative(root + "/" + rel, Tmp()).native(), content);
    }
}

} // namespace

// Clashes of paste, move and drop, checked byte for byte afterwards: what is replaced is replaced
// whole, what is not stays as it was, and no temporary entry is left anywhere.
TEST(FileOperations, ClashesAsATable) {
    using R = FileOpResponder;
    // 3 MiB, more than the 1 MiB file-size limit, the 1 MiB cancel point and the small disk hold,
    // so those cases stop part way through.
    const std::string big(3 << 20, 'n');
    struct Case {
        const char* name;
        FileOp op;
        Tree before;
        std::vector<std::string> sources; // below the case's folder
        std::string dest;
        std::vector<R::Answer> answers;
        // An empty after means the tree must be exactly as before: nothing replaced, nothing lost,
        // nothing left over.
        Tree after; // empty: as before
        std::vector<R::Clash> asked;
        HResult result;
        std::size_t errors = 0;
        // Zero means no limit; otherwise a file-size limit in bytes held only while the operation
        // runs.
        std::uint64_t sizeLimit = 0; // a file-size limit during the operation
        const char* disk = nullptr; // a small file system of this size mounted at d/ first
        std::uint64_t cancelAfter = ~0ull;
    };
    // In the "All" cases the first answer covers only its own clash kind: the file-over-folder
    // clash of b is asked again, while c, a file over a file, is settled silently by the earlier
    // answer.
    const Case cases[] = {
        {"file over file", FileOp::Copy, {{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "old"}}, {"s/a"}, "d", {R::Replace},
         {{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "new"}}, {R::FileOverFile}, S_OK},
        {"file over folder", FileOp::Move, {{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a/", ""}, {"d/a/in", "old"}}, {"s/a"}, "d",
         {R::Replace}, {{"s/", ""}, {"d/", ""}, {"d/a", "new"}}, {R::FileOverFolder}, S_OK},
        {"folder over file", FileOp::Copy, {{"s/", ""}, {"s/a/", ""}, {"s/a/f", "x"}, {"d/", ""}, {"d/a", "old"}}, {"s/a"}, "d",
         {R::Replace}, {{"s/", ""}, {"s/a/", ""}, {"s/a/f", "x"}, {"d/", ""}, {"d/a/", ""}, {"d/a/f", "x"}}, {R::FolderOverFile}, S_OK},
        {"folder over file, skipped", FileOp::Move, {{"s/", ""}, {"s/a/", ""}, {"s/a/f", "x"}, {"d/", ""}, {"d/a", "old"}}, {"s/a"},
         "d", {R::Skip}, {}, {R::FolderOverFile}, S_FALSE},
        // x/x moved up beside x meets its own parent: refused without a question, nothing lost.
        {"the source's own parent", FileOp::Move, {{"x/", ""}, {"x/x", "xx"}, {"x/y", "yy"}}, {"x/x"}, ".", {R::Replace}, {}, {},
         S_FALSE, 1},
        {"a folder that holds the source", FileOp::Copy, {{"x/", ""}, {"x/x/", ""}, {"x/x/f", "f"}}, {"x/x"}, ".", {R::Replace}, {},
         {}, S_FALSE, 1},
        {"Replace All covers its own kind only", FileOp::Copy,
         {{"s/", ""}, {"s/a", "1"}, {"s/b", "2"}, {"s/c", "3"}, {"d/", ""}, {"d/a", "old"}, {"d/b/", ""}, {"d/b/keep", "k"}, {"d/c", "old"}},
         {"s/a", "s/b", "s/c"}, "d", {R::ReplaceAll, R::Skip},
         {{"s/", ""}, {"s/a", "1"}, {"s/b", "2"}, {"s/c", "3"}, {"d/", ""}, {"d/a", "1"}, {"d/b/", ""}, {"d/b/keep", "k"}, {"d/c", "3"}},
         {R::FileOverFile, R::FileOverFolder}, S_FALSE},
        {"Skip All covers its own kind only", FileOp::Copy,
         {{"s/", ""}, {"s/a", "1"}, {"s/b", "2"}, {"s/c", "3"}, {"d/", ""}, {"d/a", "old"}, {"d/b/", ""}, {"d/b/keep", "k"}, {"d/c", "old"}},
         {"s/a", "s/b", "s/c"}, "d", {R::SkipAll, R::Replace},
         {{"s/", ""}, {"s/a", "1"}, {"s/b", "2"}, {"s/c", "3"}, {"d/", ""}, {"d/a", "old"}, {"d/b", "2"}, {"d/c", "old"}},
         {R::FileOverFile, R::FileOverFolder}, S_FALSE},
        {"a copy over a file that fails half-way", FileOp::Copy, {{"s/", ""}, {"s/a", big}, {"d/", ""}, {"d/a", "old"}}, {"s/a"}, "d",
         {R::Replace}, {}, {R::FileOverFile}, S_FALSE, 1, 1 << 20},
        {"a folder copy over a file that fails half-way", FileOp::Copy,
         {{"s/", ""}, {"s/a/", ""}, {"s/a/1", "one"}, {"s/a/2", big}, {"d/", ""}, {"d/a", "old"}}, {"s/a"}, "d", {R::Replace}, {},
         {R::FolderOverFile}, S_FALSE, 1, 1 << 20},
        {"a replacing copy cancelled", FileOp::Copy, {{"s/", ""}, {"s/a", big}, {"d/", ""}, {"d/a/", ""}, {"d/a/in", "old"}}, {"s/a"},
         "d", {R::Replace}, {}, {R::FileOverFolder}, S_FALSE, 0, 0, nullptr, 1 << 20},
        {"a copy over a file on a full disk", FileOp::Copy, {{"s/", ""}, {"s/a", big}, {"d/", ""}, {"d/a", "old"}}, {"s/a"}, "d",
         {R::Replace}, {}, {R::FileOverFile}, S_FALSE, 1, 0, "1m"},
        {"a move over a folder on another disk", FileOp::Move, {{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a/", ""}, {"d/a/in", "old"}},
         {"s/a"}, "d", {R::Replace}, {{"s/", ""}, {"d/", ""}, {"d/a", "new"}}, {R::FileOverFolder}, S_OK, 0, 0, "1m"},
    };
    // Each case gets its own numbered folder, so leftovers from one case never reach another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = Folder("case" + std::to_string(n++));
        std::unique_ptr<qvtest::SmallDisk> disk;
        // The small disk is mounted over d before Populate fills it, so d's entries live on the
        // other file system.
        if (c.disk) {
            disk = std::make_unique<qvtest::SmallDisk>(root + "/d", c.disk);
            // A case needing a mount is skipped with a note, and the remaining cases still run.
            if (!disk->Mounted()) {
                std::printf("skipped \"%s\": cannot mount a small file system here\n", c.name);
                continue;
            }
        }
        Populate(root, c.before);
        Responder r;
        r.answers = c.answers;
        r.cancelAfter = c.cancelAfter;
        std::vector<std::string> sources;
        for (const std::string& s : c.sources) sources.push_back(root + "/" + s);
        HResult hr;
        {
            // The optional lives only in this block, so the limit object is gone before the
            // snapshot reads the files back.
            std::optional<qvtest::FileSizeLimit> limit;
            if (c.sizeLimit) limit.emplace(c.sizeLimit);
            // "." as destination means the case's own folder, as the cases that move or copy x/x
            // beside x need.
            hr = RunFileOperation(c.op, sources, c.dest == "." ? root : root + "/" + c.dest, r);
        }
        EXPECT_EQ(hr, c.result);
        const Tree now = Snapshot(root);
        const Tree& expected = c.after.empty() ? c.before : c.after;
        // The counts, the check for missing or different entries and the check for left-over
        // entries together catch temporary files a failed replacement might leave behind.
        EXPECT_EQ(now.size(), expected.size());
        for (const auto& [rel, content] : expected) {
            const auto it = now.find(rel);
            if (it == now.end()) ADD_FAILURE() << rel << " is missing";
            else EXPECT_TRUE(it->second == content) << rel << " has " << it->second.size() << " bytes";
        }
        for (const auto& [rel, content] : now) EXPECT_TRUE(expected.count(rel)) << rel << " is left over";
        // The clash kinds must match in number and order, so a question asked too often or skipped
        // shows up here.
        EXPECT_EQ(r.clashes, c.asked);
        EXPECT_EQ(r.errors.size(), c.errors);
    }
}

// A move across disks takes its source away only where it is still what was copied: a version
// saved over a file, a photo saved into a folder or a file edited while the copy runs stays at the
// source, and the user is told which.
TEST(FileOperations, AMoveAcrossDisksLeavesWhatChangedWhileItCopied) {
    using R = FileOpResponder;
    // As editors save: the new content goes to a side file that is renamed over the path, so the
    // source becomes a new file in the middle of the copy.
    const auto saveOver = [](const std::string& path, const std::string& text) {
        std::ofstream(path + ".part") << text; // as editors save: aside, then renamed in
        ASSERT_EQ(::rename((path + ".part").c_str(), path.c_str()), 0);
    };
    struct Case {
        const char* name;
        Tree before;
        // Runs once, at the first progress report, while the copy to the other disk is under way.
        std::function<void(const std::string& root)> meanwhile; // at the copy's first progress
        Tree after;
        // Part of the text expected in the one error reported.
        const char* told; // in the one error shown
    };
    const Case cases[] = {
        {"a new version saved over a file", {{"s/", ""}, {"s/a", "version 1"}, {"d/", ""}},
         [&](const std::string& root) { saveOver(root + "/s/a", "version 2"); },
         {{"s/", ""}, {"s/a", "version 2"}, {"d/", ""}, {"d/a", "version 1"}}, "“a” changed while it was copied"},
        {"a new version saved over a file that replaces another", {{"s/", ""}, {"s/a", "version 1"}, {"d/", ""}, {"d/a", "old"}},
         [&](const std::string& root) { saveOver(root + "/s/a", "version 2"); },
         {{"s/", ""}, {"s/a", "version 2"}, {"d/", ""}, {"d/a", "version 1"}}, "“a” changed while it was copied"},
        {"a photo saved into a folder", {{"s/", ""}, {"s/a/", ""}, {"s/a/1.jpg", "one"}, {"s/a/in/", ""}, {"s/a/in/2.jpg", "two"}, {"d/", ""}},
         [](const std::string& root) { std::ofstream(root + "/s/a/new.jpg") << "new"; }, // its entries are listed by then
         {{"s/", ""}, {"s/a/", ""}, {"s/a/new.jpg", "new"}, {"d/", ""}, {"d/a/", ""}, {"d/a/1.jpg", "one"},
          {"d/a/in/", ""}, {"d/a/in/2.jpg", "two"}},
         "a/new.jpg"},
        {"a file edited in a folder", {{"s/", ""}, {"s/a/", ""}, {"s/a/1.jpg", "one"}, {"d/", ""}},
         [](const std::string& root) { std::ofstream(root + "/s/a/1.jpg", std::ios::app) << " edited"; },
         {{"s/", ""}, {"s/a/", ""}, {"s/a/1.jpg", "one edited"}, {"d/", ""}, {"d/a/", ""}, {"d/a/1.jpg", "one edited"}},
         "a/1.jpg"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = Folder("moved" + std::to_string(n++));
        // The second disk is needed for a move that has to copy and then delete. GTEST_SKIP ends
        // the whole test, so no later case runs either.
        qvtest::SmallDisk disk(root + "/d");
        if (!disk.Mounted()) GTEST_SKIP() << "a second disk is mounted only by root";
        Populate(root, c.before);
        struct Meanwhile : Responder {
            std::function<void()> once;
            // std::exchange empties once before the stored function runs, so the change happens on
            // the first report only; every report lets the copy go on.
            bool Continue(std::uint64_t, std::uint64_t) override {
                if (once) std::exchange(once, nullptr)();
                return true;
            }
        } r;
        // Replace answers the clash of the case where d/a already exists, so what stays at the
        // source is decided only by the change check.
        r.answer = R::Replace;
        r.once = [&] { c.meanwhile(root); };
        // S_FALSE because part of the source was left where it was.
        EXPECT_EQ(RunFileOperation(FileOp::Move, {root + "/s/a"}, root + "/d", r), S_FALSE);
        EXPECT_EQ(Snapshot(root), c.after);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_TRUE(r.errors[0].contains(QString::fromUtf8(c.told))) << r.errors[0].toStdString();
    }
}

// A link pasted, moved or linked onto what it leads to, or onto a folder that holds it, would
// destroy it: refused with the message of a source that is its own target, and the rest goes on.
TEST(FileOperations, ALinkNeverReplacesWhatItLeadsTo) {
    using R = FileOpResponder;
    // Every case is run with ReplaceAll, so the refusal has to come from the link check, not from
    // a question.
    struct Case {
        const char* name;
        FileOp op;
        Tree before;
        std::vector<std::string> sources;
        std::string dest;
        Tree after; // empty: as before
        // Name quoted in the refusal message, unless a case names another.
        const char* refused = "photo.jpg";
    };
    // "@" stands for the case's folder in a link.
    const Tree toFile = {{"a/", ""}, {"a/photo.jpg", "-> @/b/photo.jpg"}, {"b/", ""}, {"b/photo.jpg", "the photo"}};
    const Tree toFolder = {{"a/", ""}, {"a/photo.jpg", "-> @/b/photo.jpg"}, {"b/", ""}, {"b/photo.jpg/", ""}, {"b/photo.jpg/in", "kept"}};
    const Case cases[] = {
        {"copied onto its file", FileOp::Copy, toFile, {"a/photo.jpg"}, "b", {}},
        {"moved onto its file", FileOp::Move, toFile, {"a/photo.jpg"}, "b", {}},
        {"linked onto its file", FileOp::Link, toFile, {"a/photo.jpg"}, "b", {}},
        {"copied onto its folder", FileOp::Copy, toFolder, {"a/photo.jpg"}, "b", {}},
        {"moved onto its folder", FileOp::Move, toFolder, {"a/photo.jpg"}, "b", {}},
        {"linked onto its folder", FileOp::Link, toFolder, {"a/photo.jpg"}, "b", {}},
        {"onto the folder that holds what it leads to", FileOp::Copy,
         {{"a/", ""}, {"a/p", "-> @/b/p/inner.jpg"}, {"b/", ""}, {"b/p/", ""}, {"b/p/inner.jpg", "kept"}}, {"a/p"}, "b", {}, "p"},
        {"relative, inside a merge, beside a file that is replaced", FileOp::Copy,
         {{"a/", ""}, {"a/x/", ""}, {"a/x/photo.jpg", "-> ../../b/x/photo.jpg"}, {"a/x/other", "new"}, {"b/", ""}, {"b/x/", ""},
          {"b/x/photo.jpg", "the photo"}, {"b/x/other", "old"}},
         {"a/x"}, "b",
         {{"a/", ""}, {"a/x/", ""}, {"a/x/photo.jpg", "-> ../../b/x/photo.jpg"}, {"a/x/other", "new"}, {"b/", ""}, {"b/x/", ""},
          {"b/x/photo.jpg", "the photo"}, {"b/x/other", "new"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = Folder("links" + std::to_string(n++));
        Tree before;
        for (auto [rel, content] : c.before) {
            // "-> @" is four characters; replacing them gives an absolute link. Example: "->
            // @/b/photo.jpg" becomes "-> " + root + "/b/photo.jpg".
            if (content.rfind("-> @", 0) == 0) content = "-> " + root + content.substr(4);
            before.emplace(rel, content);
        }
        Populate(root, before);
        Responder r;
        r.answer = R::ReplaceAll;
        std::vector<std::string> sources;
        for (const std::string& s : c.sources) sources.push_back(root + "/" + s);
        // Each case must end with S_FALSE and exactly one message, even where other entries, as in
        // the merge case, are replaced normally.
        EXPECT_EQ(RunFileOperation(c.op, sources, root + "/" + c.dest, r), S_FALSE);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0], QString("“%1” cannot replace itself.").arg(c.refused));
        Tree expected;
        // The expected tree gets the same "@" substitution as the one written to disk, so
        // Snapshot's link text compares equal.
        for (auto [rel, content] : c.after.empty() ? c.before : c.after) {
            if (content.rfind("-> @", 0) == 0) content = "-> " + root + content.substr(4);
            expected.emplace(rel, content);
        }
        EXPECT_EQ(Snapshot(root), expected);
    }
}

// A named pipe must not be copied, and a cancelled copy leaves neither a partial file at the
// destination nor a gap at the source.
TEST(FileOperations, SpecialFilesAndCancelledCopies) {
    const std::string src = Folder("s"), dst = Folder("d");
    // A pipe named like an image, so the name alone cannot tell it apart from a file.
    ASSERT_EQ(::mkfifo((src + "/pipe.png").c_str(), 0644), 0);
    Make("s/big.bin", std::string(3 << 20, 'b'));
    Responder r;
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/pipe.png"}, dst, r), S_FALSE);
    EXPECT_EQ(r.errors.size(), 1u);
    EXPECT_FALSE(Exists(dst + "/pipe.png"));
    // 1 MiB out of 3 MiB: the copy is stopped well before it ends.
    r.cancelAfter = 1 << 20;
    EXPECT_EQ(RunFileOperation(FileOp::Copy, {src + "/big.bin"}, dst, r), S_FALSE);
    EXPECT_FALSE(Exists(dst + "/big.bin"));
    EXPECT_TRUE(Exists(src + "/big.bin"));
}

// Verb lookup, menu building, cut and paste through the clipboard, and delete to the Trash and
// back, on real folders.
TEST(ContextMenu, VerbsOfFilesCutPasteAndTrash) {
    const std::string a = Folder("a"), b = Folder("b");
    Make("a/one.png", "1");
    Make("a/two.png", "2");
    auto folderA = Bind(a);
    ContextMenu files(folderA, {Item(a, "one.png"), Item(a, "two.png")});
    for (const char* verb : {"open", "cut", "copy", "paste", "link", "delete", "properties"}) EXPECT_GE(files.OffsetOfVerb(verb), 0) << verb;
    // rename is offered only for a single item, so it is absent for two.
    EXPECT_EQ(files.OffsetOfVerb("rename"), -1); // one item only
    EXPECT_EQ(files.OffsetOfVerb("format-disk"), -1);
    // Verb lookup ignores case.
    EXPECT_EQ(files.OffsetOfVerb("COPY"), files.OffsetOfVerb("copy"));
    QString verb;
    // Offset 0 is the first command, open.
    EXPECT_EQ(files.GetCommandString(0, GCS_VERBA, verb), S_OK);
    EXPECT_EQ(verb, "open");
    EXPECT_TRUE(Failed(files.GetCommandString(999, GCS_VERBA, verb)));
    // The menu holds the commands from the first identifier on, and an empty Send To submenu.
    QMenu menu;
    // Identifiers start at 50, so the default action, open, carries 50.
    ASSERT_EQ(files.QueryContextMenu(&menu, 50, 0x7FFF, CMF_EXPLORE), S_OK);
    EXPECT_EQ(menu.defaultAction()->data().toInt(), 50);
    bool sendTo = false;
    for (QAction* action : menu.actions())
        if (action->menu() && action->text() == "Se&nd To") sendTo = action->menu()->actions().size() == 1 && !action->menu()->actions()[0]->isEnabled();
    EXPECT_TRUE(sendTo);

    // Cut, then paste into b: the files move and the clipboard empties.
    ASSERT_EQ(files.InvokeCommand(files.OffsetOfVerb("cut"), nullptr), S_OK);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip);
    // The URI list comes first, followed by the GNOME and KDE cut markers that other file managers
    // read.
    EXPECT_EQ(clip->formats().first(), kUriListMime);
    EXPECT_TRUE(clip->data(kGnomeCopiedFilesMime).startsWith("cut\nfile://"));
    EXPECT_EQ(clip->data(kKdeCutSelectionMime), "1");
    auto root = Bind(Tmp());
    // The paste target is b as an item of the test folder, so it pastes into b.
    ContextMenu target(root, {Item(Tmp(), "b")});
    ASSERT_GE(target.OffsetOfVerb("paste"), 0);
    EXPECT_EQ(target.InvokeCommand(target.OffsetOfVerb("paste"), nullptr), S_OK);
    EXPECT_EQ(Read(b + "/one.png"), "1");
    EXPECT_FALSE(Exists(a + "/one.png"));
    bool cut = false;
    std::vector<std::string> left;
    // After a cut is pasted, the clipboard no longer offers files, so a second paste cannot move
    // them again.
    EXPECT_FALSE(ReadClipboardFiles(QApplication::clipboard()->mimeData(), cut, left));

    // Copy and paste into the same folder makes "(copy)".
    auto folderB = Bind(b);
    ContextMenu one(folderB, {Item(b, "one.png")});
    // A copy pasted into the folder that holds the original gets a free name, not a clash
    // question.
    one.InvokeCommand(one.OffsetOfVerb("copy"), nullptr);
    ContextMenu self(root, {Item(Tmp(), "b")});
    self.InvokeCommand(self.OffsetOfVerb("paste"), nullptr);
    EXPECT_EQ(Read(b + "/one (copy).png"), "1");

    // Delete asks, then trashes; "No" keeps the file.
    Answers answers;
    // 1 is the answer that keeps the file; 0 moves it to the Trash. Both calls ask, so two
    // questions are recorded.
    answers.answer = 1;
    ContextMenu del(folderB, {Item(b, "one.png")});
    del.InvokeCommand(del.OffsetOfVerb("delete"), nullptr);
    EXPECT_TRUE(Exists(b + "/one.png"));
    answers.answer = 0;
    del.InvokeCommand(del.OffsetOfVerb("delete"), nullptr);
    EXPECT_FALSE(Exists(b + "/one.png"));
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[0], "Move “one.png” to the Trash?");
    const auto entries = TrashEntries();
    ASSERT_EQ(entries.size(), 1u);
    // bytes is the path of the trashed content, which must still hold the file's data.
    EXPECT_EQ(Read(entries[0].bytes), "1");
    // The trash entry's menu restores it.
    std::shared_ptr<ShellFolder> trash;
    // The Trash is a virtual folder bound from its own id list, not from a path.
    ASSERT_EQ(ShellFolder::Bind(ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash)), trash), S_OK);
    ContextMenu restore(trash, {ItemIdList::Of(entries[0])});
    // Trash entries offer no cut; undelete puts the entry back where it came from.
    EXPECT_EQ(restore.OffsetOfVerb("cut"), -1);
    restore.InvokeCommand(restore.OffsetOfVerb("undelete"), nullptr);
    EXPECT_EQ(Read(b + "/one.png"), "1");
}

TEST(ContextMenu, OpenGoesToTheLauncherAndExecIsNeverAShell) {
    Make("docs/my file.png", "x");
    std::vector<QUrl> opened;
    std::vector<QStringList> started;
    // Hooks for opening URLs and starting programs record the calls and report success; the
    // previous hooks are put back at the end.
    const auto old = SetLaunchHook({[&](const QUrl& u) { return opened.push_back(u), true; },
                                    [&](const QString& p, const QStringList& a, const QString&) { return started.push_back(QStringList{p} + a), true; }});
    auto folder = Bind(Tmp() + "/docs");
    ContextMenu menu(folder, {Item(Tmp() + "/docs", "my file.png")});
    menu.InvokeCommand(menu.OffsetOfVerb("open"), nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), Tmp() + "/docs/my file.png");

    // A space, quotes and shell syntax in the names must each reach the program as one literal
    // argument.
    const std::vector<std::string> files = {"/x/a b.png", "/x/it's \"q\".png", "/x/$(touch pwned).png"};
    // %f yields one command per file and %c the name given, so three files give three argument
    // lists.
    const auto perFile = ExpandExec("viewer --title=%c %f", files, "View", "", "");
    ASSERT_EQ(perFile.size(), 3u);
    EXPECT_EQ(perFile[1], (QStringList{"viewer", "--title=View", "/x/it's \"q\".png"}));
    EXPECT_EQ(perFile[2].last(), "/x/$(touch pwned).png");
    // %U puts all files into one command as encoded URLs, the quoted program name becomes one
    // argument, %i gives "--icon" and the icon, %% a single percent sign, and %d adds no argument
    // here.
    const auto all = ExpandExec("'my viewer' %U %i %% %d", files, "", "icon", "");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].mid(0, 2), (QStringList{"my viewer", "file:///x/a%20b.png"}));
    EXPECT_EQ(all[0].mid(4), (QStringList{"--icon", "icon", "%"}));
    // An unclosed quote yields no command at all.
    EXPECT_TRUE(ExpandExec("unterminated 'quote", files, "", "", "").empty());

    // A .desktop entry receives dropped files through its Exec, one argv, no shell.
    const std::string entry = Make("apps/viewer.desktop", "[Desktop Entry]\nType=Application\nName=V\nExec=/bin/echo %F\n");
    ::chmod(entry.c_str(), 0755);
    auto apps = Bind(Tmp() + "/apps");
    auto target = CreateDropTarget(*apps, Item(Tmp() + "/apps", "viewer.desktop"), nullptr);
    ASSERT_TRUE(target);
    QMimeData data;
    data.setData(kUriListMime, BuildUriList({Tmp() + "/docs/my file.png"}));
    std::uint32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop(&data, MK_LBUTTON, {}, effect), S_OK);
    // A drop onto a program entry reports a copy, even with a move allowed, so the source files
    // stay.
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (QStringList{"/bin/echo", QString::fromStdString(Tmp() + "/docs/my file.png")}));
    SetLaunchHook(old);
}

// The effect chosen by modifier keys and allowed effects, the right-drop menu, and which items
// take drops.
TEST(DropTarget, EffectsByKeysAndRightDropMenu) {
    const std::string from = Folder("from"), to = Folder("to");
    Make("from/f.png", "f");
    auto root = Bind(Tmp());
    auto target = CreateDropTarget(*root, Item(Tmp(), "to"), nullptr);
    ASSERT_TRUE(target);
    QMimeData data;
    data.setData(kUriListMime, BuildUriList({from + "/f.png"}));
    constexpr std::uint32_t all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    struct Case {
        std::uint32_t keys, allowed, effect;
    } cases[] = {
        {MK_LBUTTON, all, DROPEFFECT_MOVE}, // same volume
        {MK_LBUTTON | MK_CONTROL, all, DROPEFFECT_COPY},
        {MK_LBUTTON | MK_SHIFT, all, DROPEFFECT_MOVE},
        {MK_LBUTTON | MK_CONTROL | MK_SHIFT, all, DROPEFFECT_LINK},
        {MK_LBUTTON | MK_ALT, all, DROPEFFECT_LINK},
        {MK_LBUTTON, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {MK_LBUTTON | MK_ALT, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {MK_LBUTTON, 0, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        // Keys and allowed effects folded into one number to tell the cases apart in failure
        // output.
        SCOPED_TRACE(c.keys * 100 + c.allowed);
        std::uint32_t effect = c.allowed;
        // DragEnter and DragOver must agree on every case, and DragLeave resets the state before
        // the next one.
        target->DragEnter(&data, c.keys, {}, effect);
        EXPECT_EQ(effect, c.effect);
        effect = c.allowed;
        target->DragOver(c.keys, {}, effect);
        EXPECT_EQ(effect, c.effect);
        target->DragLeave();
    }
    // A right drop offers the allowed effects, the left drop's choice first.
    QStringList offered;
    int def = -1;
    const auto old = SetPopupHook([&](const QStringList& items, int d) {
        offered = items;
        def = d;
        // The popup receives only the allowed effects, then an empty separator entry and Cancel;
        // the default index 1 is Move, the plain left drop's choice.
        return 0; // "&Copy Here"
    });
    std::uint32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop(&data, MK_RBUTTON, {}, effect), S_OK);
    EXPECT_EQ(offered, (QStringList{"&Copy Here", "&Move Here", "", "Cancel"}));
    EXPECT_EQ(def, 1);
    EXPECT_EQ(Read(to + "/f.png"), "f");
    EXPECT_TRUE(Exists(from + "/f.png"));
    SetPopupHook(old);
    // Files and trash entries take no drops; the Trash takes moves.
    EXPECT_FALSE(CreateDropTarget(*root, Item(Tmp(), "from"), nullptr) == nullptr);
    auto fromFolder = Bind(from);
    EXPECT_TRUE(CreateDropTarget(*fromFolder, Item(from, "f.png"), nullptr) == nullptr);
    auto trash = CreateDropTarget(*ShellFolder::Desktop(), ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash)), nullptr);
    ASSERT_TRUE(trash);
    effect = all;
    EXPECT_EQ(trash->Drop(&data, MK_LBUTTON, {}, effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_FALSE(Exists(from + "/f.png"));
    EXPECT_EQ(TrashEntries().size(), 1u);
}

// A folder dragged onto itself or onto a folder below it: no drop is offered, and a drop there
// does nothing (no error afterwards).
TEST(DropTarget, AFolderOntoItselfIsNoDrop) {
    const std::string top = Folder("top");
    Folder("top/inner");
    Make("top/f.png", "f");
    auto root = Bind(Tmp());
    auto topFolder = Bind(top);
    std::vector<std::string> boxes;
    const auto old = platform::SetMessageBoxHook([&](const std::string& t, const std::string&, platform::MsgBoxButtons) {
        boxes.push_back(t);
        return platform::MsgBoxResult::OK;
    });
    int menus = 0;
    // Counts menus and returns -1, so a right drop that did show a menu would do nothing.
    const auto oldPopup = SetPopupHook([&](const QStringList&, int) { return ++menus, -1; });
    QMimeData data;
    data.setData(kUriListMime, BuildUriList({top}));
    constexpr std::uint32_t all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // top as an item of the test folder is the folder itself; inner lies below it.
    for (auto& target : {CreateDropTarget(*root, Item(Tmp(), "top"), nullptr), CreateDropTarget(*topFolder, Item(top, "inner"), nullptr)}) {
        ASSERT_TRUE(target);
        // The right button is included, so a menu shown for a refused drop is caught by the count.
        for (std::uint32_t keys : {MK_LBUTTON, MK_LBUTTON | MK_CONTROL, MK_LBUTTON | MK_ALT, MK_RBUTTON}) {
            std::uint32_t effect = all;
            target->DragEnter(&data, keys, {}, effect);
            EXPECT_EQ(effect, DROPEFFECT_NONE) << keys;
            target->DragLeave();
            effect = all;
            EXPECT_EQ(target->Drop(&data, keys, {}, effect), S_OK);
            EXPECT_EQ(effect, DROPEFFECT_NONE);
        }
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(Snapshot(top), (Tree{{"f.png", "f"}, {"inner/", ""}}));
    // A link to the folder is the folder: no drop onto it either.
    std::filesystem::create_directory_symlink(top, Tmp() + "/alias");
    auto alias = CreateDropTarget(*root, Item(Tmp(), "alias"), nullptr);
    ASSERT_TRUE(alias);
    std::uint32_t effect = all;
    alias->DragEnter(&data, MK_LBUTTON, {}, effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE) << "the folder onto a link to itself";
    alias->DragLeave();
    // The link itself may go into the folder it leads to.
    auto target = CreateDropTarget(*root, Item(Tmp(), "top"), nullptr);
    // Dragging the link into top moves the link, not what it leads to, so it is allowed.
    data.setData(kUriListMime, BuildUriList({Tmp() + "/alias"}));
    effect = all;
    target->DragEnter(&data, MK_LBUTTON, {}, effect);
    EXPECT_EQ(effect, DROPEFFECT_MOVE) << "a link into the folder it leads to";
    target->DragLeave();
    // A folder whose name only begins like the target's drops as any other.
    data.setData(kUriListMime, BuildUriList({Folder("to")}));
    effect = all;
    target->DragEnter(&data, MK_LBUTTON, {}, effect);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    // Both hooks are put back so later tests see the earlier ones.
    platform::SetMessageBoxHook(old);
    SetPopupHook(oldPopup);
}
