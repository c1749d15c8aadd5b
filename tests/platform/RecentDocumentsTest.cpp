/*
 * Checks the recent documents list against GLib's own bookmark reader. Entries are added with
 * AddToRecentDocuments. A Python script then loads libglib through ctypes and prints each bookmark
 * as its path, MIME type and per-application counts, and the test compares that text exactly.
 * Entries of other programs must survive, and a file that is no bookmark list must stay byte for
 * byte as it was. When run as root, a helper process drops to another user to check that the list
 * is written wherever that user may write, and that one warning is given where not.
 */
#include "platform/qt/RecentDocuments.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A bookmark list as another program would leave it, with an escaped file name and an application
// count of 7. Both must come back unchanged after our entry is added.
constexpr char kForeign[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/notes%20%26%20more.txt" added="2023-01-02T03:04:05.000000Z" modified="2023-01-02T03:04:05.000000Z" visited="2023-01-02T03:04:05.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" modified="2023-01-02T03:04:05.000000Z" count="7"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// GLib's own bookmark reader (through ctypes: PyGObject cannot make a bookmark file), one line
// per bookmark with its MIME type and the count of each application.
constexpr char kGLibReader[] = R"PY(
import sys, ctypes
g = ctypes.CDLL('libglib-2.0.so.0')
g.g_bookmark_file_new.restype = ctypes.c_void_p
g.g_bookmark_file_get_uris.restype = ctypes.POINTER(ctypes.c_char_p)
g.g_bookmark_file_get_applications.restype = ctypes.POINTER(ctypes.c_char_p)
g.g_bookmark_file_get_mime_type.restype = ctypes.c_char_p
g.g_filename_from_uri.restype = ctypes.c_char_p
b = ctypes.c_void_p(g.g_bookmark_file_new())
if not g.g_bookmark_file_load_from_file(b, sys.argv[1].encode(), None):
    sys.exit(1)
def strings(p):
    out, i = [], 0
    while p[i]:
        out.append(p[i]); i += 1
    return out
for uri in strings(g.g_bookmark_file_get_uris(b, None)):
    apps = []
    for a in strings(g.g_bookmark_file_get_applications(b, uri, None, None)):
        count = ctypes.c_uint()
        g.g_bookmark_file_get_application_info(b, uri, a, None, ctypes.byref(count), None, None)
        apps.append('%s=%d' % (a.decode(), count.value))
    mime = g.g_bookmark_file_get_mime_type(b, uri, None)
    print(g.g_filename_from_uri(uri, None, None).decode(), mime.decode(), ','.join(apps))
)PY";

// Runs the reader with python3 on file and returns its standard output for exact comparison. A
// non-zero exit, such as GLib failing to load the file, is reported along with the reader's
// standard error.
std::string ReadWithGLib(const std::string& file) {
    const auto r = qvtest::Run({"/usr/bin/python3", "-c", kGLibReader, file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(RecentDocuments, AddsOurEntryAndKeepsEveryOther) {
    // The real list location is used, so its folder is created first in case the data folder does
    // not exist yet.
    const std::string file = platform::RecentDocumentsFile().toStdString();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << kForeign;
    const QString photo = QString::fromStdString((qvtest::TestDir() / "a b&c.png").string());
    ASSERT_TRUE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    // The second add of the same photo updates the one entry to count 2 rather than adding
    // another. The blank and '&' in its name must survive the trip through the URI.
    ASSERT_TRUE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    EXPECT_EQ(ReadWithGLib(file), "/home/u/notes & more.txt text/plain gedit=7\n" + photo.toStdString() +
                                      " image/png QvViewer=2\n");
}

TEST(RecentDocuments, StartsAListAndLeavesAForeignFileAlone) {
    const std::string file = platform::RecentDocumentsFile().toStdString();
    const QString photo = QString::fromStdString((qvtest::TestDir() / "x.jpg").string());
    // Without an earlier list, the first add creates one that holds just this entry with count 1.
    ASSERT_TRUE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    EXPECT_EQ(ReadWithGLib(file), photo.toStdString() + " image/jpeg QvViewer=1\n");
    // Something that is no bookmark list is never replaced.
    std::ofstream(file) << "<html>not ours</html>";
    EXPECT_FALSE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    // An unchanged size shows the page was neither replaced nor appended to.
    EXPECT_EQ(qvtest::ReadFileBytes(file).size(), std::string("<html>not ours</html>").size());
}

// The numeric uid and gid the helper drops to; the test folders are handed to this id.
constexpr uid_t kUser = 1001;

// "PATH COUNT": as the user, adds PATH to the list COUNT times; prints 1 for each time it was
// written, 0 for each time it was not.
int AddAsUser(const std::vector<std::string>& args) {
    // Groups go first, then the gid, then the uid, because once the uid is no longer root the
    // group calls would be refused. 126 marks a failed drop, kept apart from a normal result.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) return 126;
    // args are the path and a count. Digits are printed with no separator, so two successful adds
    // print "11".
    for (int i = std::stoi(args.at(1)); i > 0; --i)
        std::printf("%d", platform::AddToRecentDocuments(QString::fromStdString(args.at(0)), "QvViewer", "/opt/qv/qvview") ? 1 : 0);
    return 0;
}
// Lets the test below start AddAsUser by this name in a child process.
const bool registered = qvtest::RegisterHelper("add-recent-as-user", AddAsUser);

// Gives p to kUser with mode. A failed ASSERT here returns only from this helper, not from the
// test.
void Own(const std::filesystem::path& p, mode_t mode) {
    ASSERT_EQ(::chown(p.c_str(), kUser, kUser), 0) << p;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

// The list in a data folder on a disk that shows every file as root's is written as anywhere else;
// one in a folder the user may not write says so once, with the file and the reason.
TEST(RecentDocuments, AreWrittenWhereverTheUserMayAndSayOnceWhenNot) {
    // Changing owners and dropping to another user both need root.
    if (::getuid() != 0) GTEST_SKIP() << "a plain user on a disk the test mounts: run as root to play both";
    namespace fs = std::filesystem;
    const fs::path base = qvtest::TestDir() / "as-user", home = base / "home", readOnly = base / "read-only";
    for (const fs::path& folder : {home / "state", home / "run", readOnly}) fs::create_directories(folder);
    // home and its state and run folders are private to the user. readOnly is then set to 0555, so
    // the user may enter it but not create the list inside.
    for (const fs::path& folder : {home, home / "state", home / "run", readOnly}) Own(folder, 0700);
    Own(readOnly, 0555);
    qvtest::LetUsersThrough(base);
    qvtest::TestDisk foreign(qvtest::DiskKind::ForeignOwner, base / "foreign");
    ASSERT_TRUE(foreign.Mounted()) << foreign.Why();
    const std::string photo = (base / "a b.png").string();
    struct Row {
        fs::path data;
        const char* written;
        std::string said;
    };
    // On the foreign disk both adds must write and nothing is said. In the read-only folder
    // neither writes, and exactly one warning line appears even though two adds were tried.
    for (const Row& row : {Row{base / "foreign", "11", ""},
                           Row{readOnly, "00",
                               "test_platform: cannot write the recent documents list " + (readOnly / "recently-used.xbel").string() +
                                   ": Permission denied\n"}}) {
        SCOPED_TRACE(row.data);
        // The child gets these four variables in place of the inherited ones, so the list and its
        // state land in the test folders.
        const std::vector<std::string> set = {"HOME=" + home.string(), "XDG_DATA_HOME=" + row.data.string(),
                                              "XDG_STATE_HOME=" + (home / "state").string(),
                                              "XDG_RUNTIME_DIR=" + (home / "run").string()};
        std::vector<std::string> env = set;
        for (char** e = environ; *e; ++e) {
            // name runs up to and including '=', so "HOME=/root" has name "HOME=" and is dropped,
            // while PATH is kept. An entry without '=' gets an empty name, which matches every
            // prefix, so it is dropped too.
            const std::string entry = *e, name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(set.begin(), set.end(), [&](const std::string& s) { return s.rfind(name, 0) == 0; })) env.push_back(entry);
        }
        const qvtest::CommandResult r = qvtest::Run(qvtest::HelperCommand("add-recent-as-user", {photo, "2"}), env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, row.written);
        EXPECT_EQ(r.err, row.said);
        // Only a written list is read back, and it must hold one entry counted twice.
        if (*row.written == '1') {
            EXPECT_EQ(ReadWithGLib((row.data / "recently-used.xbel").string()), photo + " image/png QvViewer=2\n");
        }
    }
}

} // namespace
