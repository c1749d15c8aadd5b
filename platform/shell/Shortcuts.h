#pragma once
// Resolving the two Linux kinds of shortcut: symbolic links and .desktop entries.
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"

#include <QString>

#include <cstdint>
#include <string>

namespace platform::shell {

constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;

struct ShortcutInfo {
    std::string targetPath;
    char resolved = 0; // '?' once every read up to the hot key succeeded
    QString description;
    QString arguments;
    std::string iconPath;
    int iconIndex = 0;
    std::string workingDirectory;
    int showCommand = 0;
    std::uint16_t hotKey = 0;
    ItemIdList targetPidl;               // only when asked for
    std::uint32_t targetAttributes = 0;  // the target's find data: FILE_ATTRIBUTE_DIRECTORY
};

// A symbolic link: its target (realpath) and the target's attributes. A .desktop file:
// Type=Link gives the local path of its URL; Type=Application the first Exec word found on PATH
// as target and the rest as arguments; Comment (else Name) the description, Icon the icon,
// Path the working folder. Show command 1, hot key 0. The first failing step returns its code.
HResult ResolveShortcut(const std::string& path, ShortcutInfo& info, bool wantList);

// Whether path names a .desktop file (by its extension).
bool IsDesktopEntryName(const std::string& path);

} // namespace platform::shell
