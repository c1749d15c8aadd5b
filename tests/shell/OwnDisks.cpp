// The disks the shell code sees in the tests and their helpers: those the test mounted itself,
// below the run's folder. What the machine has mounted besides is none of a test's business: a
// stick in /media shows in Computer and its trash in the Trash (which a test would then empty),
// and another test's disk that does not answer would hold up every look at the mounts. Set before
// main, so a helper of the test program started in its place sees the same.
#include "platform/shell/Volumes.h"

#include "platform/Mounts.h"

#include "tests/common/TestSupport.h"

#include <QFile>
#include <QStorageInfo>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace platform::shell;

namespace {

// Only the mounts below the run's folder are looked at, each as the system's mount table gives it.
std::vector<Mount> OwnDisks() {
    const char* run = std::getenv("QV_TEST_ROOT");
    const std::string root = run && *run ? run : qvtest::TestDir().string();
    std::vector<Mount> out;
    std::set<std::string> seen;
    for (const std::string& point : platform::MountPoints()) {
        if (point.rfind(root + "/", 0) != 0 || !seen.insert(point).second) continue;
        const QStorageInfo info(QFile::decodeName(QByteArray::fromStdString(point)));
        if (info.isValid() && info.isReady() && QFile::encodeName(info.rootPath()).toStdString() == point)
            out.push_back({point, info.name(), QString::fromLatin1(info.fileSystemType()), info.device()});
    }
    return out;
}

const bool ownDisksOnly = (SetMountSource(OwnDisks), true);

} // namespace
