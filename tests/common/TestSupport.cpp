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
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {

namespace {
std::filesystem::path g_testDir;

} // namespace

void SetTestDir(const std::filesystem::path& dir) { g_testDir = dir; }

// A helper process has no test of its own: it works in its test's TMPDIR, never in the
// working folder, where helpers of tests running side by side would overwrite each other.
std::filesystem::path TestDir() { return g_testDir.empty() ? std::filesystem::temp_directory_path() : g_testDir; }

std::filesystem::path SourceDir() { return QV_SOURCE_DIR; }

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
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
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
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {
std::map<std::string, HelperMain>& Helpers() {
    static std::map<std::string, HelperMain> helpers;
    return helpers;
}
} // namespace

bool RegisterHelper(const std::string& name, HelperMain main) {
    Helpers()[name] = main;
    return true;
}

std::vector<std::string> HelperCommand(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::filesystem::read_symlink("/proc/self/exe").string(), "--qv-helper", name};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

int RunHelperIfAsked(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--qv-helper") return -1;
    const auto it = Helpers().find(argv[2]);
    if (it == Helpers().end()) return 127;
    return it->second(std::vector<std::string>(argv + 3, argv + argc));
}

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
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
}

HelperPipe::~HelperPipe() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::string StderrOf(const std::function<void()>& f) {
    const std::filesystem::path file = TestDir() / "stderr.txt";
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
    const auto bytes = ReadFileBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

bool HaveTool(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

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
    return std::uintmax_t(st.f_bavail) * st.f_frsize;
}

LoopDisk::LoopDisk(const std::filesystem::path& at, int megabytes) : at_(at) {
    std::filesystem::create_directories(at);
    image_ = at.parent_path() / (at.filename().string() + ".ext4");
    std::ofstream(image_).close();
    std::filesystem::resize_file(image_, std::uintmax_t(megabytes) << 20);
    if (Run({"/sbin/mkfs.ext4", "-q", "-F", image_.string()}).exitCode != 0) return;
    for (int i = 0; i < 2; ++i) {
        const CommandResult r = Run({"/sbin/losetup", "--find", "--show", image_.string()});
        if (r.exitCode != 0) return;
        devices_.push_back(r.out.substr(0, r.out.find('\n')));
    }
    mounted_ = ::mount(devices_[0].c_str(), at.c_str(), "ext4", 0, nullptr) == 0;
}

bool LoopDisk::MountAgain() {
    if (!mounted_ || ::umount2(at_.c_str(), 0) != 0) return false;
    // Mounted in another mount namespace too (a confined program's copy), the file system lives on
    // until that copy goes; mounted again through the other device meanwhile, it would be mounted
    // twice. A device no file system holds any more opens exclusively.
    const std::string released = devices_[current_];
    const bool free = WaitUntil(
        [&] {
            const int fd = ::open(released.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        },
        30000);
    if (!free) return mounted_ = false;
    current_ = 1 - current_;
    mounted_ = ::mount(devices_[current_].c_str(), at_.c_str(), "ext4", 0, nullptr) == 0;
    return mounted_;
}

LoopDisk::~LoopDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    for (const std::string& d : devices_) Run({"/sbin/losetup", "-d", d});
    std::error_code ec;
    std::filesystem::remove(image_, ec);
}

const char* TestDisk::Name(DiskKind kind) {
    switch (kind) {
    case DiskKind::Tmpfs: return "tmpfs";
    case DiskKind::Ext4: return "ext4";
    case DiskKind::Btrfs: return "btrfs";
    case DiskKind::Overlay: return "overlay";
    case DiskKind::ForeignOwner: return "bindfs";
    }
    return "";
}

bool TestDisk::Fail(const std::string& why) {
    why_ = std::string(Name(kind_)) + " cannot be mounted here: " + why;
    return false;
}

bool TestDisk::MountImage(const char* type, const std::vector<std::string>& mkfs) {
    image_ = at_.parent_path() / (at_.filename().string() + "." + type);
    std::ofstream(image_).close();
    std::filesystem::resize_file(image_, std::uintmax_t(megabytes_) << 20);
    std::vector<std::string> make = mkfs;
    make.push_back(image_.string());
    if (const CommandResult r = Run(make); r.exitCode != 0) return Fail(make[0] + ": " + r.err);
    const CommandResult r = Run({"/sbin/losetup", "--find", "--show", image_.string()});
    if (r.exitCode != 0) return Fail("losetup: " + r.err);
    device_ = r.out.substr(0, r.out.find('\n'));
    if (::mount(device_.c_str(), at_.c_str(), type, 0, nullptr) != 0) return Fail(std::string("mount: ") + std::strerror(errno));
    return true;
}

TestDisk::TestDisk(DiskKind kind, const std::filesystem::path& at, int megabytes,
                   const std::function<void(const std::filesystem::path&)>& fillLower)
    : at_(at), kind_(kind), megabytes_(megabytes) {
    std::filesystem::create_directories(at);
    if (::geteuid() != 0) {
        Fail("only root may mount a disk");
        return;
    }
    switch (kind) {
    case DiskKind::Tmpfs:
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + std::to_string(megabytes) + "m").c_str()) == 0 ||
                   Fail(std::strerror(errno));
        break;
    case DiskKind::Ext4: mounted_ = MountImage("ext4", {"/sbin/mkfs.ext4", "-q", "-F"}); break;
    case DiskKind::Btrfs:
        mounted_ = HaveTool("/sbin/mkfs.btrfs") ? MountImage("btrfs", {"/sbin/mkfs.btrfs", "-q", "-f"})
                                                : Fail("/sbin/mkfs.btrfs is missing (btrfs-progs)");
        break;
    case DiskKind::Overlay: {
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
        const CommandResult r = Run({"/usr/bin/bindfs", "-o", "allow_other", "--force-user=root", "--force-group=root",
                                     "--perms=a+rwX", aside_.string(), at.string()});
        mounted_ = r.exitCode == 0 || Fail("bindfs: " + r.err);
        break;
    }
    }
    if (mounted_) ::chmod(at.c_str(), 0777);
}

TestDisk::~TestDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    upper_.reset();
    if (!device_.empty()) Run({"/sbin/losetup", "-d", device_});
    std::error_code ec;
    if (!image_.empty()) std::filesystem::remove(image_, ec);
    if (!aside_.empty()) std::filesystem::remove_all(aside_, ec);
}

void ChildProcess::Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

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

void LetUsersThrough(const std::filesystem::path& path) {
    for (std::filesystem::path p = path; p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | 0111);
    }
}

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

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

struct stat StatusOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

std::vector<std::string> HiddenIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    ++pos;
    const std::size_t n = static_cast<std::size_t>(img.width) * img.height;
    if (bytes.size() < pos + n * (grey ? 1 : 3)) throw std::runtime_error("short PNM");
    img.rgb.resize(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) img.rgb[i * 3 + c] = grey ? bytes[pos + i] : bytes[pos + i * 3 + c];
    }
    return img;
}

RgbImage DecodeWithImageMagick(const std::filesystem::path& file, int frame) {
    const auto out = TestDir() / "im-decode.ppm";
    const auto r = Run({"/usr/bin/convert", file.string() + "[" + std::to_string(frame) + "]", "-depth", "8",
                        "PPM:" + out.string()});
    if (r.exitCode != 0) throw std::runtime_error("ImageMagick failed: " + r.err);
    return ParsePnm(ReadFileBytes(out));
}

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
