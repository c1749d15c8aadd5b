// Saves that go wrong in the real viewer: the process killed while it writes, and a disk that
// fills up. The old file survives each, and no temporary file outlives the next start.
#include "FaultSupport.h"

#include "../common/Confinement.h"
#include "platform/Stream.h"
#include "platform/qt/Registry.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// "TARGET": a save in place of TARGET (a picture with two names), killed once its new content is
// in a file of its own, before any of it goes into the picture.
int KilledSaveInPlace(const std::vector<std::string>& args) {
    platform::AtomicFileWriter writer(args.at(0));
    writer.GetStream().WriteBuffer("a picture cut short", 19);
    static_cast<platform::FileStream&>(writer.GetStream()).Flush();
    ::raise(SIGKILL);
    return 1;
}
const bool killedInPlaceRegistered = qvtest::RegisterHelper("killed-save-in-place", KilledSaveInPlace);

// A picture with two names whose save in place was killed, every name of it removed since: the next
// start of either program puts it, with its old content, in the Trash under its name and path, and
// says so.
TEST(SaveFaults, EitherProgramTrashesAKilledSavesPictureLeftWithNoName) {
    SkipAssociationOffer();
    const fs::path files = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
    const qvtest::ShortRuntimeDir runtime; // the programs' sockets need a short path
    {
        // The browser opens in the pictures' folder.
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser"), true));
        reg.WriteString(QStringLiteral("LastDir"), QString::fromStdString(PictureDir().string()));
    }
    qvtest::XSession session;
    for (const std::string program : {"qvview", "qvbrowse"}) {
        SCOPED_TRACE(program);
        const fs::path a = fs::canonical(PictureDir()) / (program + ".png"), b = PictureDir() / (program + " too.png");
        MakePlain(a, "green");
        fs::create_hard_link(a, b);
        const auto old = qvtest::ReadFileBytes(a);
        qvtest::Run(qvtest::HelperCommand("killed-save-in-place", {a.string()}));
        ASSERT_EQ(qvtest::ReadFileBytes(b), old) << "the save was killed before it touched the picture";
        fs::remove(a);
        fs::remove(b);

        qvtest::XProcess& started = session.Start({qvtest::ProgramPath(program).string()});
        const fs::path trashed = files / a.filename();
        EXPECT_TRUE(qvtest::WaitUntil([&] { return fs::exists(trashed) && qvtest::ReadFileBytes(trashed) == old; }, 60000))
            << started.Output();
        const auto info = qvtest::ReadFileBytes(files.parent_path() / "info" / (a.filename().string() + ".trashinfo"));
        EXPECT_NE(std::string(info.begin(), info.end()).find("\nPath=" + a.string() + "\n"), std::string::npos);
        EXPECT_TRUE(qvtest::WaitUntil([&] { return started.Output().find("is now in the Trash") != std::string::npos; }, 60000))
            << started.Output();
        started.Signal(SIGKILL);
        started.Wait();
    }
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

constexpr uid_t kUser = 1001;

void Own(const fs::path& path, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// "TEXT": the box the viewer shows for an error that says TEXT, drawn by Qt alone (no tool here
// reads a box's text back: the viewer's box must look the same to the pixel).
int ViewerBox(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "qvview";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, "QvViewer", QString::fromStdString(args.at(0)));
    return 0;
}
const bool boxRegistered = qvtest::RegisterHelper("viewer-box", ViewerBox);

// The viewer's saves as a plain user makes them, where cp can write: over a picture with two
// names (both show the new picture), on a disk that shows every file as root's (a new name and
// over a file); and where cp cannot, each refused with the system's reason and the old file whole:
// a read-only file of the user's, a full disk.
TEST(SaveFaults, SavesWhereverCpCanWriteAndSayWhyWhereItCannot) {
    if (::getuid() != 0) GTEST_SKIP() << "the viewer runs as a plain user on disks the test mounts: run as root to play both";
    SkipAssociationOffer();
    const fs::path scene = qvtest::TestDir() / "scene", home = scene / "home", pictures = scene / "pictures";
    for (const fs::path& f : {home / ".config", home / ".local" / "share", home / ".local" / "state", home / ".cache", home / ".tmp", pictures})
        fs::create_directories(f);
    qvtest::LetUsersThrough(scene);
    const fs::path store = fs::path(platform::TRegistry::StoreFolder().toStdString()).parent_path();
    fs::copy(store, home / ".config" / store.filename(), fs::copy_options::recursive);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0) << e.path();
    Own(home, 0700);
    Own(pictures, 0755);
    qvtest::TestDisk foreign(qvtest::DiskKind::ForeignOwner, scene / "foreign");
    ASSERT_TRUE(foreign.Mounted()) << foreign.Why();
    qvtest::SmallDisk full(scene / "full", "1m");
    ASSERT_TRUE(full.Mounted());
    ASSERT_EQ(::chmod((scene / "full").c_str(), 0777), 0);

    const fs::path linked = pictures / "linked.png", second = pictures / "second.png", readOnly = pictures / "read-only.png";
    // 8 bits a channel and no gamma, so that the viewer reads the values as they are.
    ASSERT_EQ(qvtest::Run({"/usr/bin/convert", "-size", "200x150", "xc:", "-seed", "1", "+noise", "Random", "-depth", "8",
                           "-define", "png:exclude-chunk=all", linked.string()})
                  .exitCode,
              0);
    fs::create_hard_link(linked, second);
    Own(linked, 0644);
    const fs::path turned = scene / "turned.png";
    ASSERT_EQ(qvtest::Run({"/usr/bin/convert", linked.string(), "-rotate", "90", turned.string()}).exitCode, 0);
    const qvtest::RgbImage expected = qvtest::DecodeWithImageMagick(turned);
    const auto before = qvtest::ReadFileBytes(linked);
    const ino_t inode = InodeOf(linked);
    MakePlain(scene / "foreign" / "old.png", "blue");
    MakePlain(readOnly, "green");
    Own(readOnly, 0444);
    const fs::path onFull = scene / "full" / "target.png";
    MakePlain(onFull, "yellow");
    Own(onFull, 0644);
    qvtest::WriteFileBytes(scene / "full" / "filler", std::vector<std::uint8_t>(full.Free() - 16384, 0));
    const auto readOnlyBefore = qvtest::ReadFileBytes(readOnly), onFullBefore = qvtest::ReadFileBytes(onFull);

    qvtest::XSession session;
    const qvtest::ShortRuntimeDir runtime;
    Own(runtime.Path(), 0700);
    qvtest::Confinement confined;
    confined.uid = kUser;
    confined.gid = kUser;
    confined.binds = qvtest::UserDatabase(scene / "db", {"user:x:1001:1001::" + home.string() + ":/bin/sh"}, {"user:x:1001:"});
    const std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                          "XDG_DATA_HOME=" + (home / ".local" / "share").string(),
                                          "XDG_STATE_HOME=" + (home / ".local" / "state").string(),
                                          "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                          "XDG_RUNTIME_DIR=" + runtime.Path().string(), "TMPDIR=" + (home / ".tmp").string()};
    Viewer viewer;
    viewer.process = &session.Start(qvtest::ConfinedCommand(confined, {Qvview(), linked.string()}), env);
    viewer.frame = session.WaitForMainWindow("^QvViewer");
    ASSERT_NE(viewer.frame, 0u) << viewer.process->Output();
    // A picture as the viewer wrote it, once it is whole.
    const auto savedAs = [&](const fs::path& file) {
        return qvtest::WaitUntil(
            [&] {
                try {
                    return SaveTemporaries(file).empty() && qvtest::DecodeWithImageMagick(file).rgb == expected.rgb;
                } catch (const std::exception&) {
                    return false;
                }
            },
            60000);
    };

    // Turned and saved with File > Save: both names show the new picture.
    session.Activate(viewer.frame);
    session.Key({"ctrl+r"});
    ASSERT_NE(session.WaitForWindow("^Rotate$"), 0u);
    session.Key({"Return"});
    ASSERT_TRUE(session.WaitForNoWindow("^Rotate$"));
    session.Activate(viewer.frame);
    session.Xdotool({"mousemove", "0", "0"});
    session.Key({"alt+f", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(savedAs(second)) << Scene(session, pictures);
    EXPECT_TRUE(savedAs(linked));
    EXPECT_EQ(InodeOf(linked), inode);
    EXPECT_EQ(InodeOf(second), inode);
    EXPECT_NE(qvtest::ReadFileBytes(second), before);

    // On the disk that shows every file as root's: as a new name, and over a file.
    for (const char* name : {"new.png", "old.png"}) {
        SCOPED_TRACE(name);
        SaveAs(session, viewer, scene / "foreign" / name);
        EXPECT_TRUE(savedAs(scene / "foreign" / name)) << Scene(session, scene / "foreign");
        EXPECT_EQ(ViewerBoxes(session).size(), 1u) << "a box came up";
    }

    // The viewer's box, beside the same box drawn with each text it may say, as the viewer's user.
    const auto boxSays = [&](qvtest::WindowId box, const std::vector<std::string>& texts, const std::string& name) {
        const qvtest::RgbImage shown = session.BoxPicture(box);
        session.SaveScreenshot(qvtest::TestDir() / (name + ".png"));
        bool alike = false;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            qvtest::XProcess& drawing = session.Start(qvtest::ConfinedCommand(confined, qvtest::HelperCommand("viewer-box", {texts[i]})), env);
            std::vector<qvtest::WindowId> drawn;
            qvtest::WaitUntil([&] { return !(drawn = session.WindowsOf(drawing.Pid())).empty(); }, 60000);
            if (drawn.empty()) {
                ADD_FAILURE() << drawing.Output();
                continue;
            }
            const qvtest::RgbImage expected = session.BoxPicture(drawn[0]);
            session.SaveScreenshot(qvtest::TestDir() / (name + "-expected-" + std::to_string(i) + ".png"));
            alike = alike || (shown.width == expected.width && shown.height == expected.height && shown.rgb == expected.rgb);
            session.Key({"Escape"});
            EXPECT_EQ(drawing.Wait(60000), 0) << drawing.Output();
        }
        return alike;
    };

    // Over a read-only file of the user's, and on a full disk: refused with the reason, and the old
    // file whole.
    struct Refusal {
        fs::path target;
        std::vector<std::string> said;
        std::vector<std::uint8_t> old;
    };
    for (const Refusal& r :
         {Refusal{readOnly, {"Cannot create file " + readOnly.string() + ": Permission denied."}, readOnlyBefore},
          // The format's own words when its write meets the full disk, the stream's when its last one does.
          Refusal{onFull, {"PNG: Write Error: No space left on device.", "Stream write error: No space left on device."}, onFullBefore}}) {
        SCOPED_TRACE(r.target);
        SaveAs(session, viewer, r.target);
        ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 2 || !viewer.process->Running(); }, 60000))
            << Scene(session, r.target.parent_path());
        ASSERT_TRUE(viewer.process->Running()) << viewer.process->Output();
        qvtest::WindowId box = 0;
        for (const qvtest::WindowId w : ViewerBoxes(session))
            if (w != viewer.frame) box = w;
        EXPECT_TRUE(boxSays(box, r.said, r.target.stem().string() + "-box")) << "see the screenshots in " << qvtest::TestDir();
        EXPECT_EQ(qvtest::ReadFileBytes(r.target), r.old);
        EXPECT_TRUE(SaveTemporaries(r.target).empty());
        session.Activate(box);
        session.Key({"Return"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return ViewerBoxes(session).size() == 1; }, 60000));
    }
    struct stat st {};
    EXPECT_EQ(::stat(readOnly.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u, 0444u);
}

} // namespace
