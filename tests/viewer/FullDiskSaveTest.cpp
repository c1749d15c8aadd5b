// A save that the disk refuses half-way: the error box names the failure, the old file stays as
// it was, and the child keeps its changes marked as unsaved.
#include "ViewerTestSupport.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace viewertest;

namespace {

TEST(FullDiskSave, ErrorShownOldFileKeptChildStillModified) {
    // The codec's own words when the failure reaches it, the stream's when its buffer meets the
    // limit; either with the system's reason.
    const std::set<std::string> writeErrors{"PNG: Write Error: File too large.", "Stream write error: File too large."};
    for (const char* name : {"p.png", "p.bmp", "p.jpg", "p.tif", "p.tga", "p.ppm"}) {
        SCOPED_TRACE(name);
        const fs::path file = qvtest::TestDir() / name;
        WriteImage(file, Pattern(400, 300));
        const auto old = qvtest::ReadFileBytes(file);
        Frame frame;
        TEditForm& child = frame.Open(file);
        child.SetModified(true);
        ErrorBoxes boxes;
        {
            qvtest::FileSizeLimit limit(64);
            child.Save1->trigger();
        }
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(writeErrors.count(boxes.Texts()[0])) << boxes.Texts()[0];
        EXPECT_EQ(qvtest::ReadFileBytes(file), old);
        EXPECT_TRUE(child.Modified());
        child.SetModified(false);
    }
    // Only the saved files and no temporary file beside them.
    for (const auto& e : fs::directory_iterator(qvtest::TestDir()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

} // namespace
