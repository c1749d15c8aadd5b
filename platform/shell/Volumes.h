#pragma once
// Mounted volumes as the Computer folder lists them, and Windows-style drive types of paths.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::shell {

constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

struct Volume {
    std::string path;   // mount point
    QString label;      // volume label; may be empty
    QString fileSystem; // "ext4", "nfs4", ...
    int driveType = DRIVE_FIXED;
};

// A mount as the system reports it.
struct Mount {
    std::string root;
    QString label;
    QString fileSystem;
    QByteArray device;
};
// Where the mounts come from: the system's mount table unless set (tests feed their own). Returns
// the previous source.
using MountSource = std::function<std::vector<Mount>()>;
MountSource SetMountSource(MountSource source);

// The mounts there are, valid and ready, from the mount source; and the one whose top folder is
// root, looked at alone (a dead network disk elsewhere does not hold it up).
std::vector<Mount> Mounts();
std::optional<Mount> MountAt(const std::string& root);
// Whether path lies where Computer lists disks: below /media/, /run/media/, /mnt/ or the home folder.
bool InListedPlace(const std::string& path);
// Whether a file system of this type is the system's own (proc, cgroup, an overlay, ...).
bool IsSystemFileSystem(const QString& fileSystem);
// The volumes Computer lists after "/": valid and ready mounts under /media/, /run/media/, /mnt/
// or the home folder, not of a system type.
std::vector<Volume> ListedVolumes();
// The drive type of the volume holding path (cached per device until ListedVolumes runs again).
int DriveType(const std::string& path);
// Drive type of a mount from its file-system type, device and mount point.
int DriveTypeOf(const QString& fileSystem, const QByteArray& device, const std::string& mountPoint);

} // namespace platform::shell
