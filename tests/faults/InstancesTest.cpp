// One instance per program, with the real programs under one X display: two viewers and two
// browsers started at the same moment leave one of each, six second starts that get no answer
// leave their pictures in the store, and every picture handed over is shown exactly once; a killed
// first instance leaves nothing that stops the next start; another local user can neither reach
// the activation sockets nor make a running program open a file.
#include "FaultSupport.h"

#include "platform/LockedFile.h"
#include "platform/qt/Registry.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qvtest::RgbImage;
using qvtest::WindowId;
using qvtest::XProcess;
using qvtest::XSession;

namespace {

constexpr int kStartMs = 90000;

using Colour = std::function<bool(const std::array<std::uint8_t, 3>&)>;
const Colour kLime = [](const auto& p) { return p[0] < 30 && p[1] > 225 && p[2] < 30; };
// The pictures, named after their one colour (ImageMagick's names), and how to tell them on screen.
const std::vector<std::pair<std::string, Colour>> kPictures = {
    {"red", [](const auto& p) { return p[0] > 225 && p[1] < 30 && p[2] < 30; }},
    {"lime", kLime},
    {"blue", [](const auto& p) { return p[0] < 30 && p[1] < 30 && p[2] > 225; }},
    {"yellow", [](const auto& p) { return p[0] > 225 && p[1] > 225 && p[2] < 30; }},
    {"cyan", [](const auto& p) { return p[0] < 30 && p[1] > 225 && p[2] > 225; }},
    {"magenta", [](const auto& p) { return p[0] > 225 && p[1] < 30 && p[2] > 225; }},
};

// Sizes (in 4-pixel cells) of the separate areas of one colour: one per child window showing a
// picture of that colour, once the children do not overlap.
std::vector<int> Areas(const RgbImage& shot, const Colour& colour) {
    constexpr int kCell = 4;
    const int w = shot.width / kCell, h = shot.height / kCell;
    std::vector<char> in(std::size_t(w) * h), seen(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) in[std::size_t(y) * w + x] = colour(qvtest::PixelAt(shot, x * kCell, y * kCell));
    std::vector<int> areas;
    for (std::size_t start = 0; start < in.size(); ++start) {
        if (!in[start] || seen[start]) continue;
        int area = 0;
        std::vector<std::size_t> todo {start};
        seen[start] = 1;
        while (!todo.empty()) {
            const std::size_t i = todo.back();
            todo.pop_back();
            ++area;
            const int x = int(i % w), y = int(i / w);
            for (const auto& [dx, dy] : {std::pair {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (x + dx < 0 || x + dx >= w || y + dy < 0 || y + dy >= h) continue;
                const std::size_t j = std::size_t(y + dy) * w + (x + dx);
                if (in[j] && !seen[j]) {
                    seen[j] = 1;
                    todo.push_back(j);
                }
            }
        }
        if (area >= 20) areas.push_back(area);
    }
    return areas;
}

constexpr char kNobody[] = "65534";

// Sends text over a program's activation socket as uid (empty: as ourselves), the way a second
// instance does; exit code 0 when the program answered, 3 when it hung up without an answer, 1
// (with Python's error) when the connection was refused.
qvtest::CommandResult HandOverAs(const std::string& uid, const fs::path& socket, const std::string& text) {
    std::vector<std::string> argv;
    if (!uid.empty()) argv = {"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups"};
    argv.insert(argv.end(), {"/usr/bin/python3", "-c",
                             "import socket, struct, sys\n"
                             "s = socket.socket(socket.AF_UNIX)\n"
                             "s.settimeout(60)\n"
                             "s.connect(sys.argv[1])\n"
                             "text = sys.argv[2].encode()\n"
                             "try:\n"
                             "    s.sendall(struct.pack('>I', len(text)) + text)\n"
                             "    answer = s.recv(1)\n"
                             "except (BrokenPipeError, ConnectionResetError):\n"
                             "    answer = b''\n"
                             "sys.exit(0 if answer == b'\\x01' else 3)\n",
                             socket.string(), text});
    return qvtest::Run(argv);
}

std::string ToOpen() {
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    return reg.OpenKeyReadOnly("SOFTWARE\\QvViewer\\") ? reg.ReadString("ToOpen").toStdString() : std::string();
}

class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        faulttest::SkipAssociationOffer();
        // The browser starts in an empty folder, so that no preview shows a picture's colour.
        const fs::path empty = qvtest::TestDir() / "empty";
        fs::create_directories(empty);
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QvViewer\\QvBrowser", true));
        reg.WriteString("LastDir", QString::fromStdString(empty.string()));
        for (const auto& [name, colour] : kPictures) {
            // Larger than any child window, so that a child shows nothing but the colour.
            pictures[name] = faulttest::PictureDir() / (name + ".png");
            const auto r =
                qvtest::Run({"/usr/bin/convert", "-size", "1600x1200", "xc:" + name, pictures[name].string()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
    }

    void TearDown() override {
        x.reset();
    }

    XProcess& Viewer(const std::string& picture) {
        return x->Start({qvtest::ProgramPath("qvview").string(), pictures.at(picture).string()});
    }
    XProcess& Browser() { return x->Start({qvtest::ProgramPath("qvbrowse").string()}); }

    // Waits until one of the processes is left running and the others have ended; the survivor.
    static XProcess* Survivor(const std::vector<XProcess*>& started) {
        const auto running = [&] {
            return std::count_if(started.begin(), started.end(), [](XProcess* p) { return p->Running(); });
        };
        qvtest::WaitUntil([&] { return running() <= 1; }, kStartMs);
        EXPECT_EQ(running(), 1);
        XProcess* survivor = nullptr;
        for (XProcess* p : started) {
            if (p->Running()) survivor = p;
            else EXPECT_EQ(p->Wait(0), 0) << p->Output();
        }
        return survivor;
    }

    // The one visible window whose title matches; 0 (and a failure) when none came or there are more.
    WindowId OnlyWindow(const std::string& titleRegex, pid_t owner) const {
        const WindowId found = x->WaitForWindow(titleRegex, kStartMs);
        const auto all = x->Windows(titleRegex);
        EXPECT_EQ(all.size(), 1u) << titleRegex;
        const auto own = x->WindowsOf(owner);
        EXPECT_NE(std::find(own.begin(), own.end(), found), own.end()) << titleRegex << " belongs to another process";
        return found;
    }

    // Child windows showing each picture in the viewer's frame: the children are tiled, then the
    // separate areas of each picture's colour are counted. No picture comes later: every hand-over
    // has been answered or left in "ToOpen", which the viewer has emptied by then.
    std::map<std::string, int> ShownPictures(WindowId frame, const std::vector<std::string>& expected) {
        EXPECT_TRUE(qvtest::WaitUntil([] { return ToOpen().empty(); }, kStartMs)) << ToOpen();
        std::map<std::string, int> shown;
        const auto count = [&] {
            x->Activate(frame);
            const RgbImage shot = x->Screenshot(frame);
            shown.clear();
            std::vector<int> all;
            for (const auto& [name, colour] : kPictures) {
                const auto areas = Areas(shot, colour);
                if (!areas.empty()) shown[name] = int(areas.size());
                all.insert(all.end(), areas.begin(), areas.end());
            }
            return all;
        };
        // Tiled, no child hides another, so no area is much smaller than the largest (a cascade
        // leaves a strip of each child below the top one). Tiled again at every look: a child
        // that opens after a tiling lies over the others.
        const bool tiled = qvtest::WaitUntil(
            [&] {
                x->Activate(frame);
                x->Key({"alt+w", "t"});
                const auto all = count();
                return std::all_of(expected.begin(), expected.end(), [&](const auto& n) { return shown.count(n); }) &&
                       !all.empty() &&
                       *std::min_element(all.begin(), all.end()) * 10 > *std::max_element(all.begin(), all.end()) * 4;
            },
            kStartMs);
        if (!tiled) x->SaveScreenshot(qvtest::TestDir() / "not-tiled.png");
        EXPECT_TRUE(tiled);
        return shown;
    }

    // Two viewers, each with its own picture, and two browsers, forked back to back: one of each
    // program is left, with one frame, and the first viewer shows both pictures once.
    void RaceRound(int round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (!x) x = std::make_unique<XSession>();
        XProcess& viewerA = Viewer("red");
        XProcess& browserA = Browser();
        XProcess& viewerB = Viewer("lime");
        XProcess& browserB = Browser();
        XProcess* viewer = Survivor({&viewerA, &viewerB});
        XProcess* browser = Survivor({&browserA, &browserB});
        ASSERT_TRUE(viewer && browser);
        // A socket file left by a killed instance must not keep the next first from listening.
        for (XProcess* first : {viewer, browser})
            EXPECT_EQ(first->Output().find("cannot listen"), std::string::npos) << first->Output();
        const WindowId frame = OnlyWindow("^QvViewer", viewer->Pid());
        OnlyWindow("^QvBrowser", browser->Pid());
        ASSERT_NE(frame, 0u);
        const std::map<std::string, int> once {{"red", 1}, {"lime", 1}};
        EXPECT_EQ(ShownPictures(frame, {"red", "lime"}), once);
        // Killed outright, the first instances leave their lock and socket files behind: the
        // next round's starts must not take them for running programs.
        viewer->Signal(SIGKILL);
        browser->Signal(SIGKILL);
        viewer->Wait();
        browser->Wait();
        for (const char* left : {"qvview.lock", "qvview.socket", "qvbrowse.lock", "qvbrowse.socket"})
            EXPECT_TRUE(fs::exists(runtime.Path() / left)) << left;
    }

    qvtest::ShortRuntimeDir runtime;
    std::unique_ptr<XSession> x;
    std::map<std::string, fs::path> pictures;
};

TEST_F(Instances, TwoOfEachStartedAtOnceLeaveOneEachWithEveryPictureShownOnce) {
    // The bench script runs many more rounds.
    const char* rounds = std::getenv("QV_INSTANCE_ROUNDS");
    const int n = rounds ? std::max(1, std::atoi(rounds)) : 3;
    int round = 1;
    for (; round <= n && !HasFailure(); ++round) RaceRound(round);
    std::printf("instance rounds: %d of %d with one instance per program and each picture shown once\n",
                HasFailure() ? round - 2 : n, n);
}

TEST_F(Instances, AnotherUserCanNeitherReachTheSocketsNorHaveAFileOpened) {
    if (::getuid() != 0) GTEST_SKIP() << "a second user needs root to switch to";
    x = std::make_unique<XSession>();
    XProcess& viewer = Viewer("red");
    const WindowId frame = OnlyWindow("^QvViewer", viewer.Pid());
    XProcess& browser = Browser();
    const WindowId main = OnlyWindow("^QvBrowser", browser.Pid());
    ASSERT_TRUE(frame && main);
    // Let the other user through every folder down to the sockets, so that only the sockets' own
    // permissions stand in the way.
    for (fs::path dir = runtime.Path(); dir != dir.root_path(); dir = dir.parent_path())
        fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    const fs::path viewerSocket = runtime.Path() / "qvview.socket";
    const fs::path browserSocket = runtime.Path() / "qvbrowse.socket";
    const std::string blue = pictures.at("blue").string();

    for (const fs::path& socket : {viewerSocket, browserSocket}) {
        SCOPED_TRACE(socket.string());
        struct stat st {};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u) << "group or others may use the socket";
        const auto refused = HandOverAs(kNobody, socket, blue);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("PermissionError"), std::string::npos) << refused.err;
        // Even through a socket opened to everyone, the program drops what another user sends.
        fs::permissions(socket, fs::perms::all);
        const auto dropped = HandOverAs(kNobody, socket, blue);
        EXPECT_EQ(dropped.exitCode, 3) << dropped.err;
    }

    // The owner's hand-over opens its picture; the other user's never came through.
    EXPECT_EQ(HandOverAs("", viewerSocket, pictures.at("lime").string()).exitCode, 0);
    const std::map<std::string, int> owners {{"red", 1}, {"lime", 1}};
    EXPECT_EQ(ShownPictures(frame, {"red", "lime"}), owners);

    // The browser's socket only activates: the other user's knock left it minimised, the owner's
    // brings it back.
    const auto hidden = [&] {
        return x->Run({"xprop", "-id", std::to_string(main), "_NET_WM_STATE"}).out.find("_NET_WM_STATE_HIDDEN") !=
               std::string::npos;
    };
    x->Xdotool({"windowminimize", "--sync", std::to_string(main)});
    ASSERT_TRUE(qvtest::WaitUntil(hidden, 30000));
    const auto knock = HandOverAs(kNobody, browserSocket, "");
    EXPECT_EQ(knock.exitCode, 3) << knock.err;
    EXPECT_TRUE(hidden());
    EXPECT_EQ(HandOverAs("", browserSocket, "").exitCode, 0);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !hidden(); }, 30000));
}

// A first instance that cannot answer (stopped, as one that is busy or hangs) while six second
// starts come at once, each with its own picture: each leaves its picture in the store, and once
// the first runs again every picture is shown, exactly once.
TEST_F(Instances, SixStartsAtOnceWithoutAnAnswerEachShowTheirPictureOnce) {
    x = std::make_unique<XSession>();
    XProcess& first = x->Start({qvtest::ProgramPath("qvview").string()});
    const WindowId frame = OnlyWindow("^QvViewer", first.Pid());
    ASSERT_NE(frame, 0u);
    first.Signal(SIGSTOP);
    std::vector<XProcess*> seconds;
    std::vector<std::string> names;
    std::map<std::string, int> once;
    for (const auto& [name, colour] : kPictures) {
        seconds.push_back(&Viewer(name));
        names.push_back(name);
        once[name] = 1;
    }
    for (XProcess* second : seconds) EXPECT_EQ(second->Wait(kStartMs), 0) << second->Output();
    first.Signal(SIGCONT);
    EXPECT_EQ(ShownPictures(frame, names), once);
}

// A second start that gets no answer and cannot leave its picture in the settings store either
// must not end as if it had been handed over: it says why, in an error box and on stderr, and fails.
TEST_F(Instances, ASecondStartThatCannotLeaveItsPictureSaysWhyAndFails) {
    x = std::make_unique<XSession>();
    XProcess& first = Viewer("red");
    ASSERT_NE(OnlyWindow("^QvViewer", first.Pid()), 0u);
    first.Signal(SIGSTOP);
    const struct Resume {
        XProcess& first;
        ~Resume() { first.Signal(SIGCONT); }
    } resume {first};
    const fs::path store = faulttest::StoreFolder() / "HKEY_LOCAL_MACHINE.reg";
    const struct {
        const char* name;
        std::function<std::unique_ptr<qvtest::SmallDisk>()> breakStore;
        const char* says;
    } rows[] = {
        {"the disk is full",
         [] {
             auto disk = std::make_unique<qvtest::SmallDisk>(faulttest::StoreFolder(), "64k");
             std::ofstream filler(faulttest::StoreFolder() / "filler");
             const std::string block(4096, 'x');
             while (filler.write(block.data(), std::ssize(block)).flush()) {}
             return disk;
         },
         "cannot be written"},
        {"the store is at its size limit",
         [&] {
             // One byte short of the limit: no hand-over fits.
             std::ofstream out(store, std::ios::app);
             const std::string head = "\n[HKEY_LOCAL_MACHINE\\Padding]\n\"Padding\"=\"", tail = "\"\n";
             const auto size = fs::file_size(store) + head.size() + tail.size();
             out << head << std::string(platform::kMaxSharedFileSize - 1 - size, 'x') << tail;
             return nullptr;
         },
         "is full"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto disk = row.breakStore();
        if (disk && !disk->Mounted()) {
            ADD_FAILURE() << "cannot mount a small file system (the tests run as root)";
            continue;
        }
        XProcess& second = Viewer("lime");
        std::vector<WindowId> box;
        qvtest::WaitUntil([&] { return !(box = x->WindowsOf(second.Pid())).empty() || !second.Running(); }, kStartMs);
        ASSERT_EQ(box.size(), 1u) << "no error box; exit " << second.Wait(0) << ": " << second.Output();
        // The box holds the start until it is answered; stderr says the same.
        EXPECT_TRUE(second.Running());
        x->Activate(box.front());
        x->Key({"Return"});
        EXPECT_EQ(second.Wait(kStartMs), 1) << second.Output();
        const std::string said = second.Output();
        for (const std::string& part : {pictures.at("lime").string(), std::string("settings store"), std::string(row.says)})
            EXPECT_NE(said.find(part), std::string::npos) << part << " not in: " << said;
        // A sanitizer's report would fail the start as well.
        for (const char* report : {"Sanitizer", "runtime error"})
            EXPECT_EQ(said.find(report), std::string::npos) << said;
    }
}

// Acting on a hand-over can take long: a picture that cannot be read holds its error box open
// until the user answers. The second start must not give up meanwhile and hand the name over a
// second time through "ToOpen".
TEST_F(Instances, APictureThatCannotBeReadIsReportedOnce) {
    x = std::make_unique<XSession>();
    XProcess& viewer = Viewer("red");
    const WindowId frame = OnlyWindow("^QvViewer", viewer.Pid());
    ASSERT_NE(frame, 0u);
    const fs::path broken = faulttest::PictureDir() / "broken.png";
    std::ofstream(broken) << "not a picture";
    XProcess& second = x->Start({qvtest::ProgramPath("qvview").string(), broken.string()});
    EXPECT_EQ(second.Wait(kStartMs), 0) << second.Output();
    const auto boxes = [&] { return faulttest::ViewerBoxes(*x).size() - 1; };
    EXPECT_TRUE(qvtest::WaitUntil([&] { return boxes() >= 1; }, kStartMs));
    // A name left in "ToOpen" has been taken once it is empty, and the box it brings is up before
    // a later hand-over's picture shows.
    EXPECT_TRUE(qvtest::WaitUntil([] { return ToOpen().empty(); }, kStartMs)) << ToOpen();
    EXPECT_EQ(HandOverAs("", runtime.Path() / "qvview.socket", pictures.at("lime").string()).exitCode, 0);
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !Areas(x->Screenshot(frame), kLime).empty(); }, kStartMs));
    EXPECT_EQ(boxes(), 1u);
}

} // namespace
