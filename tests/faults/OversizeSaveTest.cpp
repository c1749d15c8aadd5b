// A picture wider than a GIF can describe, saved as GIF over a good file in the real viewer:
// the save is refused with an error box, and the file already there stays as it was.
#include "FaultSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace faulttest;

namespace {

TEST(SaveFaults, PictureTooWideForGifIsRefusedAndTheOldFileStays) {
    SkipAssociationOffer();
    qvtest::XSession session;
    const fs::path wide = PictureDir() / "wide.bmp", target = PictureDir() / "pano.gif";
    {
        TPixelGraphic g;
        g.SetFormat(70000, 3, pf8Bit);
        g.SetPaletteEntries({RGB(10, 20, 30), RGB(200, 100, 0)});
        g.SaveToFile(wide);
    }
    MakePlain(target, "red");
    const auto old = qvtest::ReadFileBytes(target);

    Viewer viewer = StartViewer(session, {qvtest::ProgramPath("qvview").string(), wide.string()});
    ASSERT_NE(viewer.frame, 0u);
    SaveAs(session, viewer, target);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 2 || !viewer.process->Running(); },
                                  60000))
        << "no error box";
    ASSERT_TRUE(viewer.process->Running()) << viewer.process->Output();
    EXPECT_EQ(qvtest::ReadFileBytes(target), old);
    EXPECT_TRUE(SaveTemporaries(target).empty());
    session.Key({"Return"});
    EXPECT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 1; }, 60000));
}

} // namespace
