#pragma once
// Copying, moving and linking files and folders for pastes, drops and Send To: recursive,
// never overwriting without asking, run on the main thread in 1 MiB steps so that the call
// returns when the work is done (a progress dialog with Cancel shows after 500 ms).
#include "platform/shell/HResult.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform::shell {

enum class FileOp { Copy, Move, Link };

// Where the engine asks and reports; tests replace it.
class FileOpResponder {
public:
    enum Answer { Replace, Skip, ReplaceAll, SkipAll, Cancel };
    // What an entry of the destination would be replaced with. A folder meeting a folder is
    // merged instead (AskMerge).
    enum Clash { FileOverFile, FileOverFolder, FolderOverFile };
    virtual ~FileOpResponder() = default;
    // An entry of that name exists in the destination. Replace All and Skip All hold for the
    // later clashes of the same kind only: a file never replaces a folder, nor a folder a file,
    // on an answer given about other kinds.
    virtual Answer AskReplace(const std::string& target, Clash clash) = 0;
    // A folder of that name exists: merge the two (true) or skip this one.
    virtual bool AskMerge(const std::string& folder) = 0;
    virtual void ReportError(const QString& text) = 0;
    // Progress in bytes; false cancels.
    virtual bool Continue(std::uint64_t done, std::uint64_t total) = 0;
};

// Asks through Ask(), reports through ShowError(), shows a window-modal progress dialog after 500 ms.
std::unique_ptr<FileOpResponder> NewDialogResponder(QWidget* window);

// Copies, moves or links sources into destFolder. A move renames on one volume; across volumes
// it copies and deletes each source only after its copy succeeded, and only what it copied as it
// still is (what was saved over it or into it meanwhile stays, and is reported). Links stay links; modes and
// times are kept; FIFOs, sockets and devices are skipped with an error. A folder into itself or
// below itself is refused; moving into the items' own folder does nothing; copying there names
// the copy "NAME (copy).ext", "NAME (copy 2).ext", ...; linking there "Link to NAME". A cancelled
// copy removes its partial file. An entry that is the source, what the source leads to, or holds
// or lies in either, is never replaced (that item is refused). A new entry is made complete under a
// temporary name beside its place and only then put there, so a failed or cancelled one leaves
// the old entry as it was, and nothing of its own: its folders, read-only ones too, are given
// their rights back to be removed, and what still cannot be keeps its record for the next start
// to remove. Only what the command made goes, known by identity: a copy is made through handles
// on its own folders, and where others may rename in the folder, what they put at its hidden name
// meanwhile is left as it is (and reported). No removal crosses into a disk mounted below what it
// removes. A kill at any step leaves each entry whole once the next start swept.
// That holds because each step that hides, replaces or removes an entry is recorded first
// (platform/UnfinishedEntries.h): a step whose record cannot be written (its disk is full, no
// private folder exists) is not taken, and the command stops there and says why. A folder that
// cannot be read whole is neither copied nor merged, and says so. S_OK when everything was done,
// S_FALSE when something was skipped, refused, failed or cancelled; a failure when destFolder is
// no folder.
HResult RunFileOperation(FileOp op, const std::vector<std::string>& sources, const std::string& destFolder,
                         FileOpResponder& responder);

// The name of a copy made in the original's own folder.
std::string CopyName(const std::string& folder, const std::string& name);

} // namespace platform::shell
