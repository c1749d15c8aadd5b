// The file commands on the disks users have: tmpfs, ext4, Btrfs (with a subvolume in the tree),
// an overlay whose tree lies in its lower layer (a container's root), and a FUSE view that shows
// every entry as root's and open to all (as NTFS, FAT and CIFS disks mounted by root do). The
// tree holds a hard-linked pair, a read-only folder, a symbolic link, a name with a newline and
// one that is not UTF-8. Each command runs as a plain user in a process of its own and ends as
// cp, mv, ln or rm -rf, run by the same user on a twin of the tree, end; or says why. Nothing
// hidden of ours is left, and every record is done with.
#include "image/PGraphic.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/Trash.h"

#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"
#include "tests/shell/FileTrees.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::shell;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kUser = 1001;

// ---- What the user's process does.

struct Answers : FileOpResponder {
    bool killAtProgress = false;
    std::vector<QString> errors;
    Answer AskReplace(const std::string&, Clash) override { return ReplaceAll; }
    bool AskMerge(const std::string&) override { return true; }
    void ReportError(const QString& text) override { errors.push_back(text); }
    bool Continue(std::uint64_t, std::uint64_t) override {
        if (killAtProgress) ::raise(SIGKILL);
        return true;
    }
};

void Say(HResult hr, const std::vector<std::string>& lines) {
    std::printf("%d\n", static_cast<int>(hr));
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// "copy|move|link|killed-copy DEST SOURCE...", "trash PATH", "trashed" (each entry and where it
// came from, "ENTRY\tORIGINAL"), "restore ENTRY", "delete-trashed ENTRY", "delete PATH",
// "empty", "sweep", "save PATH RED": prints the result, then what was said, a line each.
int DiskCommand(const std::vector<std::string>& args) {
    const std::string& verb = args.at(0);
    std::string why;
    const auto said = [&] { return why.empty() ? std::vector<std::string>() : std::vector<std::string>{why}; };
    if (verb == "copy" || verb == "move" || verb == "link" || verb == "killed-copy") {
        Answers answers;
        answers.killAtProgress = verb == "killed-copy";
        const FileOp op = verb == "move" ? FileOp::Move : verb == "link" ? FileOp::Link : FileOp::Copy;
        const HResult hr = RunFileOperation(op, {args.begin() + 2, args.end()}, args.at(1), answers);
        std::vector<std::string> lines;
        for (const QString& e : answers.errors) lines.push_back(e.toStdString());
        Say(hr, lines);
    } else if (verb == "trash") {
        const HResult hr = MoveToTrash(args.at(1), &why);
        Say(hr, said());
    } else if (verb == "trashed") {
        std::vector<std::string> lines;
        for (const ShellItem& item : TrashEntries()) {
            TrashInfo info;
            ReadTrashInfo(item.bytes, info);
            lines.push_back(item.bytes + "\t" + info.originalPath);
        }
        Say(S_OK, lines);
    } else if (verb == "restore") {
        const HResult hr = RestoreFromTrash(args.at(1), &why);
        Say(hr, said());
    } else if (verb == "delete-trashed") {
        const HResult hr = DeleteFromTrash(args.at(1), &why);
        Say(hr, said());
    } else if (verb == "delete") {
        const HResult hr = RemoveRecursively(args.at(1), &why);
        Say(hr, said());
    } else if (verb == "empty") {
        const HResult hr = EmptyTrash(&why);
        Say(hr, said());
    } else if (verb == "sweep") {
        platform::SweepUnfinishedEntries();
        Say(S_OK, {});
    } else if (verb == "save") {
        TPixelGraphic picture;
        picture.SetFormat(8, 6, pf24Bit);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) picture.SetPixelColor(x, y, RGB(static_cast<unsigned>(std::stoi(args.at(2))), 40, 80));
        try {
            picture.SaveToFile(args.at(1));
            Say(S_OK, {});
        } catch (const platform::Exception& e) {
            Say(E_FAIL, {e.Message()});
        }
    } else {
        return 2;
    }
    return 0;
}
const bool registered = qvtest::RegisterHelper("disk-command", DiskCommand);

struct Outcome {
    int exitCode = -1;
    HResult result = E_FAIL;
    std::vector<std::string> said;
    bool Done() const { return exitCode == 0 && result == S_OK && said.empty(); }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "exit " << o.exitCode << ", result " << o.result;
    for (const std::string& line : o.said) out << "\n  " << line;
    return out;
}

// ---- The test's side.

// A tree as a test compares it: each entry below root by its path, with its kind, mode, content
// or link text, and the first path of a file it is a hard link of. Where a disk shows modes of its
// own (all open to all), they are left out; so are hard links where cp and mv keep none.
struct Seen {
    bool modes = true, links = true;
};
std::map<std::string, std::string> Describe(const std::string& root, Seen seen = {}) {
    std::map<std::string, std::string> out;
    std::map<std::pair<dev_t, ino_t>, std::string> firstLink;
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        const std::string path = rel.empty() ? root : root + "/" + rel;
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return;
        std::set<std::string> names;
        while (const dirent* e = ::readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(dir);
        for (const std::string& name : names) {
            const std::string r = rel.empty() ? name : rel + "/" + name, p = root + "/" + r;
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0 || r == "lost+found") continue;
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", seen.modes ? st.st_mode & 07777 : 0);
            if (S_ISDIR(st.st_mode)) {
                out[r] = std::string("dir ") + mode;
                walk(r);
            } else if (S_ISLNK(st.st_mode)) {
                std::string to(4096, '\0');
                to.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::readlink(p.c_str(), to.data(), to.size()))));
                out[r] = "link -> " + to;
            } else {
                const auto bytes = qvtest::ReadFileBytes(p);
                std::string d = std::string("file ") + mode + " " + std::string(bytes.begin(), bytes.end());
                if (seen.links && st.st_nlink > 1) {
                    const auto [it, first] = firstLink.emplace(std::make_pair(st.st_dev, st.st_ino), r);
                    if (!first) d += " =" + it->second;
                }
                out[r] = d;
            }
        }
    };
    walk("");
    return out;
}

// The hidden entries of ours (".NAME.XXXXXX") anywhere below root.
std::vector<std::string> Hidden(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& [rel, what] : Describe(root)) {
        const std::string name = fs::path(rel).filename().native();
        if (name.size() >= 9 && name[0] == '.' && name[name.size() - 7] == '.' && name.rfind(".Trash", 0) != 0) found.push_back(rel);
    }
    return found;
}

// The trees the commands work on; on an overlay they lie in its lower layer from the start.
const char* const kTrees[] = {"proj", "m-out", "mv-out", "del", "rm"};

// The tree each command works on, made at path as the user's unless it is there.
void MakeProject(const std::string& path, bool subvolume) {
    if (fs::exists(path)) return;
    fs::create_directories(path);
    shelltest::Populate(path, {{"x", "shared by two names"}, {"z", "z"}, {"ro/", ""}, {"ro/f", "in a read-only folder"},
                               {"odd\nname", "a newline in its name"}, {"\xff\xfe.bin", "not UTF-8"}, {"link", "-> x"}});
    ASSERT_EQ(::link((path + "/x").c_str(), (path + "/y").c_str()), 0);
    if (subvolume) {
        const qvtest::CommandResult r = qvtest::Run({"/bin/btrfs", "subvolume", "create", path + "/sub"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        shelltest::Populate(path, {{"sub/s", "in a subvolume"}});
    }
    for (const auto& [rel, what] : Describe(path)) ASSERT_EQ(::lchown((path + "/" + rel).c_str(), kUser, kUser), 0) << rel;
    ASSERT_EQ(::lchown(path.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod((path + "/ro").c_str(), 0555), 0);
}

class FileCommandsOnDisks : public ::testing::TestWithParam<qvtest::DiskKind> {
protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "mounting disks and running commands as user " << kUser << " need root";
        base = (qvtest::TestDir() / "u").native();
        env = shelltest::UserFolders(base, kUser);
        qvtest::LetUsersThrough(qvtest::TestDir());
        home = env["HOME"];
        const auto lower = [](const fs::path& root) {
            for (const char* tree : kTrees) MakeProject((root / tree).native(), false);
        };
        disk = std::make_unique<qvtest::TestDisk>(GetParam(), home + "/disk", 128, lower);
        if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
        other = std::make_unique<qvtest::TestDisk>(qvtest::DiskKind::Tmpfs, home + "/other", 64);
        ASSERT_TRUE(other->Mounted()) << other->Why();
        // A disk of the user's own, as a stick mounted for them is.
        for (const std::string& top : {home + "/disk", home + "/other"}) {
            ASSERT_EQ(::chown(top.c_str(), kUser, kUser), 0);
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
        }
        d = home + "/disk";
        o = home + "/other";
    }

    bool Btrfs() const { return GetParam() == qvtest::DiskKind::Btrfs; }
    bool Foreign() const { return GetParam() == qvtest::DiskKind::ForeignOwner; }
    // How a tree on root is compared: the FUSE view shows modes of its own, and cp and mv, which
    // cannot keep times there, keep no hard links either.
    Seen On(const std::string& root) const { return Foreign() && root.rfind(d, 0) == 0 ? Seen{false, false} : Seen{}; }

    Outcome Command(const std::vector<std::string>& args) {
        Outcome outcome;
        const std::vector<std::string> lines = shelltest::RunHelper(kUser, shelltest::Environment(env), "disk-command", args, outcome.exitCode);
        if (lines.empty()) return outcome;
        outcome.result = static_cast<HResult>(std::stol(lines.front()));
        outcome.said.assign(lines.begin() + 1, lines.end());
        return outcome;
    }

    // A system tool run as the user: its exit code.
    int Tool(const std::vector<std::string>& argv) {
        std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUser), "--regid=" + std::to_string(kUser),
                                            "--clear-groups", "--"};
        command.insert(command.end(), argv.begin(), argv.end());
        return qvtest::Run(command).exitCode;
    }

    // The trash entry that came from original, as the user's Trash lists it; empty when none does.
    std::string TrashedFrom(const std::string& original) {
        for (const std::string& line : Command({"trashed"}).said)
            if (line.substr(line.find('\t') + 1) == original) return line.substr(0, line.find('\t'));
        return {};
    }

    void ExpectNothingHidden() {
        for (const std::string& root : {d, o}) EXPECT_EQ(Hidden(root), std::vector<std::string>()) << root;
        int records = 0;
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(env["XDG_STATE_HOME"], ec))
            records += f.path().parent_path().filename().native().rfind("qvviewer-unfinished-", 0) == 0 && f.path().filename() != ".lock";
        EXPECT_EQ(records, 0) << "records left";
    }

    std::string base, home, d, o;
    std::map<std::string, std::string> env;
    std::unique_ptr<qvtest::TestDisk> disk, other;
};

TEST_P(FileCommandsOnDisks, EachEndsAsTheSystemToolsWouldOrSaysWhy) {
    // Copies out of the disk and into it.
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/proj", Btrfs()));
    ASSERT_NO_FATAL_FAILURE(MakeProject(o + "/seed", false));
    const auto project = Describe(d + "/proj"), seed = Describe(o + "/seed");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{d + "/proj", o}, {o + "/seed", d}}) {
        SCOPED_TRACE("copy " + from + " to " + to);
        const std::string ours = to + "/ours", theirs = to + "/theirs";
        for (const std::string& f : {ours, theirs}) ASSERT_EQ(Tool({"/bin/mkdir", f}), 0);
        const Outcome copied = Command({"copy", ours, from});
        EXPECT_TRUE(copied.Done()) << copied;
        Tool({"/bin/cp", "-a", from, theirs}); // cp says it cannot keep times where the disk will not take them
        EXPECT_EQ(Describe(ours, On(to)), Describe(theirs, On(to)));
        EXPECT_EQ(Describe(from), from == d + "/proj" ? project : seed) << "the source changed";
    }
    ExpectNothingHidden();

    // A file replaced, a link made.
    shelltest::Populate(d, {{"rep/", ""}, {"rep/a.txt", "old"}, {"rep-cp/", ""}, {"rep-cp/a.txt", "old"}, {"links/", ""}, {"links-ln/", ""}});
    shelltest::Populate(o, {{"a.txt", "new"}});
    for (const char* rel : {"rep", "rep/a.txt", "rep-cp", "rep-cp/a.txt", "links", "links-ln"})
        ASSERT_EQ(::chown((d + "/" + rel).c_str(), kUser, kUser), 0);
    EXPECT_TRUE(Command({"copy", d + "/rep", o + "/a.txt"}).Done());
    EXPECT_EQ(Tool({"/bin/cp", o + "/a.txt", d + "/rep-cp/a.txt"}), 0);
    EXPECT_EQ(Describe(d + "/rep"), Describe(d + "/rep-cp"));
    EXPECT_TRUE(Command({"link", d + "/links", d + "/proj/z"}).Done());
    EXPECT_EQ(Tool({"/bin/ln", "-s", d + "/proj/z", d + "/links-ln/z"}), 0);
    EXPECT_EQ(Describe(d + "/links"), Describe(d + "/links-ln"));
    ExpectNothingHidden();

    // Moves across disks, both ways, beside mv on a twin: what mv cannot remove (the read-only
    // folder's file) stays with either, and only we say so, naming it.
    for (const bool out : {true, false}) {
        SCOPED_TRACE(out ? "moved out of the disk" : "moved onto the disk");
        const std::string from = out ? d : o, to = out ? o : d, tag = out ? "out" : "in";
        ASSERT_NO_FATAL_FAILURE(MakeProject(from + "/m-" + tag, out && Btrfs()));
        ASSERT_NO_FATAL_FAILURE(MakeProject(from + "/mv-" + tag, out && Btrfs()));
        const auto before = Describe(from + "/m-" + tag);
        for (const std::string& f : {to + "/ours-" + tag, to + "/theirs-" + tag}) ASSERT_EQ(Tool({"/bin/mkdir", f}), 0);
        const Outcome moved = Command({"move", to + "/ours-" + tag, from + "/m-" + tag});
        const int mv = Tool({"/bin/mv", from + "/mv-" + tag, to + "/theirs-" + tag + "/m-" + tag});
        EXPECT_EQ(Describe(to + "/ours-" + tag, On(to)), Describe(to + "/theirs-" + tag, On(to)));
        EXPECT_EQ(Describe(from + "/m-" + tag), Describe(from + "/mv-" + tag)) << "what stays of the source";
        EXPECT_EQ(Describe(to + "/ours-" + tag + "/m-" + tag, On(to)), (Foreign() && !out ? Describe(to + "/theirs-" + tag + "/m-" + tag, On(to)) : before))
            << "the moved tree";
        if (mv == 0) {
            EXPECT_TRUE(moved.Done()) << moved;
        } else {
            // The user is the folder's owner and no one else: only root could have removed its file.
            EXPECT_EQ(moved.result, S_FALSE);
            EXPECT_EQ(moved.said, std::vector<std::string>{"“m-" + tag + "” was moved, but “m-" + tag +
                                                           "/ro/f” stays where it was: Permission denied."});
        }
    }
    ExpectNothingHidden();

    // Deleted permanently, beside rm -rf on a twin.
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/del", Btrfs()));
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/rm", Btrfs()));
    const Outcome deleted = Command({"delete", d + "/del"});
    const int rm = Tool({"/bin/rm", "-rf", d + "/rm"});
    EXPECT_EQ(Describe(d + "/del"), Describe(d + "/rm"));
    EXPECT_EQ(deleted.result == S_OK, rm == 0) << deleted;
    ExpectNothingHidden();

    // Trashed, restored, trashed again and deleted from the Trash, trashed and emptied. A disk
    // whose entries all show as root's and open to all can hold no trash folder of the user's:
    // the Trash refuses, saying why.
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/t", Btrfs()));
    const auto trashedTree = Describe(d + "/t");
    const Outcome trashed = Command({"trash", d + "/t"});
    if (GetParam() == qvtest::DiskKind::ForeignOwner) {
        EXPECT_NE(trashed.result, S_OK);
        ASSERT_EQ(trashed.said.size(), 1u) << trashed;
        EXPECT_NE(trashed.said.front().find("is passed over"), std::string::npos) << trashed;
        EXPECT_EQ(Describe(d + "/t"), trashedTree);
        ExpectNothingHidden();
        return;
    }
    ASSERT_TRUE(trashed.Done()) << trashed;
    EXPECT_FALSE(fs::exists(d + "/t"));
    std::string entry = TrashedFrom(d + "/t");
    ASSERT_FALSE(entry.empty()) << "the Trash does not list it";
    EXPECT_TRUE(Command({"restore", entry}).Done());
    EXPECT_EQ(Describe(d + "/t"), trashedTree);
    ASSERT_TRUE(Command({"trash", d + "/t"}).Done());
    entry = TrashedFrom(d + "/t");
    ASSERT_FALSE(entry.empty());
    const Outcome gone = Command({"delete-trashed", entry});
    EXPECT_TRUE(gone.Done()) << gone;
    EXPECT_TRUE(TrashedFrom(d + "/t").empty());
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/t", Btrfs()));
    ASSERT_TRUE(Command({"trash", d + "/t"}).Done());
    const Outcome emptied = Command({"empty"});
    EXPECT_TRUE(emptied.Done()) << emptied;
    EXPECT_EQ(Command({"trashed"}).said, std::vector<std::string>());
    ExpectNothingHidden();
}

// A copy killed half-way onto the disk leaves its hidden entry and its record; the next start's
// sweep removes both, and the source is whole.
TEST_P(FileCommandsOnDisks, ACopyKilledHalfWayIsSweptAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(MakeProject(o + "/seed", false));
    {
        std::ofstream big(o + "/seed/big", std::ios::binary);
        big << std::string(3 << 20, 'b');
    }
    ASSERT_EQ(::chown((o + "/seed/big").c_str(), kUser, kUser), 0);
    const auto seed = Describe(o + "/seed"), onTheDisk = Describe(d);
    const Outcome killed = Command({"killed-copy", d, o + "/seed"});
    ASSERT_EQ(killed.exitCode, -SIGKILL) << killed;
    EXPECT_FALSE(Hidden(d).empty()) << "the copy was killed before it made anything";
    EXPECT_TRUE(Command({"sweep"}).Done());
    EXPECT_EQ(Describe(d), onTheDisk) << "the disk holds only what was there";
    EXPECT_EQ(Describe(o + "/seed"), seed);
    ExpectNothingHidden();
}

// The viewer's save: a new picture and one saved over, and one with two names, which both show
// the new picture.
TEST_P(FileCommandsOnDisks, APictureIsSavedNewOverItselfAndUnderEveryName) {
    ASSERT_EQ(Tool({"/bin/mkdir", d + "/pics"}), 0);
    const std::string a = d + "/pics/a.png", b = d + "/pics/b.png";
    const Outcome made = Command({"save", a, "200"});
    ASSERT_TRUE(made.Done()) << made;
    ASSERT_EQ(Tool({"/bin/ln", a, b}), 0);
    const Outcome saved = Command({"save", a, "10"});
    EXPECT_TRUE(saved.Done()) << saved;
    // A FUSE disk's kernel side may show the other name at its old size for its attribute cache's
    // second; cp's result reads the same.
    for (const std::string& name : {a, b}) {
        const auto red = [&] {
            try {
                const qvtest::RgbImage shown = qvtest::DecodeWithImageMagick(name);
                return shown.rgb.size() == 8u * 6u * 3u ? int(shown.rgb[0]) : -1;
            } catch (const std::runtime_error&) {
                return -1; // cut short
            }
        };
        EXPECT_TRUE(qvtest::WaitUntil([&] { return red() == 10; }, 10000)) << name << " does not show the new picture: " << red();
    }
    ExpectNothingHidden();
}

INSTANTIATE_TEST_SUITE_P(Disks, FileCommandsOnDisks,
                         ::testing::Values(qvtest::DiskKind::Tmpfs, qvtest::DiskKind::Ext4, qvtest::DiskKind::Btrfs,
                                           qvtest::DiskKind::Overlay, qvtest::DiskKind::ForeignOwner),
                         [](const ::testing::TestParamInfo<qvtest::DiskKind>& info) {
                             return std::string(info.param == qvtest::DiskKind::ForeignOwner ? "ForeignOwner"
                                                                                             : qvtest::TestDisk::Name(info.param));
                         });

} // namespace
