/*
 * Tests for TIniFile, which keeps settings in a plain text file and rewrites it on each write.
 * Every write leaves a layout of "[Section]" headers and "key=value" lines, with one blank line
 * between sections. Section and key names match in any case, and a write to an existing key keeps
 * its first spelling. Edits leave comment lines and untouched sections as they were. Texts that
 * cannot be stored, and paths that cannot be written, raise EIniFileException and leave the file
 * unchanged. Text and SetText go through raw bytes, so the line endings tested are the exact ones
 * on disk.
 */
#include "platform/qt/IniFile.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

using platform::TIniFile;

namespace {

std::string Text(const std::filesystem::path& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}

void SetText(const std::filesystem::path& p, const std::string& s) {
    qvtest::WriteFileBytes(p, std::vector<std::uint8_t>(s.begin(), s.end()));
}

TEST(IniFile, WritesPlainLinesAndReadsThemBackInAnyCase) {
    const auto file = qvtest::TestDir() / "sub" / "QVVIEW.INI";
    TIniFile ini(QString::fromStdString(file.string()));
    ini.WriteString("Common", "FrameForm", "200,0,1,80,60,880,660");
    ini.WriteInteger("Common", "Count", -12);
    ini.WriteBool("Options.Anna", "Toolbar", true);
    // This differs from the first write only in case, so it replaces that value: the expected text
    // still has "[Common]" and "FrameForm".
    ini.WriteString("common", "FRAMEFORM", "200,0,1,0,0,10,10");
    // The bool is stored as 1, and the second section follows an empty line.
    EXPECT_EQ(Text(file), "[Common]\nFrameForm=200,0,1,0,0,10,10\nCount=-12\n\n[Options.Anna]\nToolbar=1\n");
    EXPECT_EQ(ini.ReadString("COMMON", "frameform", "none"), "200,0,1,0,0,10,10");
    EXPECT_EQ(ini.ReadInteger("Common", "Count", 0), -12);
    EXPECT_TRUE(ini.ReadBool("options.anna", "toolbar", false));
    EXPECT_EQ(ini.ReadString("Common", "Missing", "none"), "none");
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Common", "Options.Anna"}));
    EXPECT_EQ(ini.ReadSection("COMMON"), (QStringList{"FrameForm", "Count"}));
    EXPECT_EQ(ini.ReadSectionValues("Common"), (QStringList{"FrameForm=200,0,1,0,0,10,10", "Count=-12"}));
    EXPECT_TRUE(ini.ValueExists("Common", "COUNT"));
    EXPECT_FALSE(ini.ValueExists("Common", "Nope"));
}

TEST(IniFile, ValuesReadAsTheProfileFunctionsReturnThem) {
    const auto file = qvtest::TestDir() / "values.ini";
    // CRLF line endings are written here, so reading must accept them as well as the LF that
    // writes produce.
    SetText(file, "[N]\r\na= 42 \r\nb=$1F\r\nc=0x10\r\nd=abc\r\ne=-7\r\nf=\"quoted \"\r\ng=99999999999\r\nh=2\r\n"
                  "i=0\r\nj=\r\nk=12abc\r\n");
    TIniFile ini(QString::fromStdString(file.string()));
    const struct {
        const char* ident;
        int asInteger;
        bool asBool;
    } cases[] = {{"a", 42, true},   {"b", 31, true},  {"c", 16, true},  {"d", -1, true},
                 {"e", -7, true},   {"g", -1, true},  {"h", 2, true},   {"i", 0, false},
                 {"j", -1, true},   {"k", -1, true},  {"missing", -1, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadInteger("N", c.ident, -1), c.asInteger) << c.ident;
        EXPECT_EQ(ini.ReadBool("N", c.ident, true), c.asBool) << c.ident;
    }
    // The surrounding quotes are dropped, but the space inside them is kept.
    EXPECT_EQ(ini.ReadString("N", "f", ""), "quoted ");
    EXPECT_EQ(ini.ReadString("N", "a", ""), "42");
}

TEST(IniFile, EditsKeepTheRestOfAHandWrittenFile) {
    const auto file = qvtest::TestDir() / "hand.ini";
    // The file holds comment lines and a header with no values.
    SetText(file, "; settings\n[One]\nx=1\n\n; about two\n[Two]\ny=2\n[Empty]\n");
    TIniFile ini(QString::fromStdString(file.string()));
    ini.WriteString("one", "z", "3");
    // The new key is added after the last key of its section, before the blank line and the
    // comment that precede the next header.
    EXPECT_EQ(Text(file), "; settings\n[One]\nx=1\nz=3\n\n; about two\n[Two]\ny=2\n[Empty]\n");
    EXPECT_FALSE(ini.SectionExists("Empty")) << "a section without values does not count";
    EXPECT_TRUE(ini.SectionExists("TWO"));
    ini.DeleteKey("One", "X");
    ini.EraseSection("two");
    // Erasing "Two" removes its header and its key line, but keeps "; about two", which stands
    // above the header.
    EXPECT_EQ(Text(file), "; settings\n[One]\nz=3\n\n; about two\n[Empty]\n");
    ini.WriteString("Empty", "w", "4");
    EXPECT_EQ(Text(file), "; settings\n[One]\nz=3\n\n; about two\n[Empty]\nw=4\n");
}

TEST(IniFile, UnstorableTextsAndUnwritableFilesRaise) {
    const auto file = qvtest::TestDir() / "bad.ini";
    TIniFile ini(QString::fromStdString(file.string()));
    ini.WriteString("S", "kept", "1");
    // Each writer is unstorable in its own way: a line break in a value, "]" in a section name,
    // and "=" in a key.
    for (auto write : std::vector<std::function<void()>>{
             [&] { ini.WriteString("S", "v", "two\nlines"); },
             [&] { ini.WriteString("S]x", "v", "1"); },
             [&] { ini.WriteString("S", "a=b", "1"); },
         }) {
        try {
            write();
            ADD_FAILURE() << "wrote an unstorable text";
        } catch (const platform::EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + file.string());
        }
    }
    EXPECT_EQ(Text(file), "[S]\nkept=1\n");
    // A plain file named "plain" stands where a parent folder is needed. The write must then fail,
    // and a read must fall back to its default.
    qvtest::WriteFileBytes(qvtest::TestDir() / "plain", {});
    TIniFile blocked(QString::fromStdString((qvtest::TestDir() / "plain" / "x.ini").string()));
    EXPECT_THROW(blocked.WriteString("S", "v", "1"), platform::EIniFileException);
    EXPECT_EQ(blocked.ReadString("S", "v", "def"), "def");
}

} // namespace
