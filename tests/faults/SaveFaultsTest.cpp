// Saves that go wrong in the real viewer: the process killed while it writes, and a disk that
// fills up. The old file survives each, and no temporary file outlives the next start.
#include "FaultSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;
using namespace faulttest;

namespace {

std::string Qvview() { return qvtest::ProgramPath("qvview").string(); }

std::uintmax_t SizeOr0(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// How much of the new file is written when the kill comes: three fixed moments, or
// QV_FAULT_KILLS random ones (the long run of bench/faults.sh), some after the whole file is out.
std::vector<double> KillMoments() {
    const char* count = std::getenv("QV_FAULT_KILLS");
    if (!count) return {0.0, 0.33, 0.67};
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> moment(0.0, 1.1);
    std::vector<double> moments(std::strtoul(count, nullptr, 10));
    for (double& m : moments) m = moment(random);
    return moments;
}

TEST(SaveFaults, KilledSaveLeavesTheOldOrTheNewFileAndTheNextStartSweepsItsTemporary) {
    SkipAssociationOffer();
    qvtest::XSession session;
    const fs::path big = PictureDir() / "big.png", target = PictureDir() / "target.png";
    MakeNoise(big, 1200, 900);
    MakePlain(target, "red");
    const auto old = qvtest::ReadFileBytes(target);

    Viewer viewer = StartViewer(session, {Qvview(), big.string()});
    ASSERT_NE(viewer.frame, 0u);
    // The complete new file, to tell it from a torn one.
    const fs::path reference = PictureDir() / "reference.png";
    SaveAs(session, viewer, reference);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(reference) && SaveTemporaries(reference).empty(); }, 60000));
    const auto complete = qvtest::ReadFileBytes(reference);

    int keptOld = 0, gotNew = 0;
    for (const double written : KillMoments()) {
        SCOPED_TRACE(written);
        SaveAs(session, viewer, target);
        const bool writing = qvtest::WaitUntil(
            [&] {
                const auto temps = SaveTemporaries(target);
                return (!temps.empty() && SizeOr0(temps[0]) >= written * complete.size()) ||
                       qvtest::ReadFileBytes(target) != old;
            },
            60000);
        ASSERT_TRUE(writing);
        viewer.process->Signal(SIGKILL);
        EXPECT_EQ(viewer.process->Wait(), 128 + SIGKILL);
        const auto after = qvtest::ReadFileBytes(target);
        EXPECT_TRUE(after == old || after == complete) << "a torn file of " << after.size() << " bytes";
        keptOld += after == old;
        gotNew += after == complete;

        viewer = StartViewer(session, {Qvview(), big.string()});
        ASSERT_NE(viewer.frame, 0u);
        EXPECT_TRUE(SaveTemporaries(target).empty()) << "the killed save's temporary file outlived the next start";
        qvtest::WriteFileBytes(target, old);
    }
    std::printf("killed saves: %d kept the old file, %d left the complete new one\n", keptOld, gotNew);
}

// What a failed wait saw: the windows shown and the files below the folder saved to.
std::string Scene(qvtest::XSession& session, const fs::path& folder) {
    std::string out = "windows:";
    for (const qvtest::WindowId w : session.Windows(".")) out += " \"" + session.WindowTitle(w) + "\"";
    out += "\nfiles:";
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        out += " " + e.path().lexically_relative(folder).string() + " (" + std::to_string(SizeOr0(e.path())) + ")";
    return out;
}

// The disk refuses the rest of the file: a full small file system, or a file-size limit on the
// process (which the kernel enforces with a signal that must not end the program).
TEST(SaveFaults, FullDiskReportsTheErrorKeepsTheOldFileAndTheProgramAnswers) {
    SkipAssociationOffer();
    const fs::path big = PictureDir() / "big.png";
    MakeNoise(big, 800, 600);
    for (const bool smallDisk : {true, false}) {
        SCOPED_TRACE(smallDisk ? "full disk" : "file-size limit");
        qvtest::XSession session;
        const fs::path folder = smallDisk ? PictureDir() / "disk" : PictureDir();
        qvtest::SmallDisk disk(PictureDir() / "disk", "512k");
        if (smallDisk && !disk.Mounted()) {
            ADD_FAILURE() << "cannot mount a small file system (the tests run as root)";
            continue;
        }
        const fs::path target = folder / "target.png";
        MakePlain(target, "blue");
        const auto old = qvtest::ReadFileBytes(target);
        const auto freeBefore = disk.Free();

        std::vector<std::string> argv{Qvview(), big.string()};
        if (!smallDisk) argv.insert(argv.begin(), {"/usr/bin/prlimit", "--fsize=300000", "--"});
        Viewer viewer = StartViewer(session, argv);
        ASSERT_NE(viewer.frame, 0u);
        SaveAs(session, viewer, target);
        // The error box comes up over the frame.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 2 || !viewer.process->Running(); },
                                      60000))
            << Scene(session, PictureDir());
        ASSERT_TRUE(viewer.process->Running()) << viewer.process->Output();
        EXPECT_EQ(qvtest::ReadFileBytes(target), old);
        EXPECT_TRUE(SaveTemporaries(target).empty());
        if (smallDisk) {
            EXPECT_EQ(disk.Free(), freeBefore) << "the space of the failed save is given back";
        }

        // Dismissed, the viewer goes on: another Save As dialog comes up.
        session.Key({"Return"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 1; }, 60000));
        session.Activate(viewer.frame);
        session.Key({"ctrl+s"});
        EXPECT_NE(session.WaitForWindow("^Save As", 60000), 0u);
        session.Key({"Escape"});
    }
}

} // namespace
