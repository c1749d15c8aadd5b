#pragma once
// Process-wide state of the shell modules: set up by the first ShellStartup scope and released
// by the last, in reverse order. main() makes one after the application object and before the
// first form, and destroys it after the last form. Main thread only.
#include "platform/Stream.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

// The operating-system version record the shell modules read.
struct TOSVersionInfo {
    std::uint32_t dwOSVersionInfoSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformId = 0;
    std::string szCSDVersion;
};

// The last "DirectoryCols" value read, kept beside the shared column-width stream.
struct TDirectoryColsCopy {
    std::uint8_t data[22] = {};
    int length = 0;
};

class ShellStartup {
public:
    ShellStartup();
    ~ShellStartup();
    ShellStartup(const ShellStartup&) = delete;
    ShellStartup& operator=(const ShellStartup&) = delete;

    static bool Active();
    // Version record: platform id 2 (NT-like), major, minor and build from the kernel release.
    static const TOSVersionInfo& OSVersion();
    static bool IsWinNT() { return OSVersion().dwPlatformId == 2; }
    // The version of the control library in use (Qt): most significant word major * 65536 +
    // minor, least significant micro * 65536.
    static std::uint32_t ComCtlVersionMS();
    static std::uint32_t ComCtlVersionLS();
    // The clipboard and drag format of item ID list arrays.
    static QString ShellIdListArrayFormat();
    // The column-width stream all shell lists share, and the record beside it; raise when no
    // scope is active.
    static platform::MemoryStream& ColumnWidthStream();
    static TDirectoryColsCopy& DirectoryColsCopy();

private:
    struct State;
    static State& Checked();
    static State* state_;
    static int uses_;
};
