/*
 * Support code for the tests: it runs commands with their output captured, re-executes the test
 * binary as a named helper, mounts scratch disks, and runs a disk test in a virtual machine when
 * this kernel lacks the disk's driver. TestDir follows the per-test folder that SetTestDir is
 * given, and StderrOf and DecodeWithImageMagick write their files there. A TestDisk makes an image
 * file, attaches two loop devices to it and mounts the first with the kind's own kernel driver or
 * FUSE program. Replug later unmounts the image and mounts it through the other device. Mounting
 * needs root: TestDisk refuses otherwise, and SmallDisk and LoopDisk report it as not mounted.
 */
#include "TestSupport.h"

#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fstream>
#include <ostream>
#include <map>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The process's environment, copied into the environment a spawned command gets.
extern char** environ;

namespace qvtest {

namespace {
// Empty until SetTestDir is called, as it is in a helper process that runs no test.
std::filesystem::path g_testDir;

} // namespace

// Called by the test entry point's listener at the start of each test, with that test's own tmp
// folder.
void SetTestDir(const std::filesystem::path& dir) { g_testDir = dir; }

// A helper process has no test of its own: it works in its test's TMPDIR, never in the
// working folder, where helpers of tests running side by side would overwrite each other.
std::filesystem::path TestDir() { return g_testDir.empty() ? std::filesystem::temp_directory_path() : g_testDir; }

std::filesystem::path SourceDir() { return QV_SOURCE_DIR; }

// QV_TESTDATA_DIR wins whenever it is set. Otherwise the configured folder is used if it holds
// pngsuite, then shared/testdata beside each folder above the source tree. When none of these has
// pngsuite, the configured folder is returned anyway.
std::filesystem::path TestDataDir() {
    if (const char* env = std::getenv("QV_TESTDATA_DIR")) return env;
    const std::filesystem::path configured = QV_TESTDATA_DIR;
    if (std::filesystem::exists(configured / "pngsuite")) return configured;
    // A work tree may sit deeper than the project's own folder: look in every folder above it.
    for (auto dir = SourceDir().lexically_normal(); dir.has_relative_path(); dir = dir.parent_path()) {
        const auto candidate = dir.parent_path() / "shared" / "testdata";
        if (std::filesystem::exists(candidate / "pngsuite")) return candidate;
    }
    return configured;
}

// An empty result means the suite's folder exists. Otherwise it is a message, for a skip, naming
// every place that was searched.
std::string MissingTestData(const std::string& suite) {
    if (std::filesystem::is_directory(TestDataDir() / suite)) return std::string();
    const char* env = std::getenv("QV_TESTDATA_DIR");
    const std::string looked = env ? "QV_TESTDATA_DIR (" + std::string(env) + ")"
                                   : "QV_TESTDATA_DIR (not set), then " + std::string(QV_TESTDATA_DIR) +
                                         " and shared/testdata above " + SourceDir().string();
    return "public test suite " + suite + "/ not found: looked in " + looked +
           "; set QV_TESTDATA_DIR to the folder holding pngsuite/ and bmpsuite/ to run this test";
}

CommandResult Run(const std::vector<std::string>& argv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return Run(argv, env);
}

// The child reads /dev/null, so a command waiting for input ends instead of hanging, and its
// stdout and stderr are collected separately. When spawning fails, err names the command and no
// process is waited for.
CommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    // Close-on-exec: a daemon the command leaves behind (a FUSE file system) keeps no end of them.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    posix_spawn_file_actions_addclose(&fa, errPipe[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    // posix_spawnp looks argv[0] up on PATH, and the child gets env as its whole environment.
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    CommandResult result;
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        result.err = "cannot start " + argv[0];
        return result;
    }
    // Drain both pipes together so neither can fill up and block the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::array<char, 65536> buf;
    // Counts the pipes not yet at end of file. The loop ends only when both are closed, by the
    // child and by anything else that inherited their write ends.
    int open = 2;
    while (open > 0) {
        // A failing poll ends the loop, keeping whatever was read so far.
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
            // A read of 0 at end of file, or an error, closes that pipe; an fd of -1 makes poll
            // skip the entry from then on.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf.data(), static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {
// A function-local static, so a RegisterHelper call made while another file's globals are
// initialised finds the map already built.
std::map<std::string, HelperMain>& Helpers() {
    static std::map<std::string, HelperMain> helpers;
    return helpers;
}
} // namespace

// Returns true so a caller can register from a namespace-scope bool's initialiser, as Confinement
// does. Registering a name again replaces its entry.
bool RegisterHelper(const std::string& name, HelperMain main) {
    Helpers()[name] = main;
    return true;
}

std::vector<std::string> HelperCommand(const std::string& name, const std::vector<std::string>& args) {
    // Runs this same binary again through /proc/self/exe, with --qv-helper and the name first, so
    // that main hands it to RunHelperIfAsked before any test starts.
    std::vector<std::string> argv{std::filesystem::read_symlink("/proc/self/exe").string(), "--qv-helper", name};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Returns -1 when this is not a helper run, so main goes on to the tests. An unknown name gives
// 127; otherwise the helper's own result is returned, with the arguments that follow the name.
int RunHelperIfAsked(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--qv-helper") return -1;
    const auto it = Helpers().find(argv[2]);
    if (it == Helpers().end()) return 127;
    return it->second(std::vector<std::string>(argv + 3, argv + argc));
}

// Starts the named helper with its stdin fed from to_ and its stdout read through from_. If a pipe
// cannot be made, nothing is started.
HelperPipe::HelperPipe(const std::string& name) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const std::vector<std::string> command = HelperCommand(name);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // pid_ becomes -1 when spawning fails, so the destructor does not wait on it.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
}

// Closing to_ first gives the helper end of input, so it can finish before waitpid waits for it.
HelperPipe::~HelperPipe() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

// Points fd 2 at a file in TestDir while f runs, so output from C stdio and from anything else
// writing to fd 2 is caught. fd 2 is restored even when f throws.
std::string StderrOf(const std::function<void()>& f) {
    const std::filesystem::path file = TestDir() / "stderr.txt";
    // Flushing before the switch keeps earlier buffered output on the real stderr.
    std::fflush(stderr);
    const int saved = ::dup(2), fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    const auto restore = [&] {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    };
    try {
        f();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The file is read after restore, whose flush has written out whatever f left buffered.
    const auto bytes = ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

bool HaveTool(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The size is a tmpfs size string such as "64m". mounted_ stays false when the mount fails, for
// instance without root.
SmallDisk::SmallDisk(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

std::uintmax_t SmallDisk::Free() const {
    struct statvfs st {};
    ::statvfs(at_.c_str(), &st);
    // The bytes an unprivileged writer can still use: available blocks times the fragment size.
    return std::uintmax_t(st.f_bavail) * st.f_frsize;
}

// Two loop devices are attached to the one image so that MountAgain can switch to the other.
LoopDisk::LoopDisk(const std::filesystem::path& at, int megabytes) : at_(at) {
    std::filesystem::create_directories(at);
    image_ = at.parent_path() / (at.filename().string() + ".ext4");
    std::ofstream(image_).close();
    // Shifting by 20 turns megabytes into bytes: 64 becomes 67108864.
    std::filesystem::resize_file(image_, std::uintmax_t(megabytes) << 20);
    if (Run({"/sbin/mkfs.ext4", "-q", "-F", image_.string()}).exitCode != 0) return;
    for (int i = 0; i < 2; ++i) {
        const CommandResult r = Run({"/sbin/losetup", "--find", "--show", image_.string()});
        if (r.exitCode != 0) return;
        devices_.push_back(r.out.substr(0, r.out.find('\n')));
    }
    mounted_ = ::mount(devices_[0].c_str(), at.c_str(), "ext4", 0, nullptr) == 0;
}

// Remounts the image through the other loop device. It returns false when the disk was not mounted
// or will not unmount.
bool LoopDisk::MountAgain() {
    if (!mounted_ || ::umount2(at_.c_str(), 0) != 0) return false;
    // Mounted in another mount namespace too (a confined program's copy), the file system lives on
    // until that copy goes; mounted again through the other device meanwhile, it would be mounted
    // twice. A device no file system holds any more opens exclusively.
    const std::string released = devices_[current_];
    // Waits until the released device opens exclusively, giving up after the 30000 passed to
    // WaitUntil.
    const bool free = WaitUntil(
        [&] {
            const int fd = ::open(released.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        },
        30000);
    // Gives up and marks the disk unmounted, which also makes the destructor skip the unmount.
    if (!free) return mounted_ = false;
    // Switches between devices 0 and 1.
    current_ = 1 - current_;
    mounted_ = ::mount(devices_[current_].c_str(), at_.c_str(), "ext4", 0, nullptr) == 0;
    return mounted_;
}

// A detaching unmount cannot fail on a busy disk. The loop devices are detached and the image is
// removed after it.
LoopDisk::~LoopDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    for (const std::string& d : devices_) Run({"/sbin/losetup", "-d", d});
    std::error_code ec;
    std::filesystem::remove(image_, ec);
}

// The name is the file system type passed to mount for the kinds MountDevice mounts through the
// kernel, and it is how a parameter value is printed.
const char* TestDisk::Name(DiskKind kind) {
    switch (kind) {
    case DiskKind::Tmpfs: return "tmpfs";
    case DiskKind::Ext4: return "ext4";
    case DiskKind::Btrfs: return "btrfs";
    case DiskKind::Overlay: return "overlay";
    case DiskKind::ForeignOwner: return "bindfs";
    case DiskKind::Vfat: return "vfat";
    case DiskKind::Exfat: return "exfat";
    case DiskKind::Ntfs3: return "ntfs3";
    case DiskKind::FuseFat: return "fusefat";
    case DiskKind::ExfatFuse: return "exfat-fuse";
    case DiskKind::Ntfs3g: return "ntfs-3g";
    }
    return "";
}

// Google Test calls PrintTo to show a DiskKind parameter in test names and messages.
void PrintTo(DiskKind kind, std::ostream* out) { *out << TestDisk::Name(kind); }

namespace {

// The sticks mounted by the kernel; the FUSE sticks are recognised through FuseMount instead.
bool KernelStick(DiskKind kind) { return kind == DiskKind::Vfat || kind == DiskKind::Exfat || kind == DiskKind::Ntfs3; }

// The FUSE program of a stick kind, and how the automounter starts it for the owner at dir.
std::vector<std::string> FuseMount(DiskKind kind, const std::string& device, const std::string& dir, DiskOwner owner) {
    const std::string ids = "uid=" + std::to_string(owner.uid) + ",gid=" + std::to_string(owner.gid);
    switch (kind) {
    case DiskKind::FuseFat: return {"/usr/bin/fusefat", "-o", "rw+," + ids + ",allow_other", device, dir};
    case DiskKind::ExfatFuse: return {"/usr/sbin/mount.exfat-fuse", "-o", ids + ",allow_other", device, dir};
    case DiskKind::Ntfs3g: return {"/usr/bin/ntfs-3g", "-o", ids + ",windows_names,allow_other", device, dir};
    default: return {};
    }
}

bool KernelHas(const std::string& type) {
    std::ifstream filesystems("/proc/filesystems");
    for (std::string line; std::getline(filesystems, line);)
        if (line.substr(line.find('\t') + 1) == type) return true;
    return false;
}

// Whether any process holds path open (a FUSE program still writing to its device).
bool HeldOpen(const std::string& path) {
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError) == path) return true;
        }
    }
    return false;
}

// A block device that no file system and no process holds any more.
bool Released(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return !HeldOpen(device);
}

} // namespace

bool TestDisk::Stick(DiskKind kind) { return KernelStick(kind) || !FuseMount(kind, "", "", {}).empty(); }

// The FAT and exFAT kinds fold case, whether mounted by the kernel or through FUSE; the NTFS kinds
// and the Unix file systems do not.
bool TestDisk::FoldsCase(DiskKind kind) {
    return kind == DiskKind::Vfat || kind == DiskKind::Exfat || kind == DiskKind::FuseFat || kind == DiskKind::ExfatFuse;
}

// The answer is cached per kind in a static map, so modprobe runs at most once per kind in a
// process. An empty string means the kind can be mounted here.
std::string MissingDriver(DiskKind kind) {
    static std::map<DiskKind, std::string> known;
    if (const auto it = known.find(kind); it != known.end()) return it->second;
    std::string why;
    if (KernelStick(kind)) {
        const std::string type = TestDisk::Name(kind);
        // Tries to load the module once, then checks again.
        if (!KernelHas(type)) Run({"/sbin/modprobe", "-q", type});
        if (!KernelHas(type)) why = "this kernel has no " + type + " driver";
    } else if (const auto fuse = FuseMount(kind, "", "", {}); !fuse.empty()) {
        if (!KernelHas("fuse") && !KernelHas("fuseblk")) Run({"/sbin/modprobe", "-q", "fuse"});
        if (!KernelHas("fuse") || ::access("/dev/fuse", R_OK | W_OK) != 0) why = "this kernel offers no FUSE";
        else if (!HaveTool(fuse.front())) why = fuse.front() + " is missing";
    }
    return known[kind] = why;
}

// Writes the pages out with sync, then writes 2 to drop_caches. The result tells whether that
// write succeeded, which needs root.
bool DropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "2" << std::endl;
    return bool(drop);
}

// Always returns false, so callers can write "return Fail(...)" or "... || Fail(...)" and keep the
// reason in why_.
bool TestDisk::Fail(const std::string& why) {
    why_ = std::string(Name(kind_)) + " cannot be mounted here: " + why;
    return false;
}

// The image file, made by mkfs, and two loop devices on it.
bool TestDisk::MakeImage(const char* suffix, const std::vector<std::string>& mkfs) {
    // The image lies beside the mount point: for /x/disk and suffix "fat" it is /x/disk.fat.
    image_ = at_.parent_path() / (at_.filename().string() + "." + suffix);
    std::ofstream(image_).close();
    std::filesystem::resize_file(image_, std::uintmax_t(megabytes_) << 20);
    // The image file already exists when this check fails, so the destructor still removes it.
    if (!HaveTool(mkfs.front())) return Fail(mkfs.front() + " is missing");
    std::vector<std::string> make = mkfs;
    make.push_back(image_.string());
    if (const CommandResult r = Run(make); r.exitCode != 0) return Fail(make[0] + ": " + r.err);
    for (int i = 0; i < 2; ++i) {
        const CommandResult r = Run({"/sbin/losetup", "--find", "--show", image_.string()});
        if (r.exitCode != 0) return Fail("losetup: " + r.err);
        devices_.push_back(r.out.substr(0, r.out.find('\n')));
    }
    // The first device is the one mounted first; Replug switches to the other.
    device_ = devices_.front();
    return true;
}

// The current loop device mounted at at_, as the kind is mounted.
bool TestDisk::MountDevice() {
    // Sticks store no Unix owners, so the owner's ids are handed to the driver as mount options.
    const std::string ids = "uid=" + std::to_string(owner_.uid) + ",gid=" + std::to_string(owner_.gid);
    std::string options;
    switch (kind_) {
    case DiskKind::Vfat: options = ids + ",shortname=mixed,utf8=1,showexec,flush"; break;
    case DiskKind::Exfat: options = ids + ",iocharset=utf8,errors=remount-ro"; break;
    case DiskKind::Ntfs3: options = ids + ",windows_names"; break;
    case DiskKind::FuseFat: case DiskKind::ExfatFuse: case DiskKind::Ntfs3g: {
        const CommandResult r = Run(FuseMount(kind_, device_, at_.string(), owner_));
        // The FUSE program mounts the device itself; a failure message names the program and
        // repeats its stderr.
        return r.exitCode == 0 || Fail(FuseMount(kind_, "", "", {}).front() + ": " + r.err);
    }
    default: break;
    }
    // Sticks are mounted nosuid and nodev. Kinds with no options pass null instead of an empty
    // string.
    const unsigned long flags = Stick(kind_) ? MS_NOSUID | MS_NODEV : 0;
    return ::mount(device_.c_str(), at_.c_str(), Name(kind_), flags, options.empty() ? nullptr : options.c_str()) == 0 ||
           Fail(std::string("mount: ") + std::strerror(errno));
}

bool TestDisk::MountImage(const char* type, const std::vector<std::string>& mkfs) {
    return MakeImage(type, mkfs) && MountDevice();
}

// Unplugs and plugs the disk in again: unmount, wait until the device is free, empty both loop
// devices' caches, then mount through the other device. Replug needs two devices, so tmpfs,
// overlay and bindfs disks are refused.
bool TestDisk::Replug() {
    if (devices_.size() < 2) {
        why_ = std::string(Name(kind_)) + " is no disk in an image that could be plugged in again";
        return false;
    }
    if (!mounted_) return false;
    // Remembered so that the new mount can be checked for a different device number.
    const dev_t old = StatusOf(at_).st_dev;
    if (::umount2(at_.c_str(), 0) != 0) {
        why_ = std::string(Name(kind_)) + " cannot be unmounted: " + std::strerror(errno);
        return false;
    }
    // Mounted in another mount namespace too (a confined program's copy), the file system lives on
    // until that copy goes; a FUSE program may still be writing its last changes out.
    if (!WaitUntil([&] { return Released(device_); }, 30000)) return mounted_ = Fail(device_ + " is still held");
    // Each loop device keeps a cache of its own of the image: the other one's may still hold what
    // it read when it was last mounted (seen with fusefat under load: a FAT from two mounts ago,
    // and files made since then given clusters in use). Both are written out and emptied.
    for (const std::string& d : devices_)
        if (const int fd = ::open(d.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::ioctl(fd, BLKFLSBUF, 0);
            ::close(fd);
        }
    // Takes whichever device is not the current one.
    device_ = devices_[device_ == devices_[0] ? 1 : 0];
    // Btrfs and FUSE show a number of the kernel's own, not the loop device's, and the kernel gives
    // out the lowest free one: memory disks hold the numbers up to the freed one meanwhile.
    // Other tests' mounts may take and free it meanwhile: then it goes again.
    std::vector<std::filesystem::path> holders;
    // Used only when the old number has major 0, the kernel's own numbering. It mounts tiny tmpfs
    // disks, up to 64, until one of them takes the old number, so the mount that follows cannot
    // get it back. It also stops at the first tmpfs that fails to mount.
    const auto hold = [&] {
        for (int i = 0; major(old) == 0 && i < 64; ++i) {
            holders.push_back(at_.parent_path() / (at_.filename().string() + ".replug" + std::to_string(holders.size())));
            std::filesystem::create_directories(holders.back());
            if (::mount("tmpfs", holders.back().c_str(), "tmpfs", 0, "size=4k") != 0) break;
            if (StatusOf(holders.back()).st_dev == old) break;
        }
    };
    hold();
    mounted_ = MountDevice();
    // When the new mount still shows the old number, because another test's mount took it and
    // freed it meanwhile, it unmounts, holds again and remounts, up to 5 more times.
    for (int again = 0; mounted_ && major(old) == 0 && StatusOf(at_).st_dev == old && again < 5; ++again)
        if (::umount2(at_.c_str(), 0) == 0 && WaitUntil([&] { return Released(device_); }, 30000)) {
            hold();
            mounted_ = MountDevice();
        }
    // The holding disks go once the mount has its new number, which keeps it.
    for (const std::filesystem::path& holder : holders) {
        ::umount2(holder.c_str(), MNT_DETACH);
        std::error_code ec;
        std::filesystem::remove(holder, ec);
    }
    return mounted_;
}

// Reads /proc/self/mountinfo. The fields up to "-" include optional ones of varying count, and the
// type is the first field after it. The last line for at_ wins, so a later mount on the same
// folder gives its type; the result is empty when nothing is mounted there.
std::string TestDisk::Type() const {
    std::ifstream info("/proc/self/mountinfo");
    std::string type;
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        fields >> id >> parent >> numbers >> root >> point;
        while (fields >> field && field != "-") {
        }
        if (point == at_.string()) fields >> type;
    }
    return type;
}

// Root and the kind's driver are checked first, then the kind is mounted in its own way. On any
// failure mounted_ stays false and why_ holds the reason.
TestDisk::TestDisk(DiskKind kind, const std::filesystem::path& at, int megabytes,
                   const std::function<void(const std::filesystem::path&)>& fillLower, DiskOwner owner)
    : at_(at), kind_(kind), megabytes_(megabytes), owner_(owner) {
    std::filesystem::create_directories(at);
    if (::geteuid() != 0) {
        Fail("only root may mount a disk");
        return;
    }
    if (const std::string missing = MissingDriver(kind); !missing.empty()) {
        Fail(missing);
        return;
    }
    switch (kind) {
    case DiskKind::Tmpfs:
        // The size goes to tmpfs in megabytes, as "size=64m" for 64.
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + std::to_string(megabytes) + "m").c_str()) == 0 ||
                   Fail(std::strerror(errno));
        break;
    case DiskKind::Ext4: mounted_ = MountImage("ext4", {"/sbin/mkfs.ext4", "-q", "-F"}); break;
    case DiskKind::Btrfs:
        mounted_ = HaveTool("/sbin/mkfs.btrfs") ? MountImage("btrfs", {"/sbin/mkfs.btrfs", "-q", "-f"})
                                                : Fail("/sbin/mkfs.btrfs is missing (btrfs-progs)");
        break;
    case DiskKind::Overlay: {
        // The lower layer is filled by the caller's function before the mount. The upper data and
        // work folders lie on one tmpfs of their own, because overlay needs them on the same file
        // system.
        aside_ = at.parent_path() / (at.filename().string() + ".layers");
        const std::filesystem::path lower = aside_ / "lower";
        std::filesystem::create_directories(lower);
        if (fillLower) fillLower(lower);
        upper_ = std::make_unique<SmallDisk>(aside_ / "upper", "64m");
        if (!upper_->Mounted()) {
            Fail("no tmpfs for the upper layer");
            break;
        }
        std::filesystem::create_directories(aside_ / "upper" / "data");
        std::filesystem::create_directories(aside_ / "upper" / "work");
        const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + (aside_ / "upper" / "data").string() +
                                    ",workdir=" + (aside_ / "upper" / "work").string();
        mounted_ = ::mount("overlay", at.c_str(), "overlay", 0, options.c_str()) == 0 || Fail(std::strerror(errno));
        break;
    }
    case DiskKind::ForeignOwner: {
        if (!HaveTool("/usr/bin/bindfs")) {
            Fail("/usr/bin/bindfs is missing (bindfs)");
            break;
        }
        aside_ = at.parent_path() / (at.filename().string() + ".viewed");
        std::filesystem::create_directories(aside_);
        // bindfs shows aside_ at at, with everything owned by root and open to all, whoever really
        // owns the files.
        const CommandResult r = Run({"/usr/bin/bindfs", "-o", "allow_other", "--force-user=root", "--force-group=root",
                                     "--perms=a+rwX", aside_.string(), at.string()});
        mounted_ = r.exitCode == 0 || Fail("bindfs: " + r.err);
        break;
    }
    // Each FUSE kind shares its image and mkfs with the kernel kind beside it; MountDevice decides
    // whether the kernel or the program mounts it.
    case DiskKind::Vfat: case DiskKind::FuseFat: mounted_ = MountImage("fat", {"/sbin/mkfs.vfat", "-F", "32"}); break;
    case DiskKind::Exfat: case DiskKind::ExfatFuse: mounted_ = MountImage("exfat", {"/sbin/mkfs.exfat"}); break;
    case DiskKind::Ntfs3: case DiskKind::Ntfs3g: mounted_ = MountImage("ntfs", {"/sbin/mkfs.ntfs", "-F", "-Q"}); break;
    }
    // A stick shows the modes and the owner it was mounted with.
    if (mounted_ && !Stick(kind)) {
        ::chmod(at.c_str(), 0777);
        // The folder is handed over only when an owner other than root was asked for.
        if (owner.uid != 0 || owner.gid != 0) ::chown(at.c_str(), owner.uid, owner.gid);
    }
}

// Tries a plain unmount first and detaches when the disk is busy. The overlay's upper tmpfs goes
// only after the overlay itself.
TestDisk::~TestDisk() {
    if (mounted_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    upper_.reset();
    // A FUSE program ends once its disk is unmounted: its device goes after it.
    if (mounted_ && Stick(kind_) && !KernelStick(kind_)) WaitUntil([&] { return !HeldOpen(device_); }, 10000);
    // The loop devices are detached after the wait above, once no FUSE program holds them.
    for (const std::string& d : devices_) Run({"/sbin/losetup", "-d", d});
    std::error_code ec;
    if (!image_.empty()) std::filesystem::remove(image_, ec);
    if (!aside_.empty()) std::filesystem::remove_all(aside_, ec);
}

// Where the kernel lacks a stick's driver, the test runs in a machine on the distribution's own
// kernel. Its time is kept well below CTest's for a test, so that it is the machine that is
// stopped, and says so.
constexpr int kVmSeconds = 480;

// Only kernel sticks whose driver is missing go to a machine, and never from inside one, where
// QV_IN_VM is set.
bool RunsInVm(DiskKind kind) { return !std::getenv("QV_IN_VM") && KernelStick(kind) && !MissingDriver(kind).empty(); }

namespace {

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A process as "PID-START", START its start time: a number no later process reuses with its PID.
std::string ProcessKey(const std::string& pid) {
    const std::string stat = FirstLine("/proc/" + pid + "/stat");
    if (stat.empty()) return {};
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return pid + "-" + field;
}

// The CTest run this test is part of (its ProcessKey), or empty when it was started otherwise: a
// machine's boot and the test program's start there cost more than most tests, so the tests of one
// kind in one CTest run share one machine.
std::string CTestRun() {
    const std::string parent = std::to_string(::getppid());
    // The parent is taken as the CTest run only when its comm reads "ctest".
    return FirstLine("/proc/" + parent + "/comm") == "ctest" ? ProcessKey(parent) : std::string();
}

// The part of a test program's output that one test printed, from its "[ RUN      ]" line to its
// result line; empty when it did not run.
std::string Section(const std::string& out, const std::string& name, std::string& result) {
    const std::size_t start = out.find("[ RUN      ] " + name + "\n");
    if (start == std::string::npos) return {};
    for (std::size_t at = start; (at = out.find('\n', at)) != std::string::npos;) {
        ++at;
        for (const char* end : {"[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] "}) {
            // end + name builds a string, so this matches a result marker followed by the test's
            // name at the start of a line.
            if (out.compare(at, std::strlen(end) + name.size(), end + name) != 0) continue;
            result = end;
            return out.substr(start, out.find('\n', at) - start);
        }
    }
    return out.substr(start);
}

} // namespace

// Returns false when the test should run here. It returns true when the machine handled it, or
// when it was skipped because no machine can run.
bool RunInVmIfNeeded(DiskKind kind, const std::string& together) {
    if (!RunsInVm(kind)) return false;
    const std::string vm = (SourceDir() / "tests" / "vm" / "vm.sh").string();
    // When the machine script's check fails, the test is skipped with the missing driver and the
    // script's own reason.
    if (const CommandResult check = Run({vm, "check"}); check.exitCode != 0) {
        std::string why = check.out + check.err;
        while (!why.empty() && why.back() == '\n') why.pop_back();
        GTEST_MESSAGE_((MissingDriver(kind) + ", and no virtual machine runs the test instead: " + why).c_str(),
                       ::testing::TestPartResult::kSkip);
        return true;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string suite = info->test_suite_name(), test = info->name(), name = suite + "." + test;
    // Under CTest, the tests of this suite on this kind ("…/vfat") that together names run in the
    // one machine the first of them starts; the others wait for it and read their part of what it
    // printed. A folder of its own for each: tests running side by side each share their own with
    // their machine.
    std::filesystem::path job = TestDir() / "vm";
    std::string filter = name;
    // Tests are grouped only under CTest and only for parameterised tests, whose names carry
    // "/param".
    if (const std::string run = CTestRun(); !run.empty() && test.find('/') != std::string::npos) {
        const std::string param = test.substr(test.rfind('/') + 1);
        std::string group = suite + "." + together + "." + param;
        // Characters other than letters, digits, '.' and '-' become '_', so the group can name a
        // folder.
        for (char& c : group)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
        const std::filesystem::path runs = "/tmp/qvviewer-vm-runs";
        std::filesystem::create_directories(runs);
        ::chmod(runs.c_str(), 0700);
        // What earlier CTest runs left.
        std::error_code ec;
        // Each entry is named by a CTest run's ProcessKey. One whose process is gone, or whose PID
        // now has another start time, is removed.
        for (const auto& e : std::filesystem::directory_iterator(runs, ec)) {
            const std::string n = e.path().filename().string();
            if (ProcessKey(n.substr(0, n.find('-'))) != n) std::filesystem::remove_all(e.path(), ec);
        }
        job = runs / run / group;
        // "POSITIVE:…-NEGATIVE:…" of names, each pattern on this suite and kind.
        filter.clear();
        // For together "A:B-C", suite S and param vfat, the filter becomes
        // "S.A/vfat:S.B/vfat-S.C/vfat": each separator is copied before the pattern that follows
        // it.
        for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
            end = together.find_first_of(":-", at);
            if (at > 0) filter += together[at - 1];
            filter += suite + "." + together.substr(at, end == std::string::npos ? end : end - at) + "/" + param;
        }
    }
    std::filesystem::create_directories(job);
    // The lock serialises the tests that share a job folder. The first to take it runs the machine
    // and writes said.txt; the others find the file once the lock is theirs.
    const int lock = ::open((job / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ::flock(lock, LOCK_EX);
    const std::filesystem::path said = job / "said.txt";
    if (!std::filesystem::exists(said)) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("QV_IN_VM=1");
        // These defaults apply only when the caller's environment does not set them.
        if (!std::getenv("QV_VM_TIMEOUT")) env.push_back("QV_VM_TIMEOUT=" + std::to_string(kVmSeconds));
        if (!std::getenv("QV_VM_CPUS")) env.push_back("QV_VM_CPUS=1");
        const CommandResult r = Run({vm, "run", job.string(), std::filesystem::read_symlink("/proc/self/exe").string(),
                                     "--gtest_filter=" + filter, "--gtest_color=no"},
                                    env);
        // Keeps the machine's whole output and its exit code for every test of the group to read.
        std::ofstream(said, std::ios::binary) << r.out << r.err << "\n(exit " << r.exitCode << ")\n";
    }
    ::close(lock);
    const auto bytes = ReadFileBytes(said);
    const std::string out(bytes.begin(), bytes.end());
    std::string result;
    const std::string section = Section(out, name, result);
    // A skip in the machine counts as a failure, because its kernel has the driver. When no result
    // line was found, the last 8000 bytes of output are shown instead.
    if (result == "[  FAILED  ] ")
        ADD_FAILURE() << name << " failed in the virtual machine:\n" << section;
    else if (result == "[  SKIPPED ] ")
        ADD_FAILURE() << name << " skipped in the virtual machine, whose kernel has the driver:\n" << section;
    else if (result.empty())
        ADD_FAILURE() << name << " did not end in the virtual machine:\n"
                      << (section.empty() ? out.substr(out.size() - std::min<std::size_t>(out.size(), 8000)) : section);
    return true;
}

// Kills the child and reaps it; pid -1 turns a later Kill into a no-op.
void ChildProcess::Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Lowers only the soft limit on file size and keeps the old one; the destructor puts it back.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Adds execute for all to each folder on the way up to path that lacks execute for others, the
// root excepted, so another user can reach path.
void LetUsersThrough(const std::filesystem::path& path) {
    for (std::filesystem::path p = path; p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | 0111);
    }
}

// Builds folders breadth first, each parent getting up to 8 children f0 to f7, until count are
// made. It returns the path found by following the highest-numbered existing child down from base.
// With count 10 that is base/f7, because base/f7 has no children; with count 72 it is base/f7/f7.
std::filesystem::path MakeFolderTree(const std::filesystem::path& base, int count) {
    const auto child = [](const std::filesystem::path& parent, int i) { return parent / ("f" + std::to_string(i)); };
    std::deque<std::filesystem::path> open{base};
    for (int made = 0; made < count;) {
        const std::filesystem::path parent = open.front();
        open.pop_front();
        for (int i = 0; i < 8 && made < count; ++i, ++made) {
            open.push_back(child(parent, i));
            std::filesystem::create_directories(open.back());
        }
    }
    // Down the last child of each level.
    std::filesystem::path last = base;
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (int i = 7; i >= 0 && !deeper; --i)
            if (std::filesystem::exists(child(last, i))) last = child(last, i), deeper = true;
    }
    return last;
}

// Throws when the file cannot be opened.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    // Any failure in opening or writing shows in the stream state checked after the write.
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

// A failed stat leaves the structure zeroed.
struct stat StatusOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// Names starting with '.', sorted.
std::vector<std::string> HiddenIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Reads only binary P5 or P6 with maxval 255, skipping '#' comments in the header. A grey value is
// copied into all three channels.
RgbImage ParsePnm(const std::vector<std::uint8_t>& bytes) {
    RgbImage img;
    std::size_t pos = 0;
    auto skipSpace = [&] {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (std::isspace(bytes[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&] {
        skipSpace();
        long v = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos])) v = v * 10 + (bytes[pos++] - '0');
        return v;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
        throw std::runtime_error("not a binary PGM/PPM");
    const bool grey = bytes[1] == '5';
    pos = 2;
    img.width = static_cast<int>(number());
    img.height = static_cast<int>(number());
    const long maxval = number();
    if (maxval != 255) throw std::runtime_error("maxval is not 255");
    // Skips the single whitespace byte that ends the header, so pos lands on the first pixel.
    ++pos;
    const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
    if (bytes.size() < pos + n * (grey ? 1 : 3)) throw std::runtime_error("short PNM");
    img.rgb.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) img.rgb[i * 3 + c] = grey ? bytes[pos + i] : bytes[pos + i * 3 + c];
    }
    return img;
}

// The frame number picks one frame of a file with several, and -depth 8 gives the maxval of 255
// that ParsePnm requires.
RgbImage DecodeWithImageMagick(const std::filesystem::path& file, int frame) {
    const auto out = TestDir() / "im-decode.ppm";
    const auto r = Run({"/usr/bin/convert", file.string() + "[" + std::to_string(frame) + "]", "-depth", "8",
                        "PPM:" + out.string()});
    if (r.exitCode != 0) throw std::runtime_error("ImageMagick failed: " + r.err);
    return ParsePnm(ReadFileBytes(out));
}

// A short folder under /tmp for XDG_RUNTIME_DIR, since Unix socket paths made there have a small
// length limit. The earlier value is kept and set again on destruction.
ShortRuntimeDir::ShortRuntimeDir() {
    char tmpl[] = "/tmp/qvrt.XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("no runtime folder in /tmp");
    path_ = tmpl;
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) previous_ = previous;
    ::setenv("XDG_RUNTIME_DIR", tmpl, 1);
}

ShortRuntimeDir::~ShortRuntimeDir() {
    ::setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace qvtest
