// The shell modules' start-up in the programs that carry them.
#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The viewer shows no shell control, yet starts the shell modules as the browser does: once, after
// its application object and before its first form. What the start does is ask the kernel for its
// name and version (uname), which nothing else in the viewer's start asks for; the application
// object has loaded its platform plugin, and the frame's constructor ends the run. A debugger
// reports the three in the order they happen.
TEST(ShellStartup, TheViewerStartsTheShellModulesOnceBeforeItsFrame) {
    if (!qvtest::HaveTool("/usr/bin/gdb")) GTEST_SKIP() << "gdb is not installed";
    qvtest::ShortRuntimeDir runtime;
    const auto script = qvtest::TestDir() / "order.gdb";
    std::ofstream(script) << "set pagination off\n"
                             "set breakpoint pending on\n"
                             "catch load /platforms/libq\n"
                             "commands\nsilent\necho <application>\\n\ncontinue\nend\n"
                             // Stops at the call and at the return: only the call is counted.
                             "catch syscall uname\n"
                             "commands\ncontinue\nend\n"
                             "break TFrameForm::TFrameForm\n"
                             "commands\nsilent\necho <frame>\\n\nkill\nquit\nend\n"
                             "run\n";
    const auto r = qvtest::Run({"/usr/bin/gdb", "-nx", "-batch", "-x", script.string(), "--args",
                                qvtest::ProgramPath("qvview").string()});
    std::vector<std::string> events;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "<application>" || line == "<frame>") events.push_back(line);
        else if (line.find("(call to syscall uname)") != std::string::npos) events.push_back("<uname>");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"<application>", "<uname>", "<frame>"})) << r.out << r.err;
}
