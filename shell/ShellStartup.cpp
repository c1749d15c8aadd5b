// Start-up and shut-down of the shell modules. COM, OLE, shell32 and the shell allocator have
// nothing to do here: X11 selections and XDND come with Qt's application object, and item ID
// lists own their memory.
#include "shell/ShellStartup.h"

#include "platform/Exception.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/Trash.h"

#include <QLibraryInfo>
#include <QVersionNumber>

#include <cstdio>
#include <sys/utsname.h>

struct ShellStartup::State {
    TOSVersionInfo version;
    std::uint32_t comCtlMS = 0;
    std::uint32_t comCtlLS = 0;
    platform::MemoryStream widths;
    TDirectoryColsCopy directoryCols;
};

ShellStartup::State* ShellStartup::state_ = nullptr;
int ShellStartup::uses_ = 0;

namespace {

TOSVersionInfo ReadOSVersion() {
    TOSVersionInfo v;
    v.dwOSVersionInfoSize = 148;
    v.dwPlatformId = 2;
    utsname u {};
    if (::uname(&u) == 0) {
        unsigned n[3] = {0, 0, 0};
        std::sscanf(u.release, "%u.%u.%u", &n[0], &n[1], &n[2]);
        v.dwMajorVersion = n[0];
        v.dwMinorVersion = n[1];
        v.dwBuildNumber = n[2];
        v.szCSDVersion = std::string(u.version).substr(0, 127);
    }
    return v;
}

} // namespace

ShellStartup::ShellStartup() {
    if (uses_++ > 0) return;
    // Before either program sweeps what its killed runs left: old content that cannot go back into
    // its file goes to the trash.
    platform::shell::LendTrashToSweep();
    state_ = new State;
    state_->version = ReadOSVersion();
    const QVersionNumber qt = QLibraryInfo::version();
    state_->comCtlMS = static_cast<std::uint32_t>(qt.majorVersion()) * 65536u + static_cast<std::uint32_t>(qt.minorVersion());
    state_->comCtlLS = static_cast<std::uint32_t>(qt.microVersion()) * 65536u;
}

ShellStartup::~ShellStartup() {
    if (--uses_ > 0) return;
    delete state_;
    state_ = nullptr;
}

bool ShellStartup::Active() { return state_ != nullptr; }

ShellStartup::State& ShellStartup::Checked() {
    if (!state_) throw platform::Exception("The shell modules are not started");
    return *state_;
}

const TOSVersionInfo& ShellStartup::OSVersion() { return Checked().version; }
std::uint32_t ShellStartup::ComCtlVersionMS() { return Checked().comCtlMS; }
std::uint32_t ShellStartup::ComCtlVersionLS() { return Checked().comCtlLS; }
QString ShellStartup::ShellIdListArrayFormat() { return QString::fromLatin1(platform::shell::kShellIdListArrayMime); }
platform::MemoryStream& ShellStartup::ColumnWidthStream() { return Checked().widths; }
TDirectoryColsCopy& ShellStartup::DirectoryColsCopy() { return Checked().directoryCols; }
