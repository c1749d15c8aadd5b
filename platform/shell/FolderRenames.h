#pragma once
// Whether a disk keeps what a folder holds when the folder is renamed. Every kernel driver does;
// a young FUSE driver may not (fusefat writes the renamed folder's entry without its content, which
// is then lost). The file commands rename no folder that holds anything on such a disk: they copy
// it in place and remove the source where it is, as cp and mv do.
namespace platform::shell {

// For the disk that holds the folder open at dirFd (a handle of any kind). A FUSE disk is tried once
// per process, with a hidden folder of ours in that folder, renamed there and looked into; true
// when it cannot be tried (the folder takes no new entry).
bool KeepsRenamedFolders(int dirFd);

} // namespace platform::shell
