#pragma once
// A private X display for end-to-end tests: Xvfb with openbox as window manager, the real
// programs started in it, windows waited for (never blind sleeps), xdotool, screenshots.
#include "TestSupport.h"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

// Polls cond every 20 ms until it holds (true) or timeoutMs passes (false). The limit only bounds a
// wait that fails: a loaded machine running a sanitizer build takes many times as long as an idle
// one, so waits on windows and programs give it a minute, and smaller steps within a program half that.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs);

// A built program of this tree: QV_BINARY_DIR/bin/NAME.
std::filesystem::path ProgramPath(const std::string& name);

using WindowId = unsigned long;

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// A program started in a session. Its stdout and stderr go to one log file in the test folder.
class XProcess {
public:
    XProcess() = default;
    XProcess(pid_t pid, std::filesystem::path log) : pid_(pid), log_(std::move(log)) {}

    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits for the exit; the exit code, 128 + signal when killed, -1 when still running at the timeout.
    int Wait(int timeoutMs = 60000);
    void Signal(int sig) const;
    // What the program printed so far.
    std::string Output() const;
    const std::filesystem::path& LogFile() const { return log_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
    int exitCode_ = -1;
    bool reaped_ = false;
};

class XSession {
public:
    struct Options {
        int width = 1280;
        int height = 1024;
        bool windowManager = true; // openbox
    };
    XSession();
    explicit XSession(const Options& options);
    // Stops every program it started (SIGTERM, then SIGKILL), the window manager and the server.
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // ":N"
    const std::string& Display() const { return display_; }
    // The current (hermetic) environment with DISPLAY set and QT_QPA_PLATFORM=xcb, plus extra "NAME=value" entries.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;

    // Starts argv in the session (no shell). The session stops it at its end unless it exits first.
    XProcess& Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    // Runs a command in the session and waits for it (xdotool, xprop, import…).
    CommandResult Run(const std::vector<std::string>& argv) const;
    CommandResult Xdotool(const std::vector<std::string>& args) const;

    // Visible windows whose title matches the extended regex (xdotool's --name matching).
    std::vector<WindowId> Windows(const std::string& titleRegex) const;
    // Visible windows of a process.
    std::vector<WindowId> WindowsOf(pid_t pid) const;
    // The first visible window whose title matches, waiting up to timeoutMs; 0 when none came.
    WindowId WaitForWindow(const std::string& titleRegex, int timeoutMs = 60000) const;
    // The same for a program's main window: a box of the program carries its caption too, but is
    // transient for a window of its program.
    WindowId WaitForMainWindow(const std::string& titleRegex, int timeoutMs = 60000) const;
    // True once no visible window matches.
    bool WaitForNoWindow(const std::string& titleRegex, int timeoutMs = 60000) const;
    // True once the window manager has framed the window: reparented into its frame, viewable,
    // WM_STATE Normal and _NET_FRAME_EXTENTS set.
    bool Framed(WindowId id) const;
    // The windows the window manager manages (_NET_CLIENT_LIST).
    std::set<WindowId> ListedWindows() const;
    std::string WindowTitle(WindowId id) const;
    WindowGeometry Geometry(WindowId id) const;
    // The client area's corner on the screen and its size (xdotool's position of a framed window
    // is off by the frame).
    WindowGeometry ClientGeometry(WindowId id) const;
    // Raises and focuses the window and waits until it has the focus, or a modal box of its own
    // has (the window manager gives the focus to the box while it is up).
    void Activate(WindowId id) const;
    WindowId ActiveWindow() const;
    // xdotool key sequence ("ctrl+o", "Return") sent to the focused window.
    void Key(const std::vector<std::string>& keys) const;
    void Type(const std::string& text) const;
    // Mouse: move to screen coordinates, click button (1 left, 3 right), drag with button 1.
    void MoveMouse(int x, int y) const;
    void Click(int x, int y, int button = 1) const;
    void Drag(int fromX, int fromY, int toX, int toY) const;
    // A drag and drop with button 1, paced so that the program's drag loop runs before the release.
    void DragAndDrop(int fromX, int fromY, int toX, int toY) const;
    // A drag that the window manager carries out (a resize by an edge): the button is held, and the
    // pointer goes on in the drag's direction, until done() or the timeout, since the manager takes
    // the pointer only once the program has asked it to, which can be after the last move.
    bool DragHeldUntil(int fromX, int fromY, int toX, int toY, const std::function<bool()>& done,
                       int timeoutMs = 30000) const;

    // The whole screen (window 0) or one window, as the X server shows it.
    RgbImage Screenshot(WindowId window = 0) const;
    // The same, written as PNG (for looking at and for keeping beside a failed test).
    void SaveScreenshot(const std::filesystem::path& png, WindowId window = 0) const;
    // A window's picture once two in a row are alike (drawn and settled; up to 30 s).
    RgbImage SettledScreenshot(WindowId window) const;
    // A box's picture once it has the focus and is drawn, the pointer away from its buttons.
    RgbImage BoxPicture(WindowId box) const;

private:
    void StartServer(const Options& options);
    // openbox started, and waited for until it frames windows (a probe window of the session's own).
    void StartWindowManager();
    bool WaitUntilWindowsAreManaged();
    // Whether box is a modal box of window id's own: transient for it, or for its program's leader
    // window (a box modal to the whole program).
    bool ModalBoxOf(WindowId box, WindowId id) const;

    std::string display_;
    int width_ = 0, height_ = 0;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::vector<std::unique_ptr<XProcess>> processes_;
};

// Pixel of a screenshot at (x, y): {r, g, b}.
std::array<std::uint8_t, 3> PixelAt(const RgbImage& image, int x, int y);

} // namespace qvtest
