// Hostile files (the fuzzers' regression inputs and the corrupt files of the public suites)
// opened by the real viewer: an error box where the image library refuses the file, never a
// crash, and the program answers afterwards.
#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace faulttest;

namespace {

// Waits for the viewer's frame, answering the boxes that come up over it with Enter (libpng's
// warnings, then the error) until the frame stands alone; returns the frame (0 when it never
// came) and counts the boxes.
qvtest::WindowId FrameAfterBoxes(qvtest::XSession& session, pid_t viewer, bool boxExpected, int& boxes) {
    qvtest::WindowId frame = 0;
    qvtest::WaitUntil(
        [&] {
            bool alone = true;
            for (qvtest::WindowId w : session.WindowsOf(viewer)) {
                if (session.WindowTitle(w) == "QvViewer" && session.Geometry(w).width > 400) {
                    frame = w;
                    continue;
                }
                alone = false;
                session.Activate(w);
                session.Key({"Return"});
                ++boxes;
            }
            return frame != 0 && alone && (boxes > 0 || !boxExpected);
        },
        60000);
    return frame;
}

// The viewer answers when Ctrl+O brings its Open dialog up. A box may still come after the frame
// stood alone (libpng's warning, then the error, seconds apart on a loaded machine): it is
// answered too and Ctrl+O asked again. A busy viewer is waited for, not pressed again.
bool AnswersCtrlO(qvtest::XSession& session, pid_t viewer, qvtest::WindowId frame, int& boxes) {
    bool ask = true;
    return qvtest::WaitUntil(
        [&] {
            for (qvtest::WindowId w : session.WindowsOf(viewer)) {
                if (w == frame) continue;
                if (session.WindowTitle(w).rfind("Open", 0) == 0) return true;
                session.Activate(w);
                session.Key({"Return"});
                ++boxes;
                ask = true;
            }
            if (ask) {
                session.Activate(frame);
                session.Key({"ctrl+o"});
                ask = false;
            }
            return false;
        },
        90000);
}

TEST(HostileInput, ViewerReportsEachRefusedFileAndAnswers) {
    const auto files = HostileFiles(SweepAll());
    ASSERT_GE(files.size(), 9u);
    SkipAssociationOffer();
    qvtest::XSession session;
    int refusals = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const bool refused = LibraryRefuses(file);
        refusals += refused;
        qvtest::XProcess& viewer = session.Start({qvtest::ProgramPath("qvview").string(), file.string()});
        int boxes = 0;
        const qvtest::WindowId frame = FrameAfterBoxes(session, viewer.Pid(), refused, boxes);
        if (frame == 0) session.SaveScreenshot(qvtest::TestDir() / "no-frame.png");
        ASSERT_NE(frame, 0u) << viewer.Output();
        EXPECT_TRUE(AnswersCtrlO(session, viewer.Pid(), frame, boxes)) << "the viewer does not answer";
        EXPECT_TRUE(!refused || boxes > 0) << "no error box";
        session.Key({"Escape"});
        EXPECT_TRUE(session.WaitForNoWindow("^Open", 60000));
        ASSERT_TRUE(viewer.Running()) << viewer.Output();
        const std::string output = viewer.Output();
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
        viewer.Signal(SIGKILL);
        viewer.Wait();
    }
    std::printf("hostile inputs: %zu files opened, %d refused with an error box\n", files.size(), refusals);
}

} // namespace
