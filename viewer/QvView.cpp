// qvview: the viewer/editor program.
#include "imageui/PGImagePrefetch.h"
#include "platform/qt/Application.h"
#include "platform/qt/StartupChecks.h"
#include "platform/twain/SourceManager.h"
#include "shell/ShellStartup.h"
#include "viewer/Startup.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (const std::string missing = platform::PrepareDisplay(argc, argv); !missing.empty()) {
        std::fprintf(stderr, "qvview: %s\n", missing.c_str());
        return 1;
    }
    platform::SettleHomeFolder();
    platform::SettleRuntimeFolder();
    // The image named on the command line is read while Qt and the windows start.
    const TPGImagePrefetch prefetch(ReadAheadFile(argc, argv));
    platform::Application app(argc, argv);
    // The shell modules start with the program, as in the browser, though it shows no shell control.
    ShellStartup shell;
    const int code = RunViewer(app);
    // The windows are gone; the backends' statics, which their exit code uses, still stand.
    twain::EndSourceManager();
    return code;
}
