// Settings store files that are cut short, filled with garbage or cannot be read: the programs
// start with their defaults, show no error box and answer.
#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace faulttest;

namespace {

fs::path StoreFolder() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "qvviewer" / "registry"; }

const char* const kRootFiles[] = {"HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg"};

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> Garbage() {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 3)));
    return bytes;
}

void BreakStore(const std::string& how) {
    fs::create_directories(StoreFolder().parent_path());
    if (how == "folder is a file") {
        qvtest::WriteFileBytes(StoreFolder(), Text("not a folder"));
        return;
    }
    fs::create_directories(StoreFolder());
    for (const char* name : kRootFiles) {
        const fs::path file = StoreFolder() / name;
        if (how == "unreadable") {
            // Root reads through any mode bits: a folder in the file's place cannot be read by anyone.
            fs::create_directories(file / "x");
        } else if (how == "truncated") {
            qvtest::WriteFileBytes(file, Text("; QvViewer settings\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer]\n"
                                              "\"Toolbar\"=dword:0000\n\"LastDir\"=\"/tm"));
        } else {
            qvtest::WriteFileBytes(file, Garbage());
        }
    }
}

TEST(SettingsFaults, ViewerStartsWithDefaultsOverABrokenStore) {
    const fs::path picture = PictureDir() / "small.png";
    MakePlain(picture, "green");
    const struct {
        const char* how;
        bool writable; // the first write replaces the broken file
    } cases[] = {{"truncated", true}, {"garbage", true}, {"unreadable", false}, {"folder is a file", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::error_code ec;
        fs::remove_all(StoreFolder().parent_path(), ec);
        BreakStore(c.how);
        qvtest::XSession session;
        Viewer viewer = StartViewer(session, {qvtest::ProgramPath("qvview").string(), picture.string()});
        ASSERT_NE(viewer.frame, 0u);
        EXPECT_GT(session.Geometry(viewer.frame).width, 400) << "an error box came up in place of the frame";
        // Without its settings the viewer is on its first run and offers file associations: declined.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 2; }, 30000))
            << "no association offer";
        for (const qvtest::WindowId box : ViewerBoxes(session))
            if (box != viewer.frame) session.Activate(box);
        session.Key({"Escape"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 1; }, 30000))
            << "the association offer stays";
        // It answers: the Open dialog comes up and goes, and Save As too where the store takes the
        // folder it remembers; no error box comes besides the frame.
        std::vector<std::pair<std::string, std::string>> commands{{"ctrl+o", "^Open"}};
        if (c.writable) commands.emplace_back("ctrl+s", "^Save As");
        for (const auto& [keys, title] : commands) {
            session.Activate(viewer.frame);
            session.Key({keys});
            EXPECT_NE(session.WaitForWindow(title, 30000), 0u) << keys;
            session.Key({"Escape"});
            EXPECT_TRUE(session.WaitForNoWindow(title, 30000));
        }
        EXPECT_EQ(ViewerBoxes(session).size(), 1u) << "an error box besides the frame";
        EXPECT_TRUE(viewer.process->Running()) << viewer.process->Output();
    }
}

} // namespace
