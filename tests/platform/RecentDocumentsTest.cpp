#include "platform/qt/RecentDocuments.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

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

std::string ReadWithGLib(const std::string& file) {
    const auto r = qvtest::Run({"/usr/bin/python3", "-c", kGLibReader, file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(RecentDocuments, AddsOurEntryAndKeepsEveryOther) {
    const std::string file = platform::RecentDocumentsFile().toStdString();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << kForeign;
    const QString photo = QString::fromStdString((qvtest::TestDir() / "a b&c.png").string());
    ASSERT_TRUE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    ASSERT_TRUE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    EXPECT_EQ(ReadWithGLib(file), "/home/u/notes & more.txt text/plain gedit=7\n" + photo.toStdString() +
                                      " image/png QvViewer=2\n");
}

TEST(RecentDocuments, StartsAListAndLeavesAForeignFileAlone) {
    const std::string file = platform::RecentDocumentsFile().toStdString();
    const QString photo = QString::fromStdString((qvtest::TestDir() / "x.jpg").string());
    ASSERT_TRUE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    EXPECT_EQ(ReadWithGLib(file), photo.toStdString() + " image/jpeg QvViewer=1\n");
    // Something that is no bookmark list is never replaced.
    std::ofstream(file) << "<html>not ours</html>";
    EXPECT_FALSE(platform::AddToRecentDocuments(photo, "QvViewer", "/opt/qv/qvview"));
    EXPECT_EQ(qvtest::ReadFileBytes(file).size(), std::string("<html>not ours</html>").size());
}

} // namespace
