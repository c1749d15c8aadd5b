// Mounted volumes and drive types from the mount table, QStorageInfo and sysfs.
#include "platform/shell/Volumes.h"

#include "platform/Mounts.h"
#include "platform/shell/ShellFolder.h"

#include <QFile>
#include <QStorageInfo>

#include <algorithm>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace platform::shell {

namespace {

// The list reads attributes off the GUI thread too.
std::mutex& DriveTypeMutex() {
    // A function-local static so the mutex exists before its first use from any thread. It guards
    // DriveTypeCache, which ListedVolumes and DriveType can both reach from different threads.
    static std::mutex mutex;
    return mutex;
}

// Maps a device number (st_dev) to its drive type, so every path on one device gets one answer. It
// is read and written only under DriveTypeMutex, and ListedVolumes empties it so types are worked
// out afresh.
std::map<dev_t, int>& DriveTypeCache() {
    static std::map<dev_t, int> cache;
    return cache;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Whether the block device behind a mount is marked removable in sysfs.
bool RemovableDevice(const QByteArray& device) {
    // Only paths below /dev/ name a block device that sysfs can describe; anything else counts as
    // not removable.
    if (!device.startsWith("/dev/")) return false;
    // mid(5) drops "/dev/", so "/dev/sdb1" leaves "sdb1".
    QByteArray name = device.mid(5);
    // A partition's disk: strip the partition number (sdb1 -> sdb, mmcblk0p1 -> mmcblk0).
    for (int tries = 0; tries < 2 && !name.isEmpty(); ++tries) {
        // The first try uses the whole name; the second uses the name with its partition part
        // stripped. For "sdb1", /sys/block/sdb1 is tried first, then "sdb". For "mmcblk0p1", the
        // digits go to give "mmcblk0p", then the 'p' goes to give "mmcblk0".
        QFile f("/sys/block/" + QString::fromLocal8Bit(name) + "/removable");
        // Only a first byte of '1' means removable. A file that opens but reads anything else
        // gives false at once, and the stripped name is not tried.
        if (f.open(QIODevice::ReadOnly)) return f.read(1) == "1";
        while (!name.isEmpty() && name.back() >= '0' && name.back() <= '9') name.chop(1);
        if (name.endsWith('p')) name.chop(1);
    }
    return false;
}

} // namespace

bool IsSystemFileSystem(const QString& fs) {
    // Overlay counts as a system type here, so an overlay mount is never listed. The "cgroup"
    // prefix covers both cgroup and cgroup2.
    static const QStringList system = {"proc", "sysfs", "devpts", "devtmpfs", "autofs", "squashfs",
                                       "fuse.gvfsd-fuse", "fuse.portal", "debugfs", "tracefs", "securityfs",
                                       "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl",
                                       "binfmt_misc", "overlay", "nsfs", "efivarfs", "rpc_pipefs"};
    return system.contains(fs) || fs.startsWith("cgroup");
}

int DriveTypeOf(const QString& fs, const QByteArray& device, const std::string& mountPoint) {
    static const QStringList ram = {"tmpfs", "ramfs"};
    static const QStringList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "davfs", "9p"};
    // The order decides: RAM and network types win before the removable test. So a tmpfs under
    // /media is DRIVE_RAMDISK, and an iso9660 image on a USB stick is DRIVE_CDROM.
    if (ram.contains(fs)) return DRIVE_RAMDISK;
    if (remote.contains(fs)) return DRIVE_REMOTE;
    if (fs == "iso9660" || fs == "udf") return DRIVE_CDROM;
    // A mount point under /media/ or /run/media/ counts as removable even when sysfs says the disk
    // is not; /mnt/ does not.
    if (RemovableDevice(device) || StartsWith(mountPoint, "/media/") || StartsWith(mountPoint, "/run/media/"))
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

namespace {

MountSource& CurrentMountSource() {
    // Default-constructed and so empty, which makes Mounts and MountAt read the real system until
    // SetMountSource installs a source.
    static MountSource source;
    return source;
}

// Every mount in the system's table, as QStorageInfo describes each, but those in the system's own
// folders. QStorageInfo's own list also leaves out disks that give no size, as a FUSE driver may
// (fusefat): MountAt finds those, and so must this list, for the Trash to find what went there.
std::vector<Mount> SystemMounts() {
    std::vector<Mount> out;
    for (const std::string& root : platform::MountPoints()) {
        // Mounts in the kernel's own trees are dropped by path before any QStorageInfo query is
        // made for them.
        const bool system = root == "/dev" || root == "/proc" || root == "/sys" || StartsWith(root, "/dev/") ||
                            StartsWith(root, "/proc/") || StartsWith(root, "/sys/") || StartsWith(root, "/var/run/") ||
                            StartsWith(root, "/var/lock/");
        if (system) continue;
        const QStorageInfo info(QFile::decodeName(QByteArray::fromStdString(root)));
        // Skips a mount that is not ready, one whose QStorageInfo resolves to a different top
        // folder than the table's root, and rootfs entries.
        if (!info.isValid() || !info.isReady() || QFile::encodeName(info.rootPath()).toStdString() != root ||
            info.fileSystemType() == "rootfs")
            continue;
        // Mounted over, the earlier mount is out of sight.
        out.erase(std::remove_if(out.begin(), out.end(), [&](const Mount& m) { return m.root == root; }), out.end());
        out.push_back({root, info.name(), QString::fromLatin1(info.fileSystemType()), info.device()});
    }
    return out;
}

} // namespace

MountSource SetMountSource(MountSource source) {
    // Swapping hands back the previous source. Passing an empty function returns Mounts and
    // MountAt to the system table.
    std::swap(CurrentMountSource(), source);
    return source;
}

std::vector<Mount> Mounts() { return CurrentMountSource() ? CurrentMountSource()() : SystemMounts(); }

std::optional<Mount> MountAt(const std::string& root) {
    // A set source has no per-path query, so the whole list is searched for an exact root match.
    if (CurrentMountSource()) {
        for (const Mount& m : CurrentMountSource()())
            if (m.root == root) return m;
        return std::nullopt;
    }
    const QStorageInfo info(QFile::decodeName(QByteArray::fromStdString(root)));
    // A path inside a mount, not at its top, resolves to the mount's root and so gives nullopt.
    // For example, "/media/x/sub" resolves to "/media/x".
    if (!info.isValid() || !info.isReady() || QFile::encodeName(info.rootPath()).toStdString() != root) return std::nullopt;
    return Mount {root, info.name(), QString::fromLatin1(info.fileSystemType()), info.device()};
}

bool InListedPlace(const std::string& path) {
    const std::string home = HomePath();
    // Appending "/" keeps the home folder itself out, and a sibling such as "/home/u2" does not
    // match "/home/u". A mount point must lie strictly below one of these folders.
    return StartsWith(path, "/media/") || StartsWith(path, "/run/media/") || StartsWith(path, "/mnt/") ||
           (!home.empty() && StartsWith(path, home + "/"));
}

std::vector<Volume> ListedVolumes() {
    {
        const std::lock_guard lock(DriveTypeMutex());
        DriveTypeCache().clear();
    }
    std::vector<Volume> out;
    for (const Mount& m : Mounts()) {
        if (IsSystemFileSystem(m.fileSystem) || !InListedPlace(m.root)) continue;
        out.push_back({m.root, m.label, m.fileSystem, DriveTypeOf(m.fileSystem, m.device, m.root)});
    }
    return out;
}

int DriveType(const std::string& path) {
    struct stat st {};
    // A path that cannot be stat'ed gives DRIVE_UNKNOWN and is not cached, so a later call tries
    // again.
    if (::stat(path.c_str(), &st) != 0) return DRIVE_UNKNOWN;
    const std::lock_guard lock(DriveTypeMutex());
    auto& cache = DriveTypeCache();
    // A hit returns the type worked out for an earlier path on the same device, until
    // ListedVolumes clears the cache.
    if (const auto it = cache.find(st.st_dev); it != cache.end()) return it->second;
    const QStorageInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    // The mount's root, not path, is what the /media/ and /run/media/ prefix test sees. The lock
    // stays held across this query, so concurrent lookups wait for one another.
    const int type = info.isValid() ? DriveTypeOf(QString::fromLatin1(info.fileSystemType()), info.device(),
                                                  QFile::encodeName(info.rootPath()).toStdString())
                                    : DRIVE_UNKNOWN;
    cache[st.st_dev] = type;
    return type;
}

} // namespace platform::shell
