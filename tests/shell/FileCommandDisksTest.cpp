// The file commands on the disks users have: tmpfs, ext4, Btrfs (with a subvolume in the tree),
// an overlay whose tree lies in its lower layer (a container's root), a FUSE view that shows every
// entry as root's and open to all (as NTFS, FAT and CIFS disks mounted by root do), and sticks as a
// desktop mounts them for its user: FAT32, exFAT and NTFS through the kernel's drivers (in a
// virtual machine where this kernel lacks them) and through FUSE. The tree holds a hard-linked
// pair, a read-only folder, a symbolic link, two names that differ only in case, and names a stick
// refuses (a newline, one that is not UTF-8, ':', '?', a trailing space, "CON"). Each command runs
// as a plain user in a process of its own and ends as cp, mv, ln or rm -rf, run by the same user on
// a twin of the tree, end, or better; what it could not do it says, naming the entry and the disk's
// reason. Nothing hidden of ours is left, and every record is done with, also after a kill at any
// step and a re-plug of the disk.
#include "image/PGraphic.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/Trash.h"

#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"
#include "tests/shell/FileTrees.h"
#include "tests/shell/KillPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

using namespace platform::shell;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kUser = 1001;

// ---- What the user's process does.

struct Answers : FileOpResponder {
    bool killAtProgress = false;
    std::string watched; // a folder whose hidden entries are noted as each message is said
    std::vector<QString> errors;
    Answer AskReplace(const std::string&, Clash) override { return ReplaceAll; }
    bool AskMerge(const std::string&) override { return true; }
    void ReportError(const QString& text) override {
        errors.push_back(text);
        std::error_code ec;
        if (!watched.empty())
            for (const auto& e : fs::directory_iterator(watched, ec))
                if (e.path().filename().native()[0] == '.' && e.path().filename().native().rfind(".Trash", 0) != 0)
                    errors.push_back(QString::fromStdString("said while " + e.path().native() + " was there"));
    }
    bool Continue(std::uint64_t, std::uint64_t) override {
        if (killAtProgress) ::raise(SIGKILL);
        return true;
    }
};

// A line each; a newline in what was said (a name that holds one) is written "\\n".
void Say(HResult hr, const std::vector<std::string>& lines) {
    std::printf("%d\n", static_cast<int>(hr));
    for (std::string line : lines) {
        for (std::size_t at = 0; (at = line.find('\n', at)) != std::string::npos; at += 2) line.replace(at, 1, "\\n");
        std::printf("%s\n", line.c_str());
    }
}

// "copy|move|link|killed-copy|copy-watched|move-watched DEST SOURCE...", "trash PATH", "trashed" (each entry and where it
// came from, "ENTRY\tORIGINAL"), "restore ENTRY", "delete-trashed ENTRY", "delete PATH",
// "empty", "sweep", "save PATH RED": prints the result, then what was said, a line each.
int DiskCommand(const std::vector<std::string>& args) {
    const std::string& verb = args.at(0);
    std::string why;
    const auto said = [&] { return why.empty() ? std::vector<std::string>() : std::vector<std::string>{why}; };
    if (verb == "copy" || verb == "move" || verb == "link" || verb == "killed-copy" || verb == "copy-watched" || verb == "move-watched") {
        Answers answers;
        answers.killAtProgress = verb == "killed-copy";
        // What a box would say while the user reads it: a "said while" line for each hidden entry
        // then in the destination.
        if (verb.ends_with("-watched")) answers.watched = args.at(1);
        const FileOp op = verb.rfind("move", 0) == 0 ? FileOp::Move : verb == "link" ? FileOp::Link : FileOp::Copy;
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
        // What the sweep tells the user, on stderr, is what it said.
        std::FILE* told = std::tmpfile();
        std::fflush(stderr);
        const int saved = ::dup(2);
        ::dup2(::fileno(told), 2);
        platform::SweepUnfinishedEntries();
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::rewind(told);
        std::vector<std::string> lines;
        for (char line[8192]; std::fgets(line, sizeof line, told);) lines.emplace_back(line, std::strcspn(line, "\n"));
        std::fclose(told);
        Say(S_OK, lines);
    } else if (verb == "records-of-one") {
        // "records-of-one HIDDEN HOME TARGET": a move's record and a Replace's naming the one hidden
        // entry, as an earlier version left them killed: the moved entry HIDDEN on its way from
        // HOME, and the one it replaces at TARGET.
        platform::EntryId moved, replaced;
        const bool kept = platform::IdentifyEntry(args.at(1), moved) && platform::IdentifyEntry(args.at(3), replaced) &&
                          !platform::RecordMovedEntry(args.at(1), moved, args.at(2), args.at(3)).empty() &&
                          !platform::RecordAsideEntry(args.at(1), replaced, args.at(3)).empty();
        Say(kept ? S_OK : E_FAIL, {});
        std::fflush(stdout);
        ::_exit(0); // as killed: the records stay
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

// Commands killed at a step, a line each, its fields split by tabs: "env NAME=VALUE..." sets the
// user's folders for what follows; "run KILLAT copy|move DEST SOURCE..." runs a command (Replace
// answered) as the user, killed at its file-changing call KILLAT, and prints "FINISHED CHANGES";
// "sweep" runs the next start's sweep as the user and prints "swept". One process of a single
// thread forks them all: the test, with its window system, may not fork.
int DiskKills(const std::vector<std::string>&) {
    std::map<std::string, std::string> env;
    for (std::string line; std::getline(std::cin, line);) {
        std::vector<std::string> f;
        for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
            end = line.find('\t', at);
            f.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
        if (f[0] == "env") {
            for (std::size_t i = 1; i < f.size(); ++i) env[f[i].substr(0, f[i].find('='))] = f[i].substr(f[i].find('=') + 1);
        } else if (f[0] == "sweep") {
            shelltest::RunKilledAt(-1, kUser, env, [] { platform::SweepUnfinishedEntries(); });
            std::cout << "swept" << std::endl;
        } else if (f[0] == "run" && f.size() >= 5) {
            const FileOp op = f[2] == "move" ? FileOp::Move : FileOp::Copy;
            const std::vector<std::string> sources(f.begin() + 4, f.end());
            const shelltest::KillTrace t = shelltest::RunKilledAt(std::stoi(f[1]), kUser, env, [&] {
                Answers answers;
                RunFileOperation(op, sources, f[3], answers);
            });
            std::cout << t.finished << ' ' << t.changes << std::endl;
        } else {
            return 2;
        }
    }
    return 0;
}
const bool killsRegistered = qvtest::RegisterHelper("disk-kills", DiskKills);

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
using Described = std::map<std::string, std::string>;
Described Describe(const std::string& root, Seen seen = {}) {
    Described out;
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

// What the tree holds, beside a hard link y of x: names a stick refuses, and two that differ only
// in case (with one content, so that whichever of them a case-blind disk keeps reads the same).
const shelltest::Tree kProject = {
    {"x", "shared by two names"}, {"z", "z"}, {"ro/", ""}, {"ro/f", "in a read-only folder"},
    {"odd\nname", "a newline in its name"}, {"\xff\xfe.bin", "not UTF-8"}, {"link", "-> x"},
    {"a:b", "a colon"}, {"q?", "a question mark"}, {"trail ", "a trailing space"}, {"CON", "a device's name on Windows"},
    {"Case.txt", "one name in two cases"}, {"case.txt", "one name in two cases"}};

// The tree each command works on, made at path as the user's unless it is there; on a stick, of
// the user's already, what it takes.
void MakeProject(const std::string& path, bool subvolume, bool stick = false) {
    if (fs::exists(path)) return;
    fs::create_directories(path);
    for (const auto& [name, content] : kProject) {
        const std::string p = path + "/" + name;
        bool made = true;
        // A case-blind disk has the other case's file there already: fusefat, writing through it,
        // leaves a folder that it can no longer empty.
        std::error_code ec;
        if (stick && fs::exists(fs::symlink_status(p, ec))) continue;
        if (name.back() == '/') {
            made = ::mkdir(p.c_str(), 0755) == 0;
        } else if (content.rfind("-> ", 0) == 0) {
            made = ::symlink(content.substr(3).c_str(), p.c_str()) == 0;
        } else if (std::ofstream file(p, std::ios::binary); file) {
            made = bool(file << content);
        } else {
            made = false;
        }
        if (!stick) {
            ASSERT_TRUE(made) << name << ": " << std::strerror(errno);
        }
    }
    if (::link((path + "/x").c_str(), (path + "/y").c_str()) != 0 && !stick) FAIL() << "no hard link: " << std::strerror(errno);
    if (subvolume) {
        const qvtest::CommandResult r = qvtest::Run({"/bin/btrfs", "subvolume", "create", path + "/sub"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        shelltest::Populate(path, {{"sub/s", "in a subvolume"}});
    }
    // A user's pictures are years old: a copy takes their times, and a disk that makes its numbers
    // up must still know the copy for the command's own once it has them.
    const timespec old[2] = {{1560000000, 0}, {1560000000, 0}};
    for (const auto& [rel, what] : Describe(path)) (void)::utimensat(AT_FDCWD, (path + "/" + rel).c_str(), old, AT_SYMLINK_NOFOLLOW);
    (void)::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW);
    if (stick) {
        // Made by root, the entries are the user's where the stick keeps owners at all (ntfs3 does).
        for (const auto& [rel, what] : Describe(path)) (void)::lchown((path + "/" + rel).c_str(), kUser, kUser);
        (void)::lchown(path.c_str(), kUser, kUser);
        ::chmod((path + "/ro").c_str(), 0555); // the stick keeps it or not
        return;
    }
    for (const auto& [rel, what] : Describe(path)) ASSERT_EQ(::lchown((path + "/" + rel).c_str(), kUser, kUser), 0) << rel;
    ASSERT_EQ(::lchown(path.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod((path + "/ro").c_str(), 0555), 0);
}

// What a disk refused to make of the tree: each name and the reason (errno). The names a case-blind
// disk takes for one it refuses with EEXIST.
using Refusals = std::map<std::string, int>;

// Makes each entry of the tree in a folder of its own below dir, as the user, and notes what the
// disk refuses; the folder goes again.
Refusals Probe(const std::string& dir) {
    Refusals refused;
    fs::create_directories(dir);
    const auto note = [&](const std::string& name, bool made) {
        if (!made) refused[name] = errno;
    };
    for (const auto& [name, content] : kProject) {
        if (name.find('/') != std::string::npos) continue;
        const std::string p = dir + "/" + name;
        if (content.rfind("-> ", 0) == 0) {
            note(name, ::symlink(content.substr(3).c_str(), p.c_str()) == 0);
        } else {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            note(name, fd >= 0);
            if (fd >= 0) ::close(fd);
        }
    }
    note("y", ::link((dir + "/x").c_str(), (dir + "/y").c_str()) == 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return refused;
}

// What each stick refuses, as measured by hand on each driver (NTFS with Windows' names only).
Refusals Expected(qvtest::DiskKind kind) {
    using K = qvtest::DiskKind;
    const std::string nonUtf8 = "\xff\xfe.bin";
    switch (kind) {
    case K::Vfat:
        return {{"odd\nname", EINVAL}, {"a:b", EINVAL}, {"q?", EINVAL}, {nonUtf8, EINVAL}, {"trail ", EINVAL},
                {"case.txt", EEXIST}, {"y", EPERM}, {"link", EPERM}};
    case K::Exfat:
        return {{"odd\nname", EINVAL}, {"a:b", EINVAL}, {"q?", EINVAL}, {nonUtf8, EILSEQ}, {"case.txt", EEXIST},
                {"y", EPERM}, {"link", EPERM}};
    case K::Ntfs3:
        return {{"odd\nname", EINVAL}, {"a:b", EINVAL}, {"q?", EINVAL}, {nonUtf8, EINVAL}, {"trail ", EINVAL}, {"CON", EINVAL}};
    case K::FuseFat:
        return {{"odd\nname", EPERM}, {"a:b", EPERM}, {"q?", EPERM}, {nonUtf8, EPERM}, {"case.txt", EEXIST},
                {"y", EPERM}, {"link", ENOSYS}};
    case K::ExfatFuse:
        return {{"odd\nname", ENOENT}, {"a:b", ENOENT}, {"q?", ENOENT}, {nonUtf8, EILSEQ}, {"case.txt", EEXIST},
                {"y", EPERM}, {"link", ENOSYS}};
    case K::Ntfs3g:
        return {{"odd\nname", EINVAL}, {"a:b", EINVAL}, {"q?", EINVAL}, {nonUtf8, EILSEQ}, {"trail ", EINVAL}, {"CON", EINVAL}};
    default: return {};
    }
}

std::string Refused(const Refusals& r) {
    std::string text;
    for (const auto& [name, error] : r) text += "\n  " + ::testing::PrintToString(name) + ": " + std::strerror(error);
    return text;
}

// How what was said names an entry: the end of its name, from past the last byte that is no
// printable ASCII, and the closing quote.
std::string Shown(const std::string& rel) {
    const std::string name = fs::path(rel).filename().native();
    std::size_t from = name.size();
    while (from > 0 && static_cast<unsigned char>(name[from - 1]) >= 0x20 && static_cast<unsigned char>(name[from - 1]) < 0x7f) --from;
    return name.substr(from) + "”";
}

std::string Folded(std::string path) {
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

// A copy or a move of a tree onto a stick beside the tool's on a twin: what the tool put there,
// ours put there too (with the same content; on a case-blind disk by either case); every entry of
// the source that did not arrive is named in what the command said, with the disk's reason where
// the disk refused its name; and the command says S_OK only when everything arrived. After a move
// (left: what stays of the source), each file and link is in exactly one place.
void ExpectAsTheToolOrSaid(const Described& source, const Described& ours, const Described& theirs, const Outcome& outcome,
                           const Refusals& refused, bool foldsCase, const Described* left = nullptr) {
    const auto list = [](const std::vector<std::string>& entries) {
        std::string text;
        for (const std::string& e : entries) text += "\n  " + e;
        return text;
    };
    Described oursFolded;
    for (const auto& [rel, what] : ours) oursFolded[foldsCase ? Folded(rel) : rel] = what;
    std::vector<std::string> notThere, unnamed, lost, twice;
    for (const auto& [rel, what] : theirs) {
        const auto it = oursFolded.find(foldsCase ? Folded(rel) : rel);
        if (it == oursFolded.end() || it->second != what)
            notThere.push_back(::testing::PrintToString(rel) + " (" + what + "): ours " + (it == oursFolded.end() ? "is not there" : "is " + it->second));
    }
    EXPECT_TRUE(notThere.empty()) << "the tool put there what ours did not:" << list(notThere);
    std::set<std::string> missing;
    for (const auto& [rel, what] : source) {
        const auto at = ours.find(rel);
        const bool arrived = at != ours.end() && at->second == what;
        if (left && what.rfind("dir ", 0) != 0) {
            const auto stayed = left->find(rel);
            const bool stays = stayed != left->end() && stayed->second == what;
            // Both where the source could not be removed (a read-only folder's file), as with mv: said.
            bool named = false;
            for (const std::string& line : outcome.said) named = named || line.find(Shown(rel)) != std::string::npos;
            if (arrived && stays && !named) twice.push_back(::testing::PrintToString(rel));
            if (!arrived && !stays) lost.push_back(::testing::PrintToString(rel));
        }
        if (arrived) continue;
        missing.insert(rel);
        const std::string parent = fs::path(rel).parent_path().native();
        if (!parent.empty() && missing.count(parent)) continue; // named with its folder
        const auto reason = refused.find(fs::path(rel).filename().native());
        const std::string why = reason == refused.end() || reason->second == EEXIST ? "" : std::strerror(reason->second);
        bool named = false;
        for (const std::string& line : outcome.said)
            named = named || (line.find(Shown(rel)) != std::string::npos && line.find(why) != std::string::npos);
        if (!named) unnamed.push_back(::testing::PrintToString(rel) + (why.empty() ? "" : " (" + why + ")"));
    }
    EXPECT_TRUE(lost.empty()) << "moved, but neither at the destination nor at the source:" << list(lost);
    EXPECT_TRUE(twice.empty()) << "moved, but still at the source too:" << list(twice);
    EXPECT_TRUE(unnamed.empty()) << "these did not arrive, and no line names them with the disk's reason:" << list(unnamed)
                                 << "\nwhat was said: " << outcome;
    EXPECT_EQ(outcome.result == S_OK, missing.empty()) << outcome;
}

// How each kill at a step is followed before the next start.
enum class Then { AsItWas, Replugged, CachesDropped };
const char* Name(Then then) {
    return then == Then::AsItWas ? "as it was" : then == Then::Replugged ? "plugged in again" : "with the caches dropped";
}

// A command onto, off or on the disk, killed at each step: a folder tree moved or copied, or a
// file replaced; or, within the disk, a file moved from folder a to folder b over the file of its
// name there (Replace), or a folder moved over the folder of its name (merged: its file replaces
// the one there, its subfolder goes in).
enum class Within { No, File, Folder };
struct KillCase {
    const char* verb;  // copy or move
    bool onto;         // from the other disk onto this one, else from this one to the other
    bool replace;      // a file over a file, else a tree to a free name
    Within within = Within::No;
    bool old = false;  // within: both files years old, of one size and one time of modification
};
const shelltest::Tree kKillTree = {{"t/", ""}, {"t/f", "f in t"}, {"t/g/", ""}, {"t/g/h", "h in g"}};

// What a move within the disk finds: the moved entry in a, and the one of its name in b.
const std::string kNewX(100000, 'n'), kOldX(90000, 'o'), kOldXOfOneSize(100000, 'o');
shelltest::Tree MovedWithin(const KillCase& c) {
    if (c.within == Within::File) return {{"x.bin", kNewX}};
    return {{"t/", ""}, {"t/x.bin", kNewX}, {"t/g/", ""}, {"t/g/h", "h in g"}};
}
shelltest::Tree ThereWithin(const KillCase& c) {
    const std::string& x = c.old ? kOldXOfOneSize : kOldX;
    if (c.within == Within::File) return {{"x.bin", x}};
    return {{"t/", ""}, {"t/x.bin", x}, {"t/k", "kept"}};
}

class FileCommandsOnDisks : public ::testing::TestWithParam<qvtest::DiskKind> {
protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "mounting disks and running commands as user " << kUser << " need root";
        if (qvtest::RunsInVm(GetParam())) return; // the test body runs it there
        base = (qvtest::TestDir() / "u").native();
        env = shelltest::UserFolders(base, kUser);
        qvtest::LetUsersThrough(qvtest::TestDir());
        home = env["HOME"];
        const auto lower = [](const fs::path& root) {
            for (const char* tree : kTrees) MakeProject((root / tree).native(), false);
        };
        disk = std::make_unique<qvtest::TestDisk>(GetParam(), home + "/disk", 128, lower, qvtest::DiskOwner{kUser, kUser});
        if (!disk->Mounted()) GTEST_SKIP() << disk->Why();
        other = std::make_unique<qvtest::TestDisk>(qvtest::DiskKind::Tmpfs, home + "/other", 64);
        ASSERT_TRUE(other->Mounted()) << other->Why();
        // A disk of the user's own, as a stick mounted for them is.
        for (const std::string& top : {home + "/disk", home + "/other"}) {
            if (top == home + "/disk" && Stick()) continue;
            ASSERT_EQ(::chown(top.c_str(), kUser, kUser), 0);
            ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
        }
        d = home + "/disk";
        o = home + "/other";
        if (!Foreign()) {
            ASSERT_EQ(qvtest::StatusOf(d).st_uid, kUser) << "the disk is not the user's";
        }
        ASSERT_EQ(disk->Type(), ExpectedType()) << "the disk is not mounted by the driver it is named for";
    }

    qvtest::DiskKind Kind() const { return GetParam(); }
    bool Btrfs() const { return Kind() == qvtest::DiskKind::Btrfs; }
    bool Foreign() const { return Kind() == qvtest::DiskKind::ForeignOwner; }
    bool Stick() const { return qvtest::TestDisk::Stick(Kind()); }
    bool FoldsCase() const { return qvtest::TestDisk::FoldsCase(Kind()); }
    std::string ExpectedType() const {
        switch (Kind()) {
        case qvtest::DiskKind::ForeignOwner: return "fuse";
        case qvtest::DiskKind::FuseFat: return "fuse.fusefat";
        case qvtest::DiskKind::ExfatFuse: case qvtest::DiskKind::Ntfs3g: return "fuseblk";
        default: return qvtest::TestDisk::Name(Kind());
        }
    }
    // How a tree on root is compared: the FUSE view and the sticks show modes of their own (and the
    // FUSE view, where cp and mv cannot keep times, keeps no hard links either; FAT and exFAT have
    // none).
    Seen On(const std::string& root) const {
        if (root.rfind(d, 0) != 0) return Seen{};
        if (Foreign()) return Seen{false, false};
        if (Stick()) return Seen{false, !FoldsCase()};
        return Seen{};
    }

    // What the disk refuses, checked against what was measured by hand on each driver: a disk that
    // refuses otherwise is not the one the test is meant for.
    void ProbeTheDisk() {
        refused = Probe(d + "/probe");
        ASSERT_EQ(refused, Expected(Kind())) << "the disk refuses" << Refused(refused) << "\ninstead of" << Refused(Expected(Kind()));
    }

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

    int Records() {
        int records = 0;
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(env["XDG_STATE_HOME"], ec))
            records += f.path().parent_path().filename().native().rfind("qvviewer-unfinished-", 0) == 0 && f.path().filename() != ".lock";
        return records;
    }

    void ExpectNothingHidden() {
        for (const std::string& root : {d, o}) EXPECT_EQ(Hidden(root), std::vector<std::string>()) << root;
        EXPECT_EQ(Records(), 0) << "records left";
    }

    void KillAtEachStep(const KillCase& c);
    void PrepareKill(const KillCase& c);
    void CheckKill(const KillCase& c);
    void CheckKillWithin(const KillCase& c);

    std::string base, home, d, o;
    std::map<std::string, std::string> env;
    Refusals refused;
    std::unique_ptr<qvtest::TestDisk> disk, other;
};

// The tests that share one virtual machine on a kind (patterns of names: "PREFIX*:…"): a machine's
// boot and the test program's start there cost some 15 s, and what each group does stays well
// within a minute.
const char* const kMachines[] = {"CopiesEnd*:TwoNames*:APicture*", "MovesEnd*:DeletesEnd*:ACopyKilled*",
                                 "AFolderMovedOnto*:AFolderCopiedOnto*", "AFolderMovedOff*:AFileReplaced*",
                                 "AFileMovedWithin*:AFolderMovedWithin*:AFolderThatFills*"};

std::string Machine() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const std::string machine : kMachines)
        for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
            end = machine.find(':', at);
            if (name.rfind(machine.substr(at, machine.find('*', at) - at), 0) == 0) return machine;
        }
    return "*";
}

// On a disk whose driver this kernel lacks, a test runs in a virtual machine and ends here.
#define QV_RUN_IN_VM_IF_NEEDED()                                                                    \
    do {                                                                                           \
        if (qvtest::RunInVmIfNeeded(GetParam(), Machine())) return;                                \
    } while (0)

// Copies out of the disk and into it, a file replaced, a link made.
TEST_P(FileCommandsOnDisks, CopiesEndAsCpWouldOrSayWhy) {
    QV_RUN_IN_VM_IF_NEEDED();
    if (Stick()) {
        ASSERT_NO_FATAL_FAILURE(ProbeTheDisk());
    }
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/proj", Btrfs(), Stick()));
    ASSERT_NO_FATAL_FAILURE(MakeProject(o + "/seed", false));
    const auto project = Describe(d + "/proj"), seed = Describe(o + "/seed");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{d + "/proj", o}, {o + "/seed", d}}) {
        SCOPED_TRACE("copy " + from + " to " + to);
        const std::string ours = to + "/ours", theirs = to + "/theirs";
        for (const std::string& f : {ours, theirs}) ASSERT_EQ(Tool({"/bin/mkdir", f}), 0);
        const Outcome copied = Command({"copy", ours, from});
        Tool({"/bin/cp", "-a", from, theirs}); // cp says it cannot keep times where the disk will not take them
        if (Stick() && to == d) {
            const std::string tree = fs::path(from).filename().native();
            const Described theirsTree = Describe(theirs + "/" + tree, On(to));
            // The twin: cp made what the disk takes, one of the two names in two cases where it is
            // blind to case, and the hard-linked pair where the disk has no hard links as one file
            // or two.
            for (const auto& [rel, what] : Describe(from, On(to))) {
                if (Folded(rel) != "case.txt" && rel != "x" && rel != "y") {
                    EXPECT_EQ(theirsTree.count(rel), refused.count(rel) ? 0u : 1u) << "cp -a made " << ::testing::PrintToString(rel);
                }
            }
            EXPECT_EQ(theirsTree.count("Case.txt") + theirsTree.count("case.txt"), FoldsCase() ? 1u : 2u);
            EXPECT_GE(theirsTree.count("x") + theirsTree.count("y"), refused.count("y") ? 1u : 2u);
            ExpectAsTheToolOrSaid(Describe(from, On(to)), Describe(ours + "/" + tree, On(to)), theirsTree, copied, refused, FoldsCase());
        } else {
            EXPECT_TRUE(copied.Done()) << copied;
            EXPECT_EQ(Describe(ours, On(to)), Describe(theirs, On(to)));
        }
        EXPECT_EQ(Describe(from), from == d + "/proj" ? project : seed) << "the source changed";
    }
    ExpectNothingHidden();

    shelltest::Populate(d, {{"rep/", ""}, {"rep/a.txt", "old"}, {"rep-cp/", ""}, {"rep-cp/a.txt", "old"}, {"links/", ""}, {"links-ln/", ""}});
    shelltest::Populate(o, {{"a.txt", "new"}});
    for (const char* rel : {"rep", "rep/a.txt", "rep-cp", "rep-cp/a.txt", "links", "links-ln"}) {
        const int owned = ::chown((d + "/" + rel).c_str(), kUser, kUser);
        if (!Stick()) {
            ASSERT_EQ(owned, 0);
        }
    }
    EXPECT_TRUE(Command({"copy", d + "/rep", o + "/a.txt"}).Done());
    EXPECT_EQ(Tool({"/bin/cp", o + "/a.txt", d + "/rep-cp/a.txt"}), 0);
    EXPECT_EQ(Describe(d + "/rep"), Describe(d + "/rep-cp"));
    const Outcome linked = Command({"link", d + "/links", d + "/proj/z"});
    if (Tool({"/bin/ln", "-s", d + "/proj/z", d + "/links-ln/z"}) == 0) {
        EXPECT_TRUE(linked.Done()) << linked;
    } else {
        // The disk takes no symbolic link: ours says so, with the disk's reason.
        ASSERT_TRUE(refused.count("link"));
        EXPECT_NE(linked.result, S_OK);
        ASSERT_EQ(linked.said.size(), 1u) << linked;
        EXPECT_NE(linked.said.front().find(Shown("z")), std::string::npos) << linked;
        EXPECT_NE(linked.said.front().find(std::strerror(refused["link"])), std::string::npos) << linked;
    }
    EXPECT_EQ(Describe(d + "/links"), Describe(d + "/links-ln"));
    ExpectNothingHidden();
}

// Moves across disks, both ways, beside mv on a twin: what mv cannot remove (the read-only
// folder's file) stays with either, and only we say so, naming it. Onto a stick, what it refuses
// stays at the source, named.
TEST_P(FileCommandsOnDisks, MovesEndAsMvWouldOrSayWhy) {
    QV_RUN_IN_VM_IF_NEEDED();
    if (Stick()) {
        ASSERT_NO_FATAL_FAILURE(ProbeTheDisk());
    }
    for (const bool out : {true, false}) {
        SCOPED_TRACE(out ? "moved out of the disk" : "moved onto the disk");
        const std::string from = out ? d : o, to = out ? o : d, tag = out ? "out" : "in";
        ASSERT_NO_FATAL_FAILURE(MakeProject(from + "/m-" + tag, out && Btrfs(), out && Stick()));
        ASSERT_NO_FATAL_FAILURE(MakeProject(from + "/mv-" + tag, out && Btrfs(), out && Stick()));
        const auto before = Describe(from + "/m-" + tag), beforeThere = Describe(from + "/m-" + tag, On(to));
        for (const std::string& f : {to + "/ours-" + tag, to + "/theirs-" + tag}) ASSERT_EQ(Tool({"/bin/mkdir", f}), 0);
        const Outcome moved = Command({"move", to + "/ours-" + tag, from + "/m-" + tag});
        const int mv = Tool({"/bin/mv", from + "/mv-" + tag, to + "/theirs-" + tag + "/m-" + tag});
        if (Stick() && !out) {
            EXPECT_NE(mv, 0) << "mv moved what the disk refuses";
            const Described left = Describe(from + "/m-" + tag, On(to));
            ExpectAsTheToolOrSaid(beforeThere, Describe(to + "/ours-" + tag + "/m-" + tag, On(to)),
                                  Describe(to + "/theirs-" + tag + "/m-" + tag, On(to)), moved, refused, FoldsCase(), &left);
            continue;
        }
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

    // A tree of names every disk takes arrives whole, and its source goes, as with mv.
    const shelltest::Tree plain = {{"f", "f in plain"}, {"g/", ""}, {"g/h", "h in g"}};
    shelltest::Populate(o + "/plain", plain);
    for (const std::string rel : {"plain", "plain/f", "plain/g", "plain/g/h"}) ASSERT_EQ(::chown((o + "/" + rel).c_str(), kUser, kUser), 0);
    const Outcome moved = Command({"move", d, o + "/plain"});
    EXPECT_TRUE(moved.Done()) << moved;
    EXPECT_EQ(shelltest::Snapshot(d + "/plain"), plain) << "the moved tree";
    EXPECT_FALSE(fs::exists(o + "/plain")) << "the source stays";
    ExpectNothingHidden();
}
// Deleted permanently, beside rm -rf on a twin; trashed, restored, trashed again and deleted from
// the Trash, trashed and emptied. A disk whose top folder others may write in (its entries all
// shown as root's, or all open to all) can hold no trash folder of the user's: the Trash refuses,
// saying why.
TEST_P(FileCommandsOnDisks, DeletesEndAsRmWouldAndTheTrashTakesOrSaysWhy) {
    QV_RUN_IN_VM_IF_NEEDED();
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/del", Btrfs(), Stick()));
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/rm", Btrfs(), Stick()));
    const Outcome deleted = Command({"delete", d + "/del"});
    const int rm = Tool({"/bin/rm", "-rf", d + "/rm"});
    EXPECT_EQ(Describe(d + "/del"), Describe(d + "/rm"));
    EXPECT_EQ(deleted.result == S_OK, rm == 0) << deleted;
    ExpectNothingHidden();

    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/t", Btrfs(), Stick()));
    const auto trashedTree = Describe(d + "/t");
    const Outcome trashed = Command({"trash", d + "/t"});
    const struct stat top = qvtest::StatusOf(d);
    if (top.st_uid != kUser || (top.st_mode & 0022) != 0) {
        EXPECT_NE(trashed.result, S_OK);
        ASSERT_EQ(trashed.said.size(), 1u) << trashed;
        EXPECT_NE(trashed.said.front().find("is passed over"), std::string::npos) << trashed;
        EXPECT_EQ(Describe(d + "/t"), trashedTree);
        ExpectNothingHidden();
        return;
    }
    if (Kind() == qvtest::DiskKind::FuseFat) {
        // Its driver would lose what the folder holds in the rename into the trash: refused, and
        // said why (the browser then offers to delete it). A file goes, and comes back.
        EXPECT_NE(trashed.result, S_OK);
        ASSERT_EQ(trashed.said.size(), 1u) << trashed;
        EXPECT_NE(trashed.said.front().find("loses what a folder holds"), std::string::npos) << trashed;
        EXPECT_EQ(Describe(d + "/t"), trashedTree);
        shelltest::Populate(d, {{"t.txt", "a file trashed"}});
        ASSERT_TRUE(Command({"trash", d + "/t.txt"}).Done());
        const std::string file = TrashedFrom(d + "/t.txt");
        ASSERT_FALSE(file.empty()) << "the Trash does not list it";
        EXPECT_TRUE(Command({"restore", file}).Done());
        const auto back = qvtest::ReadFileBytes(d + "/t.txt");
        EXPECT_EQ(std::string(back.begin(), back.end()), "a file trashed");
        ASSERT_TRUE(Command({"trash", d + "/t.txt"}).Done());
        EXPECT_TRUE(Command({"empty"}).Done());
        EXPECT_EQ(Command({"trashed"}).said, std::vector<std::string>());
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
    ASSERT_NO_FATAL_FAILURE(MakeProject(d + "/t", Btrfs(), Stick()));
    ASSERT_TRUE(Command({"trash", d + "/t"}).Done());
    const Outcome emptied = Command({"empty"});
    EXPECT_TRUE(emptied.Done()) << emptied;
    EXPECT_EQ(Command({"trashed"}).said, std::vector<std::string>());
    ExpectNothingHidden();
}

// Two sources that a case-blind disk takes for one name, moved or copied in one command with
// Replace answered: the second does not replace what the command itself has just made there. The
// command says so, naming both, and the second stays where it was, where mv loses the first's
// content. Where the disk tells case apart, both arrive.
TEST_P(FileCommandsOnDisks, TwoNamesOfOneCaseAreNotMadeToReplaceEachOther) {
    QV_RUN_IN_VM_IF_NEEDED();
    for (const std::string verb : {"move", "copy"}) {
        SCOPED_TRACE(verb);
        const std::string tool = verb == "move" ? "/bin/mv" : "/bin/cp";
        const shelltest::Tree pair = {{"a.JPG", "the upper-case one"}, {"a.jpg", "the lower-case one"}};
        for (const std::string who : {"ours", "theirs"}) {
            ASSERT_EQ(Tool({"/bin/mkdir", o + "/" + verb + "-" + who, d + "/" + verb + "-" + who}), 0);
            shelltest::Populate(o + "/" + verb + "-" + who, pair);
            for (const auto& [name, content] : pair) ASSERT_EQ(::chown((o + "/" + verb + "-" + who + "/" + name).c_str(), kUser, kUser), 0);
        }
        const std::string from = o + "/" + verb + "-ours", to = d + "/" + verb + "-ours";
        const Outcome ours = Command({verb, to, from + "/a.JPG", from + "/a.jpg"});
        const int theirs = Tool({tool, o + "/" + verb + "-theirs/a.JPG", o + "/" + verb + "-theirs/a.jpg", d + "/" + verb + "-theirs"});
        const shelltest::Tree arrived = shelltest::Snapshot(to), stayed = shelltest::Snapshot(from);
        if (!FoldsCase()) {
            EXPECT_EQ(theirs, 0);
            EXPECT_TRUE(ours.Done()) << ours;
            EXPECT_EQ(arrived, pair);
            EXPECT_EQ(stayed, verb == "move" ? shelltest::Tree() : pair);
            continue;
        }
        // The twin: one name is left, and mv has lost the content of the other (cp knows what it
        // has just made by its name, which the disk hands back in the other case: it replaces it).
        ASSERT_EQ(shelltest::Snapshot(d + "/" + verb + "-theirs").size(), 1u);
        if (verb == "move") {
            EXPECT_EQ(shelltest::Snapshot(o + "/move-theirs"), shelltest::Tree()) << "mv kept a source";
        }
        // The disk keeps the first name made and what was written under either: by the content,
        // which source arrived and which was to stay.
        ASSERT_EQ(arrived.size(), 1u) << ::testing::PrintToString(arrived);
        const std::string content = arrived.begin()->second;
        ASSERT_TRUE(content == pair.at("a.JPG") || content == pair.at("a.jpg")) << content;
        const std::string second = content == pair.at("a.JPG") ? "a.jpg" : "a.JPG";
        if (verb == "move") {
            const shelltest::Tree secondOnly = {{second, pair.at(second)}};
            EXPECT_EQ(stayed, secondOnly) << "the second source did not stay: it replaced what the command had just made";
        } else {
            EXPECT_EQ(stayed, pair) << "a source of the copy changed";
        }
        EXPECT_NE(ours.result, S_OK) << ours;
        bool named = false;
        for (const std::string& line : ours.said) named = named || (line.find("a.jpg”") != std::string::npos && line.find("a.JPG”") != std::string::npos);
        EXPECT_TRUE(named) << "no line names both: " << ours;
    }
    ExpectNothingHidden();
}

// A folder copied or moved onto the disk that fills it on the way: nothing of it stays there, the
// source stays whole, and the one message says that the folder was not copied (or moved), naming
// the entry the disk refused and the disk's reason (fusefat says EPERM when it is full). It is
// said once the copy is undone: a box waiting on the screen does not keep the disk full.
TEST_P(FileCommandsOnDisks, AFolderThatFillsItIsNotCopiedNorMovedAndSaysWhy) {
    QV_RUN_IN_VM_IF_NEEDED();
    if (Foreign()) GTEST_SKIP() << "a view of the test's own disk, which the test does not fill";
    constexpr long long kMiB = 1 << 20;
    const shelltest::Tree tree = {{"t/", ""}, {"t/part0.bin", std::string(3 * kMiB, '0')}, {"t/part1.bin", std::string(3 * kMiB, '1')},
                                  {"t/part2.bin", std::string(3 * kMiB, '2')}, {"t/part3.bin", std::string(3 * kMiB, '3')},
                                  {"t/sub/", ""}, {"t/sub/small.txt", "small"}};
    shelltest::Populate(o, tree);
    for (const auto& [rel, content] : tree) ASSERT_EQ(::chown((o + "/" + rel).c_str(), kUser, kUser), 0) << rel;
    // 10 MB left of the disk: that much is taken first, then the rest until the disk refuses
    // (fusefat tells no sizes), then the first goes. Taken by reserving where the disk can, in
    // halves once it refuses a part, else by writing until it refuses.
    const std::string block(kMiB, 'f');
    const auto fill = [&](const std::string& path, long long megabytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        long long done = 0;
        for (long long chunk = 64; fd >= 0 && chunk > 0;) {
            if (megabytes >= 0) chunk = std::min(chunk, megabytes - done);
            if (chunk == 0) break;
            if (::fallocate(fd, 0, done * kMiB, chunk * kMiB) == 0) {
                done += chunk;
                continue;
            }
            if (errno != EOPNOTSUPP && errno != ENOSYS) {
                chunk /= 2;
                continue;
            }
            while (done != megabytes && ::pwrite(fd, block.data(), block.size(), done * kMiB) == static_cast<ssize_t>(block.size())) ++done;
            break;
        }
        if (fd >= 0) ::close(fd);
        return done;
    };
    ASSERT_EQ(fill(d + "/room", 10), 10);
    ASSERT_GT(fill(d + "/filler", -1), 0);
    ASSERT_EQ(::unlink((d + "/room").c_str()), 0);
    // What the disks hold: every name (the hidden ones too) and each file's size; nothing is read.
    const auto sizes = [](const std::string& root) {
        std::map<std::string, long long> out;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
            out[it->path().lexically_relative(root).native()] = it->is_directory() ? -1 : static_cast<long long>(it->file_size());
        return out;
    };
    const auto onTheDisk = sizes(d), onTheOther = sizes(o);
    const std::string reason = std::strerror(Kind() == qvtest::DiskKind::FuseFat ? EPERM : ENOSPC);
    for (const std::string verb : {"copy", "move"}) {
        SCOPED_TRACE(verb);
        const Outcome outcome = Command({verb + "-watched", d, o + "/t"});
        EXPECT_NE(outcome.result, S_OK) << outcome;
        ASSERT_EQ(outcome.said.size(), 1u) << outcome;
        const std::string& said = outcome.said.front();
        EXPECT_EQ(said.rfind("“t” was not " + std::string(verb == "copy" ? "copied" : "moved") + ": “t/", 0), 0u) << said;
        EXPECT_TRUE(said.ends_with(": " + reason + ".")) << said;
        EXPECT_EQ(sizes(o), onTheOther) << "the source changed";
        EXPECT_EQ(sizes(d), onTheDisk) << "the disk holds more than it held";
        EXPECT_EQ(Records(), 0) << "records left";
    }
}

// A copy killed half-way onto the disk leaves its hidden entry and its record; the next start's
// sweep removes both, and the source is whole. On a disk that loses a renamed folder's content the
// copy is made at its own name, as cp makes it: what the kill left of it stays there, and the sweep
// names it.
TEST_P(FileCommandsOnDisks, ACopyKilledHalfWayIsSweptAtTheNextStart) {
    QV_RUN_IN_VM_IF_NEEDED();
    ASSERT_NO_FATAL_FAILURE(MakeProject(o + "/seed", false));
    {
        std::ofstream big(o + "/seed/big", std::ios::binary);
        big << std::string(3 << 20, 'b');
    }
    ASSERT_EQ(::chown((o + "/seed/big").c_str(), kUser, kUser), 0);
    const auto seed = Describe(o + "/seed"), onTheDisk = Describe(d);
    const Outcome killed = Command({"killed-copy", d, o + "/seed"});
    ASSERT_EQ(killed.exitCode, -SIGKILL) << killed;
    if (Kind() == qvtest::DiskKind::FuseFat) {
        const Outcome swept = Command({"sweep"});
        ASSERT_EQ(swept.said.size(), 1u) << swept;
        EXPECT_NE(swept.said.front().find(d + "/seed was being copied"), std::string::npos) << swept;
        const auto left = Describe(d + "/seed", On(d)), whole = Describe(o + "/seed", On(d));
        for (const auto& [rel, what] : left) {
            const auto it = whole.find(rel);
            EXPECT_TRUE(it != whole.end() && it->second.compare(0, what.size(), what) == 0) << rel << " is no part of the copy";
        }
        EXPECT_EQ(Describe(o + "/seed"), seed);
        ExpectNothingHidden();
        return;
    }
    EXPECT_FALSE(Hidden(d).empty()) << "the copy was killed before it made anything";
    EXPECT_TRUE(Command({"sweep"}).Done());
    EXPECT_EQ(Describe(d), onTheDisk) << "the disk holds only what was there";
    EXPECT_EQ(Describe(o + "/seed"), seed);
    ExpectNothingHidden();
}

// The viewer's save: a new picture and one saved over, and one with two names (where the disk
// takes a hard link), which both show the new picture.
TEST_P(FileCommandsOnDisks, APictureIsSavedNewOverItselfAndUnderEveryName) {
    QV_RUN_IN_VM_IF_NEEDED();
    ASSERT_EQ(Tool({"/bin/mkdir", d + "/pics"}), 0);
    const std::string a = d + "/pics/a.png", b = d + "/pics/b.png";
    const Outcome made = Command({"save", a, "200"});
    ASSERT_TRUE(made.Done()) << made;
    const bool twoNames = Tool({"/bin/ln", a, b}) == 0;
    ASSERT_TRUE(twoNames || Stick()) << "no hard link";
    const Outcome saved = Command({"save", a, "10"});
    EXPECT_TRUE(saved.Done()) << saved;
    // A FUSE disk's kernel side may show the other name at its old size for its attribute cache's
    // second; cp's result reads the same.
    for (const std::string& name : twoNames ? std::vector<std::string>{a, b} : std::vector<std::string>{a}) {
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

// ---- Kills at each step.

// Empties a folder, but for a disk's own entries.
void Empty(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().native();
        if (name != "lost+found" && name.rfind(".Trash", 0) != 0) fs::remove_all(e.path());
    }
}

// The tree (or the file) at its source, the old file a Replace replaces, and a file of the user's
// on each disk that no command touches.
void FileCommandsOnDisks::PrepareKill(const KillCase& c) {
    for (const std::string& top : {d, o}) {
        Empty(top);
        shelltest::Populate(top, {{"keep.txt", "the user's own"}});
    }
    const std::string from = c.onto ? o : d, to = c.onto ? d : o;
    if (c.within != Within::No) {
        shelltest::Populate(d + "/a", MovedWithin(c));
        shelltest::Populate(d + "/b", ThereWithin(c));
        // Pictures years old, as a user's are: nothing the disk keeps tells the two files apart.
        const timespec years[2] = {{1560000000, 0}, {1560000000, 0}};
        if (c.old)
            for (const std::string& top : {d + "/a", d + "/b"})
                for (const auto& [rel, what] : Describe(top)) (void)::utimensat(AT_FDCWD, (top + "/" + rel).c_str(), years, AT_SYMLINK_NOFOLLOW);
    } else if (c.replace) {
        shelltest::Populate(from, {{"r/", ""}, {"r/a.txt", "the new a"}});
        shelltest::Populate(to, {{"a.txt", "the old a"}});
    } else {
        shelltest::Populate(from, kKillTree);
    }
    for (const std::string& top : {d, o}) {
        for (const auto& [rel, what] : Describe(top)) {
            const int owned = ::lchown((top + "/" + rel).c_str(), kUser, kUser);
            if (top != d || !Stick()) {
                ASSERT_EQ(owned, 0) << rel;
            }
        }
    }
}

// After the sweep of a move within the disk: each file of the moved entry whole in a or in b (a
// file that replaces another in exactly one of them: where b still holds the old file, the moved
// one is back at its source), the old file in b whole unless the moved one took its place, and no
// other name: nothing put beside, nothing hidden, no record. A folder the disk cannot rename
// (fusefat) is copied at its own name and then removed: a kill leaves part of the copy, or part of
// the source beside the whole copy.
void FileCommandsOnDisks::CheckKillWithin(const KillCase& c) {
    EXPECT_EQ(Hidden(d), std::vector<std::string>()) << "hidden on " << d;
    EXPECT_EQ(Records(), 0) << "records left";
    const auto kept = qvtest::ReadFileBytes(d + "/keep.txt");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own");
    const shelltest::Tree moved = MovedWithin(c), there = ThereWithin(c);
    // Each entry by what it holds: a folder, a content the case made by its name, or part of one.
    const auto label = [&](const std::string& content) -> std::string {
        for (const auto& [name, known] : std::map<std::string, std::string>{
                 {"new x", kNewX}, {"old x", c.old ? kOldXOfOneSize : kOldX}, {"h", "h in g"}, {"kept", "kept"}})
            if (content == known) return name;
        if (content.empty()) return "part of any";
        if (kNewX.compare(0, content.size(), content) == 0) return "part of new x";
        if (std::string("h in g").compare(0, content.size(), content) == 0) return "part of h";
        return "other, " + std::to_string(content.size()) + " bytes";
    };
    const auto labelled = [&](const std::string& root) {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string rel = it->path().lexically_relative(root).native();
            if (it->is_directory(ec)) {
                out[rel + "/"] = "folder";
            } else {
                const auto b = qvtest::ReadFileBytes(it->path());
                out[rel] = label(std::string(b.begin(), b.end()));
            }
        }
        return out;
    };
    const auto atA = labelled(d + "/a"), atB = labelled(d + "/b");
    const auto at = [](const std::map<std::string, std::string>& side, const std::string& rel) {
        const auto it = side.find(rel);
        return it == side.end() ? std::string("nothing") : it->second;
    };
    const std::string shown = "\n  in a: " + ::testing::PrintToString(atA) + "\n  in b: " + ::testing::PrintToString(atB);
    const bool copiedInPlace = Kind() == qvtest::DiskKind::FuseFat;
    for (const auto& [rel, content] : moved) {
        if (rel.back() == '/') continue;
        const std::string l = label(content);
        const bool inA = at(atA, rel) == l, inB = at(atB, rel) == l;
        EXPECT_TRUE(inA || inB) << rel << " is lost" << shown;
        if (there.count(rel)) {
            EXPECT_FALSE(inA && inB) << rel << " is in both" << shown;
            EXPECT_TRUE(at(atB, rel) == l || at(atB, rel) == label(there.at(rel))) << "b/" << rel << " is neither the old file nor the new" << shown;
        }
    }
    for (const auto& [rel, what] : atA) {
        const auto it = moved.find(rel);
        const bool part = it != moved.end() && (what == label(it->second) || (what.rfind("part of ", 0) == 0 && copiedInPlace)) ;
        EXPECT_TRUE(it != moved.end() && (rel.back() == '/' || part)) << "a/" << rel << " is no part of the moved entry" << shown;
    }
    for (const auto& [rel, what] : atB) {
        const auto m = moved.find(rel), t = there.find(rel);
        const bool known = rel.back() == '/' ? (m != moved.end() || t != there.end())
                                             : ((m != moved.end() && (what == label(m->second) || (copiedInPlace && what.rfind("part of ", 0) == 0))) ||
                                                (t != there.end() && what == label(t->second)));
        EXPECT_TRUE(known) << "b/" << rel << " is neither the moved entry nor the one that was there" << shown;
    }
}

// After the sweep: each entry whole at a visible name (the source, the target, or both), no entry
// of the user's lost or hidden, no hidden entry of ours and no record left. A partial copy that
// the sweep could not prove to be ours may stay at a visible name of its own when it holds no
// more than the copy would have.
void FileCommandsOnDisks::CheckKill(const KillCase& c) {
    const Seen plain{false, false};
    for (const std::string& top : {d, o}) {
        EXPECT_EQ(Hidden(top), std::vector<std::string>()) << "hidden on " << top;
        const auto kept = qvtest::ReadFileBytes(top + "/keep.txt");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own");
    }
    EXPECT_EQ(Records(), 0) << "records left";
    // An entry as the command makes it: "" for the entry itself, then what lies below it.
    Described made;
    if (c.replace) {
        made[""] = "file 0000 the new a";
    } else {
        for (const auto& [rel, content] : kKillTree)
            made[rel == "t/" ? "" : rel.substr(2, rel.back() == '/' ? rel.size() - 3 : std::string::npos)] =
                rel.back() == '/' ? "dir 0000" : "file 0000 " + content;
    }
    const auto describe = [&](const std::string& path) {
        Described tree;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return tree;
        if (S_ISDIR(st.st_mode)) {
            tree[""] = "dir 0000";
        } else {
            const auto b = qvtest::ReadFileBytes(path);
            tree[""] = "file 0000 " + std::string(b.begin(), b.end());
        }
        for (const auto& [rel, what] : Describe(path, plain)) tree[rel] = what;
        return tree;
    };
    // No more than part of it: its folders and the start of its files.
    const auto partOf = [&](const Described& tree) {
        for (const auto& [rel, what] : tree) {
            const auto it = made.find(rel);
            if (it == made.end() || (what.rfind("dir ", 0) == 0 ? it->second != what : it->second.rfind(what, 0) != 0)) return false;
        }
        return true;
    };
    const std::string from = c.onto ? o : d, to = c.onto ? d : o;
    const std::string source = c.replace ? from + "/r/a.txt" : from + "/t", target = c.replace ? to + "/a.txt" : to + "/t";
    const Described atSource = describe(source), atTarget = describe(target);
    const bool sourceWhole = atSource == made, targetWhole = atTarget == made;
    if (std::string(c.verb) == "copy") {
        EXPECT_TRUE(sourceWhole) << "the copy's source is not whole: " << ::testing::PrintToString(atSource);
    } else {
        EXPECT_TRUE(sourceWhole || targetWhole) << "the moved entry is lost: " << ::testing::PrintToString(atSource) << " at "
                                                << source << ", " << ::testing::PrintToString(atTarget) << " at " << target;
        // A source being removed once its copy is whole at the target.
        EXPECT_TRUE(sourceWhole || atSource.empty() || (targetWhole && partOf(atSource)))
            << source << " is not whole: " << ::testing::PrintToString(atSource);
    }
    if (c.replace) {
        const Described old = {{"", "file 0000 the old a"}};
        EXPECT_TRUE(targetWhole || atTarget == old)
            << target << " is neither the old file nor the new: " << ::testing::PrintToString(atTarget);
    } else {
        // Where the disk loses a renamed folder's content, the copy is made at its own name, as cp
        // makes it: a kill leaves part of it there (the sweep names it), and the source whole.
        const bool inPlace = Kind() == qvtest::DiskKind::FuseFat && c.onto;
        EXPECT_TRUE(atTarget.empty() || targetWhole || (inPlace && sourceWhole && partOf(atTarget)))
            << target << " is not whole: " << ::testing::PrintToString(atTarget);
    }
    // Anything else at a visible name holds part of the copy, no more.
    for (const std::string& dir : {from, to, from + "/r"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string path = e.path().native(), name = e.path().filename().native();
            if (path == source || path == target || path == from + "/r" || name == "keep.txt" || name == "lost+found" ||
                name.rfind(".Trash", 0) == 0)
                continue;
            const Described there = describe(path);
            EXPECT_TRUE(partOf(there)) << path << " holds what is no part of the copy: " << ::testing::PrintToString(there);
        }
    }
}

// The command killed at each of its file-changing steps in turn, until one runs to its end; after
// each kill the disk stays as it was, is plugged in again, or has its caches dropped, the three in
// turn from one step to the next (each step costs a fork of a sanitized process or two and a sweep,
// so the full product would treble the table's time; in the machine a file's moves within the disk
// alone then took 430 s); then the next start's sweep runs as the user.
void FileCommandsOnDisks::KillAtEachStep(const KillCase& c) {
    if (!shelltest::CanKillAtSteps()) GTEST_SKIP() << "the system calls are traced on x86-64 only";
    qvtest::HelperPipe helper("disk-kills");
    std::string line = "env";
    for (const auto& [name, value] : env) line += "\t" + name + "=" + value;
    std::fprintf(helper.In(), "%s\n", line.c_str());
    const auto request = [&](const std::string& text) {
        std::fprintf(helper.In(), "%s\n", text.c_str());
        std::fflush(helper.In());
        char answer[64] = {};
        return std::fgets(answer, sizeof answer, helper.Out()) ? std::string(answer) : std::string();
    };
    const std::string from = c.onto ? o : d, to = c.onto ? d : o;
    const std::string source = c.within == Within::File ? d + "/a/x.bin" : c.within == Within::Folder ? d + "/a/t"
                               : c.replace                ? from + "/r/a.txt"
                                                          : from + "/t";
    const std::string run = std::string("\t") + c.verb + "\t" + (c.within != Within::No ? d + "/b" : to) + "\t" + source;
    std::vector<Then> thens = {Then::AsItWas, Then::Replugged, Then::CachesDropped};
    if (!disk->CanReplug()) thens.erase(thens.begin() + 1); // a disk in no image of its own
    int steps = 0;
    bool finished = false;
    for (int killAt = 0; !finished && killAt < 500; ++killAt) {
        Then then = thens[static_cast<std::size_t>(killAt) % thens.size()];
        // Old files moved within the disk meet a re-plug after each step where files just written
        // did not, and the other way round: each step is met with one and without.
        if (c.within == Within::File && c.old && disk->CanReplug())
            then = then == Then::Replugged ? Then::AsItWas : Then::Replugged;
        SCOPED_TRACE("killed at file-changing step " + std::to_string(killAt) + ", then " + Name(then));
        ASSERT_NO_FATAL_FAILURE(PrepareKill(c));
        int changes = 0, done = 0;
        ASSERT_EQ(std::sscanf(request("run\t" + std::to_string(killAt) + run).c_str(), "%d %d", &done, &changes), 2);
        finished = done != 0;
        if (then == Then::Replugged) {
            const dev_t before = qvtest::StatusOf(d).st_dev;
            ASSERT_TRUE(disk->Replug()) << disk->Why();
            ASSERT_NE(qvtest::StatusOf(d).st_dev, before) << "plugged in again under the same device number";
        } else if (then == Then::CachesDropped) {
            ASSERT_TRUE(qvtest::DropCaches());
        }
        ASSERT_EQ(request("sweep"), "swept\n");
        if (c.within != Within::No) CheckKillWithin(c);
        else CheckKill(c);
        if (HasFailure()) return;
        steps = std::max(steps, changes);
    }
    EXPECT_GT(steps, 1) << "the command changed nothing";
}

TEST_P(FileCommandsOnDisks, AFolderMovedOntoItAndKilledAtAnyStepIsWholeAfterTheSweep) {
    QV_RUN_IN_VM_IF_NEEDED();
    KillAtEachStep({"move", true, false});
}

TEST_P(FileCommandsOnDisks, AFolderCopiedOntoItAndKilledAtAnyStepIsWholeAfterTheSweep) {
    QV_RUN_IN_VM_IF_NEEDED();
    KillAtEachStep({"copy", true, false});
}

TEST_P(FileCommandsOnDisks, AFolderMovedOffItAndKilledAtAnyStepIsWholeAfterTheSweep) {
    QV_RUN_IN_VM_IF_NEEDED();
    KillAtEachStep({"move", false, false});
}

TEST_P(FileCommandsOnDisks, AFileReplacedOnItAndKilledAtAnyStepIsWholeAfterTheSweep) {
    QV_RUN_IN_VM_IF_NEEDED();
    KillAtEachStep({"copy", true, true});
}

// Two records that name one hidden entry on a disk that makes its numbers up, as an earlier
// version left them: a move's (the moved file on its way) and its Replace's (the file it replaces,
// the same size and time). The move's goes first; where it cannot put the file back (its folder
// read-only meanwhile), the Replace's does not remove the file, which nothing tells from the one it
// replaces: it shows it beside its name, and says so.
TEST_P(FileCommandsOnDisks, TwoRecordsOfOneEntryNeverRemoveIt) {
    if (Kind() != qvtest::DiskKind::Overlay) GTEST_SKIP() << "an overlay: its numbers are made up, and it keeps modes";
    const timespec years[2] = {{1560000000, 0}, {1560000000, 0}};
    shelltest::Populate(d, {{"a/", ""}, {"b/", ""}, {"b/x.bin", "the old x"}, {"b/.x.bin.Qv3rd5", "the new x"}});
    for (const std::string rel : {"a", "b", "b/x.bin", "b/.x.bin.Qv3rd5"}) {
        ASSERT_EQ(::lchown((d + "/" + rel).c_str(), kUser, kUser), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, (d + "/" + rel).c_str(), years, AT_SYMLINK_NOFOLLOW), 0);
    }
    ASSERT_TRUE(Command({"records-of-one", d + "/b/.x.bin.Qv3rd5", d + "/a/x.bin", d + "/b/x.bin"}).Done());
    ASSERT_EQ(Records(), 2);
    ASSERT_EQ(::chmod((d + "/a").c_str(), 0555), 0);
    const Outcome swept = Command({"sweep"});
    EXPECT_EQ(shelltest::Snapshot(d + "/b"), (shelltest::Tree{{"x.bin", "the old x"}, {"x (2).bin", "the new x"}}));
    ASSERT_EQ(swept.said.size(), 1u) << swept;
    EXPECT_NE(swept.said.front().find("cannot be told apart from another entry on its disk: it is now " + d + "/b/x (2).bin"),
              std::string::npos) << swept;
    // The move's record waits for its folder; once it takes the file, nothing is left to do.
    ASSERT_EQ(::chmod((d + "/a").c_str(), 0755), 0);
    EXPECT_TRUE(Command({"sweep"}).Done());
    ExpectNothingHidden();
}

// Within the disk, a file moved over the file of its name: files just written, then pictures
// years old of one size and one time, which nothing the disk keeps tells apart.
TEST_P(FileCommandsOnDisks, AFileMovedWithinItOverAnotherAndKilledAtAnyStepIsWholeAfterTheSweep) {
    QV_RUN_IN_VM_IF_NEEDED();
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old files of one size and time" : "files just written");
        KillAtEachStep({"move", false, false, Within::File, old});
        if (HasFailure()) return;
    }
}

TEST_P(FileCommandsOnDisks, AFolderMovedWithinItOverAnotherAndKilledAtAnyStepIsWholeAfterTheSweep) {
    QV_RUN_IN_VM_IF_NEEDED();
    KillAtEachStep({"move", false, false, Within::Folder});
}

INSTANTIATE_TEST_SUITE_P(Disks, FileCommandsOnDisks,
                         ::testing::Values(qvtest::DiskKind::Tmpfs, qvtest::DiskKind::Ext4, qvtest::DiskKind::Btrfs,
                                           qvtest::DiskKind::Overlay, qvtest::DiskKind::ForeignOwner, qvtest::DiskKind::Vfat,
                                           qvtest::DiskKind::Exfat, qvtest::DiskKind::Ntfs3, qvtest::DiskKind::FuseFat,
                                           qvtest::DiskKind::ExfatFuse, qvtest::DiskKind::Ntfs3g),
                         [](const ::testing::TestParamInfo<qvtest::DiskKind>& info) {
                             if (info.param == qvtest::DiskKind::ForeignOwner) return std::string("ForeignOwner");
                             std::string name = qvtest::TestDisk::Name(info.param);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

} // namespace
