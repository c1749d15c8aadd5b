#pragma once
// The class library's file-name routines with "/" as the only separator, and the program's folders.
#include <string>

namespace platform {

// The part after the last "/": "a/b.c" -> "b.c".
std::string ExtractFileName(const std::string& fileName);
// The extension with its dot, from the last "." of the name part ("a/b.tar.gz" -> ".gz"); empty when none.
std::string ExtractFileExt(const std::string& fileName);
// The folder part with its trailing "/" ("a/b.c" -> "a/"); empty for a bare name.
std::string ExtractFilePath(const std::string& fileName);
// The name with its extension replaced by ext, which brings its own dot (empty removes the extension).
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// Full path of the running program.
std::string ProgramFileName();
// Folder of the running program, with a trailing "/".
std::string ProgramFolder();

// This process's private temporary folder for big working files, with a trailing "/": made
// exclusively with mode 0700 on first use as "qvviewer-tmp-XXXXXX" under $TMPDIR, else /tmp (never
// the RAM-backed runtime folder), and removed when the process ends. The process keeps a lock on
// a file in it for its lifetime, so a folder left by a crash can be told from one in use.
// Raises platform::Exception when no folder can be made.
std::string PrivateTempFolder();

// The emulated Windows folder (INI files, logs of the kit): $XDG_CONFIG_HOME/qvviewer (else
// ~/.config/qvviewer), without a trailing "/", made with mode 0700 on first use.
std::string WindowsFolder();
// The emulated system folder: WindowsFolder() + "/system", without a trailing "/", made 0700.
std::string SystemFolder();
// The folder of every log: $XDG_STATE_HOME/qvviewer (else ~/.local/state/qvviewer), without a
// trailing "/", made 0700 on first use.
std::string LogFolder();
// The runtime folder for locks and sockets: $XDG_RUNTIME_DIR when it is a folder of our own with
// mode 0700, else $TMPDIR (or /tmp) + "/qvviewer-<uid>" made 0700 and checked the same way (one
// line on stderr says why XDG_RUNTIME_DIR was passed over); without a trailing "/". Raises
// platform::Exception, saying why, when no safe folder exists.
std::string RuntimeFolder();

// Puts what was made, renamed or removed in folder on the disk (fsync of the folder itself);
// false with errno set when it could not.
bool SyncFolder(const std::string& folder);

// Removes the private temporary folders of our own processes that have ended (a crash leaves
// them behind) under the same parent folder: those whose lock nobody holds, and lock-less ones
// older than a minute (a process may be between making its folder and locking it). Then carries
// out what such processes left unfinished (SweepUnfinishedEntries). Returns how many folders went.
int RemoveStalePrivateTempFolders();
// The working folders alone, under one parent folder only.
int RemoveStalePrivateTempFolders(const std::string& base);

} // namespace platform
