// A user for whom no folder can be kept private: without XDG_RUNTIME_DIR (su, sudo -u, ssh, cron),
// with /tmp/qvviewer-UID made first by another user, and with ~/.config and ~/.local/state open to
// a group another user belongs to. Both programs still start, say why, and end cleanly.
#include "FaultSupport.h"

#include "../common/Confinement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 1001, kOther = 1002;

void OwnedFolder(const fs::path& path, uid_t owner, fs::perms mode) {
    fs::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    fs::permissions(path, mode);
}

struct Program {
    const char* name;
    const char* frameTitle; // matches the main window (and its boxes)
    std::size_t boxes;      // shown over it at the start
    const char* exitKey;    // File > Exit's mnemonic
};

TEST(NoPrivateFolder, BothProgramsStartSayWhyAndExitCleanly) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "scene", home = scene / "home";
    OwnedFolder(home, kUser, static_cast<fs::perms>(0750));
    OwnedFolder(home / ".local", kUser, static_cast<fs::perms>(0755));
    for (const fs::path& open : {home / ".config", home / ".local" / "state"})
        OwnedFolder(open, kUser, static_cast<fs::perms>(0775));
    qvtest::LetUsersThrough(scene);
    qvtest::Confinement confined;
    confined.uid = kUser;
    confined.gid = kUser;
    // The user's group has the other user as a member too.
    confined.binds = qvtest::UserDatabase(scene / "db", {"user:x:1001:1001::" + home.string() + ":/bin/sh", "other:x:1002:1002::/:/bin/sh"},
                                          {"user:x:1001:other", "other:x:1002:"});
    confined.privateTmp = true;
    const std::string squatted = "/tmp/qvviewer-" + std::to_string(kUser);
    confined.folders = {{squatted, kOther, kOther, 0700}};
    confined.unset = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

    for (const Program& program : {Program {"qvview", "^QvViewer$", 2, "x"}, Program {"qvbrowse", "^QvBrowser", 1, "e"}}) {
        SCOPED_TRACE(program.name);
        qvtest::XSession session;
        qvtest::XProcess& process =
            session.Start(qvtest::ConfinedCommand(confined, {qvtest::ProgramPath(program.name).string()}), {"HOME=" + home.string()});
        const qvtest::WindowId frame = session.WaitForMainWindow(program.frameTitle);
        ASSERT_NE(frame, 0u) << process.Output();
        // The boxes over the frame, each closed with its default: that settings are not kept, and
        // (the viewer's) the offer of file associations on what is its first run each time. A
        // modal box opened over another takes the keys: the one with the focus is closed first.
        std::set<qvtest::WindowId> boxes;
        const bool closed = qvtest::WaitUntil(
            [&] {
                const auto windows = session.WindowsOf(process.Pid());
                for (const qvtest::WindowId w : windows)
                    if (w != frame && boxes.insert(w).second)
                        session.SaveScreenshot(qvtest::TestDir() / (std::string(program.name) + "-box" + std::to_string(boxes.size()) + ".png"));
                if (windows.size() == 1) return boxes.size() >= program.boxes;
                const qvtest::WindowId active = session.ActiveWindow();
                if (active != frame && std::find(windows.begin(), windows.end(), active) != windows.end()) session.Key({"Escape"});
                return false;
            },
            60000);
        ASSERT_TRUE(closed) << boxes.size() << " boxes came: " << process.Output();
        EXPECT_EQ(boxes.size(), program.boxes);
        EXPECT_TRUE(process.Running()) << process.Output();
        const std::string said = process.Output();
        EXPECT_NE(said.find(squatted + " belongs to another user"), std::string::npos) << said;
        EXPECT_NE(said.find("its group has members other than you"), std::string::npos) << said;
        EXPECT_NE(said.find("Settings cannot be kept"), std::string::npos) << said;
        session.Activate(frame);
        session.Key({"alt+f", program.exitKey});
        EXPECT_EQ(process.Wait(30000), 0) << process.Output();
        EXPECT_EQ(process.Output().find("Sanitizer"), std::string::npos) << process.Output();
    }
}

} // namespace
