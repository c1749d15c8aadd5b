// Test entry point: an offscreen application object and a fresh HOME/XDG/TMPDIR folder per test.
#include "TestSupport.h"

#include "platform/qt/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qvtest {
void SetTestDir(const std::filesystem::path& dir);
}

namespace {

// HOME, the XDG folders, TMPDIR and SANE's configuration point into dir; no desktop is named.
void SetHermeticEnvironment(const std::filesystem::path& dir, bool withTmp) {
    for (const char* sub : {"home", "config", "data", "state", "cache", "runtime", "sane", "tmp"}) {
        if (std::string(sub) == "tmp" && !withTmp) continue;
        std::filesystem::create_directories(dir / sub);
    }
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    ::setenv("SANE_CONFIG_DIR", (dir / "sane").c_str(), 1);
    if (withTmp) ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

class HermeticFolders : public ::testing::EmptyTestEventListener {
public:
    explicit HermeticFolders(std::filesystem::path root) : root_(std::move(root)) {}

    void OnTestStart(const ::testing::TestInfo& info) override {
        const auto dir = root_ / (std::string(info.test_suite_name()) + "." + info.name());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        SetHermeticEnvironment(dir, true);
        qvtest::SetTestDir(dir / "tmp");
    }

private:
    std::filesystem::path root_;
};

} // namespace

int main(int argc, char** argv) {
    if (const int rc = qvtest::RunHelperIfAsked(argc, argv); rc >= 0) return rc;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    char tmpl[] = "/tmp/qvtest.XXXXXX";
    const char* root = ::mkdtemp(tmpl);
    if (!root) return 2;
    // Where the test's own disks are mounted, for the test and the helpers it starts to see them alone.
    ::setenv("QV_TEST_ROOT", root, 1);
    // Qt reads these when the application starts: give it a hermetic set first.
    const std::filesystem::path base(root);
    SetHermeticEnvironment(base / "app", false);
    platform::Application app(argc, argv);
    // Tests answer message boxes themselves; without their own hook the answer is OK, never a
    // modal box that nobody closes. An exception reaching the event loop fails the test.
    platform::SetMessageBoxHook(nullptr);
    platform::Application::SetErrorBoxHook([](const QString& text, const QString&) {
        ADD_FAILURE() << "exception reached the event loop: " << text.toStdString();
    });
    ::testing::UnitTest::GetInstance()->listeners().Append(new HermeticFolders(base));
    const int rc = RUN_ALL_TESTS();
    if (!std::getenv("QV_KEEP_TEST_DIRS")) {
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    return rc;
}
