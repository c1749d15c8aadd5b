// Settings store files that are cut short, filled with garbage or cannot be read: the programs
// start with their defaults, show no error box and answer.
#include "FaultSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace faulttest;

namespace {

TEST(SettingsFaults, ViewerStartsWithDefaultsOverABrokenStore) {
    const fs::path picture = PictureDir() / "small.png";
    MakePlain(picture, "green");
    for (const auto& c : kStoreBreaks) {
        SCOPED_TRACE(c.how);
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
            EXPECT_NE(session.WaitForWindow(title, 60000), 0u) << keys;
            session.Key({"Escape"});
            EXPECT_TRUE(session.WaitForNoWindow(title, 60000));
        }
        EXPECT_EQ(ViewerBoxes(session).size(), 1u) << "an error box besides the frame";
        ASSERT_TRUE(viewer.process->Running()) << viewer.process->Output();
        // Closing stores what it can and says no more than a warning about the rest.
        session.Activate(viewer.frame);
        session.Key({"alt+F4"});
        const int exit = viewer.process->Wait(30000);
        EXPECT_NE(exit, -1) << "a box held the close up";
        EXPECT_LT(exit, 128) << viewer.process->Output();
    }
}

} // namespace
