#pragma once
// Helpers every test executable shares.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

// The fresh folder of the running test (HOME, XDG_* and TMPDIR point into it).
std::filesystem::path TestDir();
// The public suites (pngsuite/, bmpsuite/): $QV_TESTDATA_DIR, else shared/testdata beside the
// source tree or beside a folder above it; and the source tree.
std::filesystem::path TestDataDir();
std::filesystem::path SourceDir();
// Empty when TestDataDir() holds the suite ("pngsuite", "bmpsuite"); else one line saying where it
// was looked for, for a test to skip with (a clone of the project alone has no suites beside it).
std::string MissingTestData(const std::string& suite);
// Skips the running test when the suite is not there.
#define QV_REQUIRE_TESTDATA(suite)                                                                  \
    do {                                                                                           \
        if (const std::string qvMissing = ::qvtest::MissingTestData(suite); !qvMissing.empty())    \
            GTEST_SKIP() << qvMissing;                                                             \
    } while (0)

// Socket paths are limited to 107 bytes: a short XDG_RUNTIME_DIR of the test's own, set while the
// object lives; the folder goes with it.
class ShortRuntimeDir {
public:
    ShortRuntimeDir();
    ~ShortRuntimeDir();
    ShortRuntimeDir(const ShortRuntimeDir&) = delete;
    ShortRuntimeDir& operator=(const ShortRuntimeDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
};

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program (no shell) with arguments; stdin is empty.
CommandResult Run(const std::vector<std::string>& argv);
// The same with the given environment ("NAME=value" entries) instead of ours.
CommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env);
// Runs f with stderr going to a file of the test's; returns what it wrote there.
std::string StderrOf(const std::function<void()>& f);
// True when the program exists (for tools the test command installs).
bool HaveTool(const std::string& path);

// A file-size limit on this process while the object lives: writes past it fail as on a full
// disk (the application object ignores the signal that comes with them).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t saved_ = 0;
};

// A small memory file system of its own mounted at a folder while the object lives (a full disk,
// a second disk); Mounted() is false where nothing can be mounted (the tests run as root).
class SmallDisk {
public:
    explicit SmallDisk(const std::filesystem::path& at, const char* size = "4m");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // Bytes still free on it.
    std::uintmax_t Free() const;

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// An ext4 file system in an image file of its own, mounted at a folder through a loop device while
// the object lives (root only): a disk as users have them, whose freed inode numbers are given out
// again at once. MountAgain mounts it afresh through another loop device, as a disk plugged in
// again gets another device number.
class LoopDisk {
public:
    explicit LoopDisk(const std::filesystem::path& at, int megabytes = 16);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;
    bool Mounted() const { return mounted_; }
    bool MountAgain();

private:
    std::filesystem::path at_, image_;
    std::vector<std::string> devices_; // two loop devices on the one image
    std::size_t current_ = 0;
    bool mounted_ = false;
};

// A disk of a kind users have, made for the test at a folder while the object lives (root only):
// tmpfs; ext4 or Btrfs in an image file through a loop device; an overlay of a folder of the
// test's (on the test's own disk) under an upper layer on tmpfs, as a container's root; and a FUSE
// view of a folder of the test's that shows every entry as root's and open to all (bindfs), as
// NTFS, FAT and CIFS disks mounted by root show theirs. The folder at is open to every user, for
// programs the test runs as another.
//
// And sticks as a desktop's automounter mounts them for the user logged in (owner): FAT32, exFAT
// and NTFS through the kernel's drivers (vfat, exfat, ntfs3) or through FUSE programs (fusefat,
// exfat-fuse, ntfs-3g), each in an image file through a loop device, with the automounter's
// options. The owner's entries are all that such a disk shows; it keeps neither modes nor owners.
enum class DiskKind { Tmpfs, Ext4, Btrfs, Overlay, ForeignOwner, Vfat, Exfat, Ntfs3, FuseFat, ExfatFuse, Ntfs3g };
struct DiskOwner {
    unsigned uid = 0, gid = 0;
};
class TestDisk {
public:
    // lower, when given, fills an overlay's lower layer before it is mounted.
    TestDisk(DiskKind kind, const std::filesystem::path& at, int megabytes = 128,
             const std::function<void(const std::filesystem::path&)>& lower = {}, DiskOwner owner = {});
    ~TestDisk();
    TestDisk(const TestDisk&) = delete;
    TestDisk& operator=(const TestDisk&) = delete;
    bool Mounted() const { return mounted_; }
    // Why it is not mounted, for a test to skip with.
    const std::string& Why() const { return why_; }
    static const char* Name(DiskKind kind);
    // A stick: FAT, exFAT or NTFS, by either driver.
    static bool Stick(DiskKind kind);
    // Two names that differ only in case name one entry there.
    static bool FoldsCase(DiskKind kind);
    // The file system type the kernel gives the mount ("vfat", "fuseblk", …); empty when unmounted.
    std::string Type() const;
    // Unmounted and mounted again through another loop device, as a stick plugged in again gets
    // another device number (and, on FAT, exFAT and FUSE, new inode numbers). False, saying why,
    // where the kind has no image to mount again or the mount fails.
    bool Replug();
    // Whether Replug can: the disk lies in an image of its own.
    bool CanReplug() const { return devices_.size() == 2; }

private:
    bool Fail(const std::string& why);
    bool MountImage(const char* type, const std::vector<std::string>& mkfs);
    bool MakeImage(const char* suffix, const std::vector<std::string>& mkfs);
    bool MountDevice();
    std::filesystem::path at_, image_, aside_; // aside_: the layers or the viewed folder
    DiskKind kind_;
    int megabytes_;
    DiskOwner owner_;
    std::string device_, why_;
    std::vector<std::string> devices_; // the image's two loop devices, taken in turn by Replug
    std::unique_ptr<SmallDisk> upper_;
    bool mounted_ = false;
};

// For test names and messages: the kind's name.
void PrintTo(DiskKind kind, std::ostream* out);

// Why this machine cannot mount the kind itself (a driver its kernel lacks even after modprobe, a
// FUSE program missing); empty when it can.
std::string MissingDriver(DiskKind kind);
// Drops the kernel's cached folder entries and inodes (/proc/sys/vm/drop_caches = 2): what FAT,
// exFAT and FUSE drivers read in again gets new inode numbers, as after a re-plug.
bool DropCaches();
// For the top of a test body on a disk of the kind: where this kernel lacks the kind's driver, runs
// the running test in a virtual machine on the distribution's kernel (tests/vm/vm.sh) instead,
// passes or fails by its result (printing what it said when it fails), and returns true; skips,
// saying why, where no such machine can run. False where the test is to run here (in the machine,
// QV_IN_VM is set). Under CTest, the tests of the running one's suite on the kind whose names match
// together (a test filter's "POSITIVE:…-NEGATIVE:…" patterns of names, without the kind) share one
// machine, which the first of them starts.
bool RunInVmIfNeeded(DiskKind kind, const std::string& together = "*");
// True where RunInVmIfNeeded will run the test elsewhere: a fixture makes no disk then.
bool RunsInVm(DiskKind kind);

// A process of the test's, killed and reaped when the test is done with it, or ends early.
struct ChildProcess {
    pid_t pid = -1;
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }
    void Kill();
};

// Lets every user pass through path and each folder above it (a test's own folders are closed to
// others), for a program the test runs as another user.
void LetUsersThrough(const std::filesystem::path& path);

// count folders below base, eight to a folder and made breadth first, named f0 … f7 in each; the
// last folder a fully open tree shows is returned.
std::filesystem::path MakeFolderTree(const std::filesystem::path& base, int count);

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data);
// The status of what path names (a link followed); all zero when there is nothing.
struct stat StatusOf(const std::filesystem::path& path);
// The hidden entries in dir, sorted: what a save or a file command keeps beside its target while it
// runs.
std::vector<std::string> HiddenIn(const std::filesystem::path& dir);

// A second process for tests that need one: the test program started as
// `PROGRAM --qv-helper NAME ARGS...` runs the helper registered under NAME instead of its tests
// and exits with its result. Register at namespace scope:
//   const bool registered = qvtest::RegisterHelper("name", [](const std::vector<std::string>& args) { ... });
using HelperMain = int (*)(const std::vector<std::string>& args);
bool RegisterHelper(const std::string& name, HelperMain main);
// The command line that starts helper NAME of this test program (for Run or posix_spawn).
std::vector<std::string> HelperCommand(const std::string& name, const std::vector<std::string>& args = {});
// Helper NAME of this test program started with pipes to its stdin and from its stdout, for a
// helper that serves requests a line at a time; it ends when In() is closed, with the object.
class HelperPipe {
public:
    explicit HelperPipe(const std::string& name);
    ~HelperPipe();
    HelperPipe(const HelperPipe&) = delete;
    HelperPipe& operator=(const HelperPipe&) = delete;
    std::FILE* In() const { return to_; }
    std::FILE* Out() const { return from_; }

private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};
// Used by the test main: runs the helper argv asks for and returns its exit code; -1 when none is asked for.
int RunHelperIfAsked(int argc, char** argv);

// An image decoded by a tool no one here wrote: ImageMagick writes it as binary PPM (P6)
// or PAM with alpha, parsed here.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3, top-down
};
// Decodes with /usr/bin/convert (frame index for multi-image files).
RgbImage DecodeWithImageMagick(const std::filesystem::path& file, int frame = 0);
// Parses a binary P5/P6 file (maxval 255).
RgbImage ParsePnm(const std::vector<std::uint8_t>& bytes);

} // namespace qvtest
