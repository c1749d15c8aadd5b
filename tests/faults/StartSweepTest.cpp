// Both programs started as a new user would, in odd but real environments, one row each: a program
// either starts with its defaults, saying once what it could not use (in one line, and a line for
// each kind of fault of each settings store file), or ends at once with a one-line message and a
// non-zero exit code. Never an abort, a hang, an error box that
// was not asked for, or a settings file lost or cut short.
#include "FaultSupport.h"
#include "../common/Confinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::WindowId;
using qvtest::XProcess;
using qvtest::XSession;

namespace {

constexpr int kStartMs = 90000;
constexpr int kCloseMs = 60000;
constexpr int kPressAgainMs = 10000;
constexpr uid_t kNobody = 65534;

// Root passes every permission check, so a root test runs the programs as nobody; what is to
// belong to "another user" then stays root's.
bool AsRoot() { return ::getuid() == 0; }

// ---- The settings store of a row: what is put in before, and what must be there after.

const char* const kRoots[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// A store file as the programs write it: section header (key names match in any case) -> its value lines.
using StoreText = std::map<std::string, std::set<std::string>>;

StoreText ParseStore(const std::string& text) {
    StoreText store;
    std::string section;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            section = line;
            std::transform(section.begin(), section.end(), section.begin(), [](unsigned char c) { return std::tolower(c); });
            store[section];
        } else {
            store[section].insert(line);
        }
    }
    return store;
}

std::string ReadText(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = qvtest::ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

// The values every row puts in each store file: the association offer declined, the browser in an
// empty folder, and values of nobody's that every run must leave as they are.
std::string Seed(const std::string& root, const fs::path& empty) {
    std::string text = "; QvViewer settings, root key " + root + ".\n";
    if (root == "HKEY_CURRENT_USER")
        text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Morlane\\QvZip]\n\"ShowAssocDialog\"=\"1\"\n";
    else
        text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer\\QvBrowser]\n\"LastDir\"=\"" + empty.string() + "\"\n";
    text += "\n[" + root + "\\Software\\SweepCheck]\n\"Kept\"=\"as it was\"\n\"Number\"=dword:0000002a\n"
            "\"Bytes\"=hex:00,ff,7f\n";
    return text;
}

// The settings the programs write at their first close.
const char kReturningUser[] =
    "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer]\n\"Toolbar\"=dword:00000001\n\"AutoSizeLI\"=\"0\"\n\"Update\"=\"0\"\n"
    "\"ActivateUsing\"=\"0\"\n\"HotKey\"=\"3\"\n\"MinimizeOnCapture\"=\"0\"\n\"AddToMRUDocsSM\"=\"1\"\n"
    "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer\\QvBrowser]\n\"SplitterPlace\"=\"ossOdd\"\n\"ViewStyle\"=\"vsReport\"\n"
    "\"FilterText\"=\"*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle\"\n";

// ---- A row's folders and environment.

struct RowSetup {
    fs::path root;
    std::map<std::string, std::optional<std::string>> env; // nullopt: unset
    std::vector<std::string> viewerArgs;
    std::vector<fs::path> foreign;   // stay root's ("another user")
    bool storeSeeded = true;         // the store files hold the seed (as regular files)
    std::map<std::string, std::string> storeExtra; // root -> text appended to its seed
    std::map<std::string, std::string> seeds;      // root -> what was written, for the check after
    std::set<std::string> linked;                  // roots whose store file is a symbolic link

    fs::path Dir(const std::string& name) const { return root / name; }
    fs::path StoreFile(const std::string& rootKey) const {
        return root / "config" / "qvviewer" / "registry" / (rootKey + ".reg");
    }
};

void WriteText(const fs::path& file, const std::string& text) { qvtest::WriteFileBytes(file, {text.begin(), text.end()}); }

// A socket file with nobody listening, as a killed instance leaves it.
void LeaveStaleSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}

void Picture(const fs::path& file) { faulttest::MakePlain(file, "blue", 64, 48); }

// Hands the row's folders to the user the programs run as, but for what another user is to own.
void HandOver(const RowSetup& s) {
    if (!AsRoot()) return;
    const auto own = [&](const fs::path& p) {
        for (const fs::path& f : s.foreign)
            if (p == f || p.string().rfind(f.string() + "/", 0) == 0) return;
        ::lchown(p.c_str(), kNobody, kNobody);
    };
    own(s.root);
    for (auto it = fs::recursive_directory_iterator(s.root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it)
        own(it->path());
}

enum class Expect { Starts, Refuses, ErrorBox };

struct Row {
    const char* name;
    void (*prepare)(RowSetup&);
    Expect expect = Expect::Starts;
    const char* says = nullptr;  // the one line a program prints holds this
    bool browser = true;         // the browser runs too
    bool offer = false;          // no store to read: the viewer's first-run offer comes
    bool needsRoot = false;      // another user is needed
};

const Row kRows[] = {
    {"HOME read-only, no XDG folders",
     [](RowSetup& s) {
         for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) s.env[v] = std::nullopt;
         s.storeSeeded = false;
         fs::remove_all(s.Dir("config"));
         fs::permissions(s.Dir("home"), fs::perms::owner_read | fs::perms::owner_exec);
     },
     Expect::Starts, nullptr, true, true},
    {"XDG_CONFIG_HOME a regular file",
     [](RowSetup& s) {
         s.storeSeeded = false;
         fs::remove_all(s.Dir("config"));
         WriteText(s.Dir("config"), "not a folder");
     },
     Expect::Starts, nullptr, true, true},
    {"store folder read-only with a store inside",
     [](RowSetup& s) { fs::permissions(s.StoreFile(kRoots[0]).parent_path(), fs::perms::owner_read | fs::perms::owner_exec); }},
    {"XDG_STATE_HOME unwritable",
     [](RowSetup& s) { fs::permissions(s.Dir("state"), fs::perms::owner_read | fs::perms::owner_exec); }},
    {"XDG_DATA_HOME unwritable",
     [](RowSetup& s) {
         Picture(s.Dir("pictures") / "recent.png");
         s.viewerArgs = {(s.Dir("pictures") / "recent.png").string()};
         fs::permissions(s.Dir("data"), fs::perms::owner_read | fs::perms::owner_exec);
     }},
    {"TMPDIR missing",
     [](RowSetup& s) {
         Picture(s.Dir("pictures") / "work.png");
         s.viewerArgs = {(s.Dir("pictures") / "work.png").string()};
         s.env["TMPDIR"] = s.Dir("no-such-folder").string();
     }},
    {"TMPDIR unwritable",
     [](RowSetup& s) {
         Picture(s.Dir("pictures") / "work.png");
         s.viewerArgs = {(s.Dir("pictures") / "work.png").string()};
         fs::permissions(s.Dir("tmp"), fs::perms::owner_read | fs::perms::owner_exec);
     }},
    {"TMPDIR a regular file",
     [](RowSetup& s) {
         Picture(s.Dir("pictures") / "work.png");
         s.viewerArgs = {(s.Dir("pictures") / "work.png").string()};
         WriteText(s.Dir("tmp-file"), "not a folder");
         s.env["TMPDIR"] = s.Dir("tmp-file").string();
     }},
    {"XDG_RUNTIME_DIR unset", [](RowSetup& s) { s.env["XDG_RUNTIME_DIR"] = std::nullopt; }},
    // The next place is /tmp's.
    {"XDG_RUNTIME_DIR unset, its fallback made by another user",
     [](RowSetup& s) {
         s.env["XDG_RUNTIME_DIR"] = std::nullopt;
         const fs::path fallback = s.Dir("tmp") / ("qvviewer-" + std::to_string(AsRoot() ? kNobody : ::getuid()));
         fs::create_directories(fallback);
         fs::permissions(fallback, fs::perms::owner_all);
         s.foreign.push_back(fallback);
     },
     Expect::Starts, "belongs to another user: using /tmp/qvviewer-", true, false, true},
    {"XDG_RUNTIME_DIR missing", [](RowSetup& s) { s.env["XDG_RUNTIME_DIR"] = s.Dir("no-such-folder").string(); },
     Expect::Starts, "XDG_RUNTIME_DIR"},
    {"XDG_RUNTIME_DIR a regular file",
     [](RowSetup& s) {
         WriteText(s.Dir("run-file"), "not a folder");
         s.env["XDG_RUNTIME_DIR"] = s.Dir("run-file").string();
     },
     Expect::Starts, "XDG_RUNTIME_DIR"},
    {"XDG_RUNTIME_DIR below a regular file",
     [](RowSetup& s) {
         WriteText(s.Dir("run-file"), "not a folder");
         s.env["XDG_RUNTIME_DIR"] = (s.Dir("run-file") / "sub").string();
     },
     Expect::Starts, "XDG_RUNTIME_DIR"},
    {"XDG_RUNTIME_DIR owned by another user", [](RowSetup& s) { s.foreign.push_back(s.Dir("runtime")); },
     Expect::Starts, "XDG_RUNTIME_DIR", true, false, true},
    {"XDG_RUNTIME_DIR mode 0777", [](RowSetup& s) { fs::permissions(s.Dir("runtime"), fs::perms::all); },
     Expect::Starts, "XDG_RUNTIME_DIR"},
    {"stale sockets and locks of a killed instance",
     [](RowSetup& s) {
         for (const char* program : {"qvview", "qvbrowse"}) {
             LeaveStaleSocket(s.Dir("runtime") / (std::string(program) + ".socket"));
             WriteText(s.Dir("runtime") / (std::string(program) + ".lock"), "");
         }
     }},
    {"no DISPLAY", [](RowSetup& s) { s.env["DISPLAY"] = std::nullopt; }, Expect::Refuses, "no display found"},
    {"a store of 50 MB",
     [](RowSetup& s) {
         // A returning user's: the programs find their settings and write only what changed.
         s.storeExtra[kRoots[1]] = kReturningUser;
         std::string bulk;
         const std::string value(90, 'v');
         for (int key = 0; bulk.size() < (50u << 20); ++key) {
             bulk += "\n[HKEY_CURRENT_USER\\Software\\Bulk\\Key" + std::to_string(key) + "]\n";
             for (int n = 0; n < 10; ++n) bulk += "\"Value" + std::to_string(n) + "\"=\"" + value + "\"\n";
         }
         s.storeExtra[kRoots[0]] = bulk;
     }},
    {"a value 1 MB long",
     [](RowSetup& s) { s.storeExtra[kRoots[1]] = "\n[HKEY_LOCAL_MACHINE\\Software\\Long]\n\"Long\"=\"" + std::string(1 << 20, 'l') + "\"\n"; }},
    {"a key nested 10,000 levels deep",
     [](RowSetup& s) {
         std::string key = "HKEY_CURRENT_USER\\Software\\Deep";
         for (int i = 0; i < 10000; ++i) key += "\\k";
         s.storeExtra[kRoots[0]] = "\n[" + key + "]\n\"Bottom\"=\"reached\"\n";
     }},
    {"store files linked to /dev/zero",
     [](RowSetup& s) {
         s.storeSeeded = false;
         for (const char* r : kRoots) {
             fs::remove(s.StoreFile(r));
             fs::create_symlink("/dev/zero", s.StoreFile(r));
         }
     },
     Expect::Starts, "cannot be read", true, true},
    {"store files linked to a FIFO",
     [](RowSetup& s) {
         s.storeSeeded = false;
         ASSERT_EQ(::mkfifo(s.Dir("fifo").c_str(), 0600), 0);
         for (const char* r : kRoots) {
             fs::remove(s.StoreFile(r));
             fs::create_symlink(s.Dir("fifo"), s.StoreFile(r));
         }
     },
     Expect::Starts, "cannot be read", true, true},
    {"a stored placement with no size",
     [](RowSetup& s) {
         s.storeExtra[kRoots[0]] = "\n[HKEY_CURRENT_USER\\Software\\QvViewer\\Common]\n\"FrameForm\"=\"200,0,1,500,500,100,100\"\n"
                                   "\n[HKEY_CURRENT_USER\\Software\\QvBrowser\\Common]\n\"FrameForm\"=\"200,0,1,500,500,100,100\"\n";
     }},
    {"a FIFO on the command line",
     [](RowSetup& s) {
         ASSERT_EQ(::mkfifo(s.Dir("pipe.png").c_str(), 0600), 0);
         s.viewerArgs = {s.Dir("pipe.png").string()};
     },
     Expect::ErrorBox, nullptr, false},
    {"a device on the command line", [](RowSetup& s) { s.viewerArgs = {"/dev/zero"}; }, Expect::ErrorBox, nullptr, false},
    {"a folder on the command line", [](RowSetup& s) { s.viewerArgs = {s.Dir("pictures").string()}; },
     Expect::ErrorBox, nullptr, false},
    {"a dangling link on the command line",
     [](RowSetup& s) {
         fs::create_symlink(s.Dir("gone.png"), s.Dir("link.png"));
         s.viewerArgs = {s.Dir("link.png").string()};
     },
     Expect::ErrorBox, nullptr, false},
    {"an unreadable file on the command line",
     [](RowSetup& s) {
         Picture(s.Dir("secret.png"));
         fs::permissions(s.Dir("secret.png"), fs::perms::none);
         s.viewerArgs = {s.Dir("secret.png").string()};
     },
     Expect::ErrorBox, nullptr, false},
};

// The row's folders under base, the store seeded, then the row's own changes.
RowSetup Prepare(const fs::path& base, int index, const Row& row) {
    RowSetup s;
    s.root = base / std::to_string(index);
    for (const char* sub : {"home", "config", "data", "state", "cache", "runtime", "sane", "tmp", "pictures", "empty"})
        fs::create_directories(s.root / sub);
    fs::permissions(s.Dir("runtime"), fs::perms::owner_all);
    for (const auto& [name, sub] : std::map<std::string, std::string> {{"HOME", "home"}, {"XDG_CONFIG_HOME", "config"},
                                                                        {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},
                                                                        {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"},
                                                                        {"SANE_CONFIG_DIR", "sane"}, {"TMPDIR", "tmp"}})
        s.env[name] = s.Dir(sub).string();
    fs::create_directories(s.StoreFile(kRoots[0]).parent_path());
    row.prepare(s);
    for (const char* r : kRoots) {
        if (fs::is_symlink(fs::symlink_status(s.StoreFile(r)))) s.linked.insert(r);
        if (!s.storeSeeded) continue;
        s.seeds[r] = Seed(r, s.Dir("empty")) + s.storeExtra[r];
        WriteText(s.StoreFile(r), s.seeds[r]);
    }
    // Modes set by the row hold for the store folder too: it was written through them as root.
    HandOver(s);
    return s;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The program's command line: as nobody under root, with the variables the row unsets taken out.
// Under root, in a /tmp of its own: the last place for its socket is /tmp's, which the rows running
// beside it would share, one program then handing its files to another's.
std::vector<std::string> CommandLine(const RowSetup& s, const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (AsRoot()) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    argv.push_back("/usr/bin/env");
    for (const auto& [name, value] : s.env)
        if (!value) argv.insert(argv.end(), {"-u", name});
    argv.push_back(qvtest::ProgramPath(program).string());
    argv.insert(argv.end(), args.begin(), args.end());
    if (!AsRoot()) return argv;
    qvtest::Confinement own;
    own.privateTmp = true;
    own.keep = {s.root.parent_path()};
    return qvtest::ConfinedCommand(own, argv);
}

std::vector<std::string> Environment(const RowSetup& s) {
    std::vector<std::string> env {"XDG_CURRENT_DESKTOP="};
    for (const auto& [name, value] : s.env)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

struct Run {
    std::string program;
    std::string title; // regex of its main window
    XProcess* process = nullptr;
    WindowId window = 0;
};

// The program's windows that are no main window: message boxes carry the bare title.
std::vector<WindowId> Boxes(const XSession& x, const Run& run) {
    return x.Windows(run.program == "qvview" ? "^QvViewer$" : "^QvBrowser$");
}

// The frame's workspace shows no child: its middle, where a cascaded child would be, has the
// colour of its bottom right, where none reaches.
bool NoChildShown(const XSession& x, WindowId frame) {
    const qvtest::RgbImage shot = x.Screenshot(frame);
    const auto empty = qvtest::PixelAt(shot, shot.width * 92 / 100, shot.height * 80 / 100);
    for (int fx : {20, 40, 60})
        for (int fy : {35, 50, 65})
            if (qvtest::PixelAt(shot, shot.width * fx / 100, shot.height * fy / 100) != empty) return false;
    return true;
}

void CheckStore(const RowSetup& s) {
    for (const auto& [root, seed] : s.seeds) {
        SCOPED_TRACE(root);
        const fs::path file = s.StoreFile(root);
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "the store file is gone";
        const std::string text = ReadText(file);
        // Rewritten, the store may grow by what the run wrote, never by much more.
        EXPECT_LT(text.size(), seed.size() + (64u << 10)) << "the store file grew";
        const StoreText before = ParseStore(seed), after = ParseStore(text);
        for (const auto& [section, values] : before) {
            // The programs' own keys are theirs to write.
            if (section.find("\\qvviewer") != std::string::npos || section.find("\\qvbrowser") != std::string::npos ||
                section.find("\\morlane") != std::string::npos)
                continue;
            const auto found = after.find(section);
            ASSERT_NE(found, after.end()) << section.substr(0, 200) << " is lost";
            for (const std::string& value : values)
                EXPECT_TRUE(found->second.count(value)) << section.substr(0, 200) << ": " << value.substr(0, 200) << " is lost";
        }
    }
    for (const std::string& root : s.linked)
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.StoreFile(root)))) << root << ": the linked store was replaced";
}

// The stored placement has a size again.
void CheckPlacementMended(const RowSetup& s) {
    const StoreText after = ParseStore(ReadText(s.StoreFile(kRoots[0])));
    for (const char* key : {"Software\\QvViewer\\Common", "Software\\QvBrowser\\Common"}) {
        std::string header = "[HKEY_CURRENT_USER\\" + std::string(key) + "]";
        std::transform(header.begin(), header.end(), header.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto section = after.find(header);
        ASSERT_NE(section, after.end()) << key;
        for (const std::string& value : section->second) {
            if (value.rfind("\"FrameForm\"=", 0) != 0) continue;
            int v[7] = {};
            ASSERT_EQ(std::sscanf(value.c_str(), "\"FrameForm\"=\"%d,%d,%d,%d,%d,%d,%d\"", &v[0], &v[1], &v[2], &v[3], &v[4],
                                  &v[5], &v[6]),
                      7)
                << value;
            EXPECT_GT(v[5] - v[3], 200) << key << ": " << value;
            EXPECT_GT(v[6] - v[4], 150) << key << ": " << value;
        }
    }
}

void RunRow(XSession& x, const fs::path& base, int index, const Row& row) {
    SCOPED_TRACE(row.name);
    if (row.needsRoot && !AsRoot()) {
        std::printf("row \"%s\" skipped: another user needs root to make\n", row.name);
        return;
    }
    const RowSetup s = Prepare(base, index, row);
    std::vector<Run> runs {{"qvview", "^QvViewer", nullptr, 0}};
    if (row.browser) runs.push_back({"qvbrowse", "^QvBrowser", nullptr, 0});
    for (Run& r : runs)
        r.process = &x.Start(CommandLine(s, r.program, r.program == "qvview" ? s.viewerArgs : std::vector<std::string>()),
                             Environment(s));
    // A row that failed half way leaves nothing running into the next.
    struct Stop {
        std::vector<Run>& runs;
        ~Stop() {
            for (Run& r : runs)
                if (r.process->Running()) {
                    r.process->Signal(SIGKILL);
                    r.process->Wait();
                }
        }
    } stop {runs};

    for (Run& r : runs) {
        SCOPED_TRACE(r.program);
        if (row.expect == Expect::Refuses) {
            const int exit = r.process->Wait(kCloseMs);
            EXPECT_NE(exit, -1) << "it hangs";
            EXPECT_GT(exit, 0);
            EXPECT_LT(exit, 128) << r.process->Output();
            continue;
        }
        qvtest::WaitUntil(
            [&] {
                const auto ids = x.Windows(r.title);
                if (!ids.empty()) r.window = ids.front();
                return r.window != 0 || !r.process->Running();
            },
            kStartMs);
        ASSERT_NE(r.window, 0u) << "no window; exit " << r.process->Wait(0) << ": " << r.process->Output();
    }

    if (row.expect != Expect::Refuses) {
        Run& viewer = runs.front();
        // The box asked for: the error of the file named, or the first-run question without a store.
        if (row.expect == Expect::ErrorBox || row.offer) {
            ASSERT_TRUE(qvtest::WaitUntil([&] { return Boxes(x, viewer).size() == 2; }, kStartMs))
                << (row.expect == Expect::ErrorBox ? "no error box" : "no association offer");
            // The box is the smaller of the two windows of that title.
            std::vector<WindowId> two = Boxes(x, viewer);
            const auto area = [&](WindowId w) {
                const qvtest::WindowGeometry g = x.Geometry(w);
                return g.width * g.height;
            };
            if (two.size() == 2 && area(two[0]) > area(two[1])) std::swap(two[0], two[1]);
            x.Activate(two.front());
            x.Key({row.expect == Expect::ErrorBox ? "Return" : "Escape"});
            ASSERT_TRUE(qvtest::WaitUntil([&] { return Boxes(x, viewer).size() == 1; }, kCloseMs)) << "the box stays";
            viewer.window = Boxes(x, viewer).front();
        }
        if (row.expect == Expect::ErrorBox) {
            x.Activate(viewer.window);
            EXPECT_TRUE(qvtest::WaitUntil([&] { return NoChildShown(x, viewer.window); }, 30000)) << "a child is left";
            if (::testing::Test::HasFailure()) x.SaveScreenshot(qvtest::TestDir() / ("row-" + std::to_string(index) + ".png"));
        }
        for (Run& r : runs) {
            SCOPED_TRACE(r.program);
            const qvtest::WindowGeometry g = x.Geometry(r.window);
            EXPECT_GT(g.width, 200) << "the window is not usable";
            EXPECT_GT(g.height, 150) << "the window is not usable";
            EXPECT_LE(Boxes(x, r).size(), r.program == "qvview" ? 1u : 0u) << "an error box came";
            // Pressed again, as a user would, while the window itself is shown and active: with the
            // machine loaded a first alt+F4 can reach no window (seen a few times in a run of all
            // rows side by side: the window active and focused, the program idle, and the next
            // press closed it). A box that comes up instead is never pressed away.
            int exit = -1;
            for (int waited = 0; exit == -1 && waited < kCloseMs; waited += kPressAgainMs) {
                const std::vector<WindowId> shown = x.Windows(r.title);
                if (std::find(shown.begin(), shown.end(), r.window) != shown.end()) {
                    x.Activate(r.window);
                    if (waited == 0 || x.ActiveWindow() == r.window) x.Key({"alt+F4"});
                }
                exit = r.process->Wait(kPressAgainMs);
            }
            if (exit == -1) {
                x.SaveScreenshot(qvtest::TestDir() / ("row-" + std::to_string(index) + "-close.png"));
                r.process->Signal(SIGKILL);
                r.process->Wait();
            }
            EXPECT_EQ(exit, 0) << (exit == -1 ? "a box held the close up" : r.process->Output());
        }
    }

    for (Run& r : runs) {
        SCOPED_TRACE(r.program);
        // Each thing it could not use is said once: one line of its own, and a settings store
        // says each kind of fault once for each of its files.
        const std::vector<std::string> lines = Lines(r.process->Output());
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size()) << r.process->Output();
        const auto storeLines = static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("Settings store ", 0) == 0; }));
        EXPECT_LE(lines.size() - storeLines, 1u) << r.process->Output();
        // A socket left by a killed instance must not keep the new one from listening.
        EXPECT_EQ(r.process->Output().find("cannot listen"), std::string::npos) << r.process->Output();
        if (row.says) {
            EXPECT_NE(r.process->Output().find(row.says), std::string::npos) << r.process->Output();
        }
        std::printf("%-55s %-8s exit %d: %s\n", row.name, r.program.c_str(), r.process->Wait(0),
                    lines.empty() ? "-" : lines.front().substr(0, 160).c_str());
    }
    CheckStore(s);
    if (std::string(row.name).find("placement") != std::string::npos) CheckPlacementMended(s);
}

// Each row is a test of its own, on a display of its own: CTest runs them side by side.
struct RowIndex {
    int index;
};
void PrintTo(const RowIndex& r, std::ostream* os) { *os << kRows[r.index].name; }

std::vector<RowIndex> AllRows() {
    std::vector<RowIndex> rows;
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) rows.push_back({i});
    return rows;
}

// "XDGRUNTIMEDIRMode0777": the row's words run together.
std::string RowName(const ::testing::TestParamInfo<RowIndex>& info) {
    std::string name;
    bool wordStart = true;
    for (const char ch : std::string(kRows[info.param.index].name)) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(ch)) != 0;
        if (alnum) name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        wordStart = !alnum;
    }
    return name;
}

class StartSweep : public ::testing::TestWithParam<RowIndex> {};

TEST_P(StartSweep, EveryRowStartsWithDefaultsOrEndsWithOneLine) {
    char tmpl[] = "/tmp/qvsweep.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    fs::permissions(base, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    faulttest::MakePlain(base / "probe.png", "red"); // ImageMagick is there
    {
        XSession x;
        RunRow(x, base, GetParam().index, kRows[GetParam().index]);
    }
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(base, ec);
}

INSTANTIATE_TEST_SUITE_P(Rows, StartSweep, ::testing::ValuesIn(AllRows()), RowName);

} // namespace
