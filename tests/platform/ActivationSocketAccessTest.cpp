// The activation socket of a first instance is for its own user: another local user is refused
// at connect, even where the folders above it let that user through.
#include "platform/Paths.h"
#include "platform/qt/SingleInstance.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr char kNobody[] = "65534";

// Connects to the socket as uid (a plain connect, no protocol); the result of the attempt.
qvtest::CommandResult ConnectAs(const std::string& uid, const fs::path& socket) {
    std::vector<std::string> argv;
    if (!uid.empty()) argv = {"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups"};
    argv.insert(argv.end(), {"/usr/bin/python3", "-c",
                             "import socket, sys\n"
                             "s = socket.socket(socket.AF_UNIX)\n"
                             "s.connect(sys.argv[1])\n",
                             socket.string()});
    return qvtest::Run(argv);
}

TEST(ActivationSocketAccess, AnotherUserCannotConnect) {
    if (::getuid() != 0) GTEST_SKIP() << "a second user needs root to switch to";
    for (const char* program : {"qvview", "qvbrowse"}) {
        SCOPED_TRACE(program);
        platform::SingleInstance first(program);
        ASSERT_TRUE(first.IsFirst());
        const fs::path socket = fs::path(platform::RuntimeFolder()) / (std::string(program) + ".socket");
        struct stat st {};
        ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 077, 0u) << "group or others may use the socket";

        // Let the other user through every folder down to the socket, so that only the socket's
        // own permissions stand in the way.
        for (fs::path dir = socket.parent_path(); dir != dir.root_path(); dir = dir.parent_path())
            fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
        EXPECT_EQ(ConnectAs("", socket).exitCode, 0) << "the owner connects";
        const auto other = ConnectAs(kNobody, socket);
        EXPECT_NE(other.exitCode, 0);
        EXPECT_NE(other.err.find("PermissionError"), std::string::npos) << other.err;
    }
}

} // namespace
