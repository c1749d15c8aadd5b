// The shell modules' start-up in the programs that carry them.
#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"

#include <gtest/gtest.h>

#include <fstream>

// The viewer shows no shell control, yet starts the shell modules as the browser does: once, in
// its start-up, before its first form. Counted by a debugger's breakpoints in the real program.
TEST(ShellStartup, TheViewerStartsTheShellModulesOnceBeforeItsFrame) {
    if (!qvtest::HaveTool("/usr/bin/gdb")) GTEST_SKIP() << "gdb is not installed";
    qvtest::ShortRuntimeDir runtime;
    const auto script = qvtest::TestDir() / "count.gdb";
    std::ofstream(script) << "set pagination off\n"
                             "set breakpoint pending on\n"
                             "break ShellStartup::ShellStartup\n"
                             "commands\nsilent\ncontinue\nend\n"
                             "break TFrameForm::TFrameForm\n"
                             "commands\ninfo breakpoints\nkill\nquit\nend\n"
                             "run\n";
    const auto r = qvtest::Run({"/usr/bin/gdb", "-nx", "-batch", "-x", script.string(), "--args",
                                qvtest::ProgramPath("qvview").string()});
    // "info breakpoints" gives each breakpoint's lines, with how often it was hit.
    const auto first = r.out.find("\n1 "), second = r.out.find("\n2 ");
    ASSERT_TRUE(first != std::string::npos && second != std::string::npos && first < second) << r.out << r.err;
    const std::string startup = r.out.substr(first, second - first);
    EXPECT_NE(startup.find("already hit 1 time\n"), std::string::npos) << startup;
    EXPECT_NE(r.out.find("TFrameForm::TFrameForm"), std::string::npos) << r.out;
}
