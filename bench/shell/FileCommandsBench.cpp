// The file commands alone, for timing beside cp -a, mv and rm -rf (bench/filecommands.sh):
//   qvfilecmd copy|move DEST SOURCE...   the browser's paste of copied or cut entries
//   qvfilecmd delete PATH                deleting permanently
//   qvfilecmd trash PATH                 Move to Trash
//   qvfilecmd empty                      Empty Trash
// Every question is answered Replace All (a merge for folders); what the command says goes to
// stderr, and the exit code is 0 only when all was done.
#include "platform/shell/FileOperations.h"
#include "platform/shell/Trash.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

using namespace platform::shell;

namespace {

struct Answers : FileOpResponder {
    bool said = false;
    Answer AskReplace(const std::string&, Clash) override { return ReplaceAll; }
    bool AskMerge(const std::string&) override { return true; }
    void ReportError(const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        said = true;
    }
    bool Continue(std::uint64_t, std::uint64_t) override { return true; }
};

int Done(HResult hr, const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return hr == S_OK ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 3 && (args[0] == "copy" || args[0] == "move")) {
        Answers answers;
        const HResult hr = RunFileOperation(args[0] == "copy" ? FileOp::Copy : FileOp::Move, {args.begin() + 2, args.end()}, args[1], answers);
        return hr == S_OK && !answers.said ? 0 : 1;
    }
    std::string why;
    if (args.size() == 2 && args[0] == "delete") return Done(RemoveRecursively(args[1], &why), why);
    if (args.size() == 2 && args[0] == "trash") return Done(MoveToTrash(args[1], &why), why);
    if (args.size() == 1 && args[0] == "empty") return Done(EmptyTrash(&why), why);
    std::fprintf(stderr, "usage: qvfilecmd copy|move DEST SOURCE... | delete PATH | trash PATH | empty\n");
    return 2;
}
