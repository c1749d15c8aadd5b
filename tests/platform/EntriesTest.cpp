#include "platform/Entries.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// An entry put back beside a name taken meanwhile: the first free "NAME (n)", a file's extension
// kept last, and beside the entry itself when the name's folder is gone.
TEST(Entries, RenameToFreeNameNeverReplaces) {
    struct Case {
        const char* name;
        bool folder;                    // the entry moved is a folder
        std::vector<const char*> taken; // below d
        const char* to;                 // below the test folder
        const char* expected;           // below the test folder
    } cases[] = {
        {"a free name", false, {}, "d/photo.jpg", "d/photo.jpg"},
        {"a file", false, {"photo.jpg"}, "d/photo.jpg", "d/photo (2).jpg"},
        {"a file, twice over", false, {"photo.jpg", "photo (2).jpg"}, "d/photo.jpg", "d/photo (3).jpg"},
        {"a folder with a dot", true, {"v1.2"}, "d/v1.2", "d/v1.2 (2)"},
        {"a hidden file", false, {".profile"}, "d/.profile", "d/.profile (2)"},
        {"its folder gone", false, {}, "gone/photo.jpg", "s/photo.jpg"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = qvtest::TestDir() / std::to_string(n++);
        fs::create_directories(dir / "s");
        fs::create_directories(dir / "d");
        for (const char* t : c.taken) std::ofstream(dir / "d" / t) << "the user's";
        const fs::path hidden = dir / "s" / ".x.AB12CD";
        if (c.folder) fs::create_directory(hidden);
        else std::ofstream(hidden) << "moved";
        std::string at;
        ASSERT_EQ(platform::RenameToFreeName(hidden.string(), (dir / c.to).string(), at), 0);
        EXPECT_EQ(at, (dir / c.expected).string());
        EXPECT_TRUE(fs::exists(dir / c.expected));
        EXPECT_FALSE(fs::exists(hidden));
        for (const char* t : c.taken) EXPECT_TRUE(fs::is_regular_file(dir / "d" / t)) << t;
    }
}

} // namespace
