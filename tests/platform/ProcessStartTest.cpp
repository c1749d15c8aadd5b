// Starting programs from an argument list, never through a shell.
#include "platform/qt/ProcessStart.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <fstream>

namespace {

bool WaitForFile(const std::filesystem::path& p) {
    for (int i = 0; i < 250 && !std::filesystem::exists(p); ++i) ::usleep(20000);
    return std::filesystem::exists(p);
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProcessStart, ArgumentsReachTheProgramUnchangedAndShellOpenFindsProgramsOnThePath) {
    const auto dir = qvtest::TestDir();
    const auto out = dir / "args.txt";
    const auto script = dir / "record";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string() << "\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Blanks, quotes and shell words stay one argument each.
    ASSERT_TRUE(platform::StartProgram(QString::fromStdString(script.string()), {"a b", "$(touch x)", "'q'"}));
    ASSERT_TRUE(WaitForFile(out));
    EXPECT_EQ(ReadAll(out), "a b\n$(touch x)\n'q'\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    EXPECT_FALSE(platform::StartProgram(QString::fromStdString((dir / "missing").string())));
    EXPECT_FALSE(platform::StartProgram(""));

    std::filesystem::remove(out);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
    EXPECT_TRUE(platform::ShellOpen("record"));
    EXPECT_TRUE(WaitForFile(out));
    ::setenv("PATH", path.c_str(), 1);
}

} // namespace
