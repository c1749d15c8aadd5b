#include "platform/Paths.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST(Paths, FileNameParts) {
    const struct {
        const char* in;
        const char* name;
        const char* ext;
        const char* path;
        const char* asBmp;
    } cases[] = {
        {"/home/u/pic.jpg", "pic.jpg", ".jpg", "/home/u/", "/home/u/pic.bmp"},
        {"pic", "pic", "", "", "pic.bmp"},
        {"a.tar.gz", "a.tar.gz", ".gz", "", "a.tar.bmp"},
        {"/v1.2/readme", "readme", "", "/v1.2/", "/v1.2/readme.bmp"}, // a dot in a folder is no extension
        {"/home/u/.hidden", ".hidden", ".hidden", "/home/u/", "/home/u/.bmp"},
        {"dir/", "", "", "dir/", "dir/.bmp"},
        {"name.", "name.", ".", "", "name.bmp"},
        {"C:\\x\\y.gif", "C:\\x\\y.gif", ".gif", "", "C:\\x\\y.bmp"}, // "\" is an ordinary character here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ExtractFileName(c.in), c.name) << c.in;
        EXPECT_EQ(platform::ExtractFileExt(c.in), c.ext) << c.in;
        EXPECT_EQ(platform::ExtractFilePath(c.in), c.path) << c.in;
        EXPECT_EQ(platform::ChangeFileExt(c.in, ".bmp"), c.asBmp) << c.in;
    }
    EXPECT_EQ(platform::ChangeFileExt("x/a.b", ""), "x/a");
}

TEST(Paths, ProgramFolderHoldsTheTestProgram) {
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder + platform::ExtractFileName(platform::ProgramFileName()), platform::ProgramFileName());
    EXPECT_EQ(platform::ExtractFileName(platform::ProgramFileName()), "test_platform");
}

TEST(Paths, PrivateTempFolderIsOwnedAndClosed) {
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = platform::PrivateTempFolder();
    EXPECT_EQ(folder, platform::PrivateTempFolder()) << "one folder per process";
    EXPECT_EQ(platform::ExtractFilePath(folder.substr(0, folder.size() - 1)), runtime + "/");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

} // namespace
