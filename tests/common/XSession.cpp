#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvtest {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

void SetVar(std::vector<std::string>& env, const std::string& entry) {
    const auto name = entry.substr(0, entry.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    env.push_back(entry);
}

// posix_spawn with stdin from /dev/null and stdout+stderr to log (or /dev/null). Descriptors
// without close-on-exec are inherited (Xvfb's -displayfd pipe).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& log) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = log.empty() ? std::string("/dev/null") : log.string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that stopping it also stops what it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

// Stops a process group politely, then firmly; reaps the leader.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (Clock::now() < deadline) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0) {
            ::kill(-pid, SIGKILL); // children left in the group
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

std::vector<WindowId> ParseIds(const std::string& text) {
    std::vector<WindowId> ids;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) ids.push_back(std::stoul(line));
    }
    return ids;
}

std::string HexId(WindowId id) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", id);
    return hex;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

} // namespace

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (cond()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::filesystem::path ProgramPath(const std::string& name) {
    return std::filesystem::path(QV_BINARY_DIR) / "bin" / name;
}

// ---- XProcess

bool XProcess::Running() { return Wait(0) == -1; }

int XProcess::Wait(int timeoutMs) {
    if (reaped_) return exitCode_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (r < 0) { // not our child any more (already reaped elsewhere)
            reaped_ = true;
            return exitCode_;
        }
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void XProcess::Signal(int sig) const {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

std::string XProcess::Output() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// ---- XSession

XSession::XSession() : XSession(Options{}) {}

XSession::XSession(const Options& options) : width_(options.width), height_(options.height) {
    StartServer(options);
    try {
        if (options.windowManager) StartWindowManager();
    } catch (...) {
        // No destructor runs for an object not made.
        Stop(windowManager_);
        Stop(server_);
        throw;
    }
}

XSession::~XSession() {
    for (auto& p : processes_) {
        if (!p->Running()) continue;
        Stop(p->Pid());
        p->Wait(0);
    }
    Stop(windowManager_);
    Stop(server_);
}

void XSession::StartServer(const Options& options) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // -displayfd picks a free display and writes its number to the pipe once it accepts clients.
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                     "-noreset", "+extension", "XTEST"},
                    CurrentEnvironment(), TestDir() / "xvfb.log");
    ::close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // Generous: a loaded machine starts it slowly, and the pipe says at once when it is up.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    char c;
    while (Clock::now() < deadline) {
        if (::poll(&pfd, 1, 100) <= 0) continue;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        Stop(server_);
        server_ = -1;
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    display_ = ":" + number;
}

void XSession::StartWindowManager() {
    auto env = Environment();
    windowManager_ = Spawn({"openbox", "--sm-disable"}, env, TestDir() / "openbox.log");
    const auto log = [] {
        std::ifstream f(TestDir() / "openbox.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    // openbox announces itself on the root window as soon as it has taken the screen, early in its
    // start-up: it manages no window yet.
    const bool announced = WaitUntil(
        [&] {
            const auto r = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return r.exitCode == 0 && r.out.find("window id") != std::string::npos;
        },
        60000);
    if (!announced) throw std::runtime_error("openbox did not start: " + log());
    if (!WaitUntilWindowsAreManaged()) throw std::runtime_error("openbox manages no window: " + log());
}

// openbox takes the maps of the screen (SubstructureRedirect) and sets _NET_SUPPORTING_WM_CHECK
// early in its start-up, well before its event loop runs. A window mapped in between is not lost by
// the server, but its map request can be read off openbox's connection during a start-up round
// trip and then sit in openbox's queue while openbox sleeps in poll() in its event loop: the window
// stays unmapped and unframed until some other event happens to reach openbox, seconds later or
// never (seen: a window mapped right after the check stayed unmapped in most starts, openbox idle
// in poll(), and was managed at once when the next event reached openbox). The longer the start-up
// (a loaded machine), the likelier a test's first window falls in the gap. So the session maps a
// probe window of its own and waits until openbox has framed it, meanwhile waking openbox with a
// property of the root window (openbox listens to those), so that a request left in its queue is
// handled. Once the probe is framed openbox is in its event loop, where the windows a test maps are
// handled as they come; the probe then goes, frame and all, before the test starts anything.
bool XSession::WaitUntilWindowsAreManaged() {
    const std::string name = "qvtest window manager probe";
    const char* const wake = "_QVTEST_WAKE";
    const pid_t probe = Spawn({"xev", "-name", name, "-geometry", "32x32+0+0", "-event", "structure"}, Environment(), {});
    WindowId id = 0;
    int wakes = 0;
    auto lastWake = Clock::now();
    const bool managed = WaitUntil(
        [&] {
            if (id == 0) {
                const auto ids = ParseIds(Xdotool({"search", "--name", "^" + name + "$"}).out);
                if (ids.empty()) return false;
                id = ids.front();
            }
            if (Framed(id)) return true;
            if (Clock::now() - lastWake >= std::chrono::milliseconds(200)) {
                Run({"xprop", "-root", "-f", wake, "32c", "-set", wake, std::to_string(++wakes)});
                lastWake = Clock::now();
            }
            return false;
        },
        60000);
    Stop(probe);
    // Gone from the window manager's list of windows too (wmctrl reads it).
    const bool gone = id == 0 || WaitUntil([&] { return !ListedWindows().count(id); }, 60000);
    if (wakes > 0) Run({"xprop", "-root", "-remove", wake});
    return managed && gone;
}

bool XSession::Framed(WindowId id) const {
    const std::string hex = HexId(id);
    if (Run({"xwininfo", "-id", hex}).out.find("Map State: IsViewable") == std::string::npos) return false;
    // "Parent window id: 0x… (the root window)" while not reparented into a frame
    const auto tree = Run({"xwininfo", "-children", "-id", hex}).out;
    const auto parent = tree.find("Parent window id:");
    if (parent == std::string::npos) return false;
    const std::string parentLine = tree.substr(parent, tree.find('\n', parent) - parent);
    if (parentLine.find("(the root window)") != std::string::npos) return false;
    const auto props = Run({"xprop", "-id", hex, "WM_STATE", "_NET_FRAME_EXTENTS"}).out;
    return props.find("window state: Normal") != std::string::npos &&
           props.find("_NET_FRAME_EXTENTS(CARDINAL) =") != std::string::npos;
}

std::set<WindowId> XSession::ListedWindows() const {
    // "_NET_CLIENT_LIST(WINDOW): window id # 0x400001, 0x600001"
    std::set<WindowId> ids;
    const auto out = Run({"xprop", "-root", "_NET_CLIENT_LIST"}).out;
    const auto hash = out.find('#');
    if (hash == std::string::npos) return ids;
    std::istringstream in(out.substr(hash + 1));
    for (std::string word; in >> word;) {
        if (!word.empty() && word.back() == ',') word.pop_back();
        if (word.rfind("0x", 0) == 0) ids.insert(std::stoul(word, nullptr, 16));
    }
    return ids;
}

std::vector<std::string> XSession::Environment(const std::vector<std::string>& extra) const {
    auto env = CurrentEnvironment();
    SetVar(env, "DISPLAY=" + display_);
    SetVar(env, "QT_QPA_PLATFORM=xcb");
    for (const auto& e : extra) SetVar(env, e);
    return env;
}

XProcess& XSession::Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    const auto name = std::filesystem::path(argv.at(0)).filename().string();
    const auto log = TestDir() / (name + "-" + std::to_string(processes_.size()) + ".log");
    const pid_t pid = Spawn(argv, Environment(extraEnv), log);
    processes_.push_back(std::make_unique<XProcess>(pid, log));
    return *processes_.back();
}

CommandResult XSession::Run(const std::vector<std::string>& argv) const { return qvtest::Run(argv, Environment()); }

CommandResult XSession::Xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

std::vector<WindowId> XSession::Windows(const std::string& titleRegex) const {
    return ParseIds(Xdotool({"search", "--onlyvisible", "--name", titleRegex}).out);
}

std::vector<WindowId> XSession::WindowsOf(pid_t pid) const {
    return ParseIds(Xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
}

WindowId XSession::WaitForWindow(const std::string& titleRegex, int timeoutMs) const {
    WindowId found = 0;
    WaitUntil(
        [&] {
            const auto ids = Windows(titleRegex);
            if (!ids.empty()) found = ids.front();
            return found != 0;
        },
        timeoutMs);
    return found;
}

WindowId XSession::WaitForMainWindow(const std::string& titleRegex, int timeoutMs) const {
    WindowId found = 0;
    WaitUntil(
        [&] {
            for (const WindowId id : Windows(titleRegex))
                if (Run({"xprop", "-id", std::to_string(id), "WM_TRANSIENT_FOR"}).out.find("window id") == std::string::npos)
                    return (found = id), true;
            return false;
        },
        timeoutMs);
    return found;
}

bool XSession::WaitForNoWindow(const std::string& titleRegex, int timeoutMs) const {
    return WaitUntil([&] { return Windows(titleRegex).empty(); }, timeoutMs);
}

std::string XSession::WindowTitle(WindowId id) const {
    return Trim(Xdotool({"getwindowname", std::to_string(id)}).out);
}

WindowGeometry XSession::Geometry(WindowId id) const {
    // --shell prints X=, Y=, WIDTH=, HEIGHT= lines.
    const auto out = Xdotool({"getwindowgeometry", "--shell", std::to_string(id)}).out;
    WindowGeometry g;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const auto key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g.x = value;
        else if (key == "Y") g.y = value;
        else if (key == "WIDTH") g.width = value;
        else if (key == "HEIGHT") g.height = value;
    }
    return g;
}

WindowGeometry XSession::ClientGeometry(WindowId id) const {
    const auto out = Run({"xwininfo", "-id", std::to_string(id)}).out;
    const auto value = [&](const std::string& label) {
        const auto at = out.find(label);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + label.size());
    };
    return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")};
}

void XSession::Activate(WindowId id) const {
    // Without --sync, which waits for the window itself to be active and gives up only after 15 s
    // when a modal box of its own takes the focus instead; the wait below knows that case.
    Xdotool({"windowactivate", std::to_string(id)});
    WaitUntil(
        [&] {
            const WindowId active = ActiveWindow();
            return active == id || (active != 0 && ModalBoxOf(active, id));
        },
        30000);
}

bool XSession::ModalBoxOf(WindowId box, WindowId id) const {
    // "_NET_WM_STATE(ATOM) = _NET_WM_STATE_MODAL" and "WM_TRANSIENT_FOR(WINDOW): window id # 0x400008"
    const auto windowAfter = [](const std::string& out, const std::string& property) -> WindowId {
        const auto at = out.find(property);
        const auto hash = at == std::string::npos ? at : out.find("# 0x", at);
        return hash == std::string::npos ? 0 : std::stoul(out.substr(hash + 2), nullptr, 16);
    };
    const auto props = Run({"xprop", "-id", std::to_string(box), "_NET_WM_STATE", "WM_TRANSIENT_FOR"}).out;
    if (props.find("_NET_WM_STATE_MODAL") == std::string::npos) return false;
    const WindowId owner = windowAfter(props, "WM_TRANSIENT_FOR(WINDOW)");
    if (owner == 0) return false;
    // A box modal to the whole program is transient for the program's leader window (Qt's).
    return owner == id ||
           owner == windowAfter(Run({"xprop", "-id", std::to_string(id), "WM_CLIENT_LEADER"}).out, "WM_CLIENT_LEADER(WINDOW)");
}

WindowId XSession::ActiveWindow() const {
    const auto ids = ParseIds(Xdotool({"getactivewindow"}).out);
    return ids.empty() ? 0 : ids.front();
}

void XSession::Key(const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"key", "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    Xdotool(args);
}

void XSession::Type(const std::string& text) const { Xdotool({"type", "--delay", "20", text}); }

void XSession::MoveMouse(int x, int y) const {
    // --sync waits for the pointer to move, which never happens when it is already there.
    const auto where = Xdotool({"getmouselocation", "--shell"}).out;
    if (where.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
        where.find("Y=" + std::to_string(y) + "\n") != std::string::npos)
        return;
    Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

void XSession::Click(int x, int y, int button) const {
    MoveMouse(x, y);
    Xdotool({"click", std::to_string(button)});
}

void XSession::Drag(int fromX, int fromY, int toX, int toY) const {
    MoveMouse(fromX, fromY);
    Xdotool({"mousedown", "1"});
    // A few steps, so that the program sees a drag rather than a jump.
    for (int i = 1; i <= 8; ++i) {
        MoveMouse(fromX + (toX - fromX) * i / 8, fromY + (toY - fromY) * i / 8);
    }
    Xdotool({"mouseup", "1"});
}

bool XSession::DragHeldUntil(int fromX, int fromY, int toX, int toY, const std::function<bool()>& done,
                             int timeoutMs) const {
    MoveMouse(fromX, fromY);
    Xdotool({"mousedown", "1"});
    const int stepX = (toX - fromX) / 8, stepY = (toY - fromY) / 8;
    for (int i = 1; i <= 8; ++i) MoveMouse(fromX + (toX - fromX) * i / 8, fromY + (toY - fromY) * i / 8);
    // The manager measures from where the pointer is when the program's request reaches it, which on
    // a busy machine can be after the last step: the pointer goes on in the drag's direction, one step
    // a quarter second, until done. Each condition asks for at least a size, never an exact one.
    int x = toX, y = toY;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto nextStep = Clock::now() + std::chrono::milliseconds(250);
    bool ok = false;
    while (!(ok = done()) && Clock::now() < deadline) {
        if (Clock::now() >= nextStep && x + stepX >= 0 && y + stepY >= 0 && x + stepX < width_ &&
            y + stepY < height_) {
            x += stepX;
            y += stepY;
            MoveMouse(x, y);
            nextStep = Clock::now() + std::chrono::milliseconds(250);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Xdotool({"mouseup", "1"});
    return ok;
}

void XSession::DragAndDrop(int fromX, int fromY, int toX, int toY) const {
    MoveMouse(fromX, fromY);
    Xdotool({"mousedown", "1"});
    for (int i = 1; i <= 12; ++i)
        Xdotool({"mousemove", "--sync", std::to_string(fromX + (toX - fromX) * i / 12), std::to_string(fromY + (toY - fromY) * i / 12),
                 "sleep", "0.05"});
    // One more move over the target, where the drop's answer is known before the release.
    Xdotool({"mousemove", "--sync", std::to_string(toX + 1), std::to_string(toY), "sleep", "0.2"});
    Xdotool({"mouseup", "1"});
}

RgbImage XSession::Screenshot(WindowId window) const {
    const auto file = TestDir() / "screenshot.ppm";
    const auto r = Run({"/usr/bin/import", "-silent", "-window", window ? std::to_string(window) : "root",
                        "-depth", "8", "PPM:" + file.string()});
    if (r.exitCode != 0) throw std::runtime_error("screenshot failed: " + r.err);
    return ParsePnm(ReadFileBytes(file));
}

void XSession::SaveScreenshot(const std::filesystem::path& png, WindowId window) const {
    const auto r = Run({"/usr/bin/import", "-silent", "-window", window ? std::to_string(window) : "root",
                        "PNG:" + png.string()});
    if (r.exitCode != 0) throw std::runtime_error("screenshot failed: " + r.err);
}

RgbImage XSession::SettledScreenshot(WindowId window) const {
    std::vector<std::uint8_t> last;
    RgbImage shot;
    WaitUntil(
        [&] {
            shot = Screenshot(window);
            const bool still = !shot.rgb.empty() && shot.rgb == last;
            last = shot.rgb;
            return still;
        },
        30000);
    return shot;
}

RgbImage XSession::BoxPicture(WindowId box) const {
    MoveMouse(0, 0);
    Activate(box);
    return SettledScreenshot(box);
}

std::array<std::uint8_t, 3> PixelAt(const RgbImage& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.rgb.at(i), image.rgb.at(i + 1), image.rgb.at(i + 2)};
}

} // namespace qvtest
