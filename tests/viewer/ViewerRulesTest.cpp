/*
 * Checks the viewer's windowless rules as free functions. The rules cover how command-line
 * arguments are joined for a second instance and for the first instance, which file they name, and
 * which dropped names open. They also cover zoom stepping, the size that triggers fitting on open,
 * and the five-entry recent list. Each rule is exercised through a case table or direct
 * expectations.
 */
#include "viewer/ViewerRules.h"

#include <gtest/gtest.h>

namespace {

// The hand-over puts a blank after each argument and stops at the first empty one. The command
// line joins all arguments with single blanks and is trimmed at both ends, so a, "", b gives "a
// b" with two blanks.
TEST(ViewerRules, CommandLinesJoinAsTheirReadersExpect) {
    const struct {
        QStringList args;
        const char* handOver;    // written by a second instance
        const char* commandLine; // opened by the first instance itself
        const char* opened;      // from the working folder "/w"; null: the frame opens nothing
    } cases[] = {
        {{}, "", "", nullptr},
        {{""}, "", "", nullptr},
        {{"", "b"}, "", "b", nullptr}, // an empty first argument opens nothing
        {{"a", "b.bmp"}, "a b.bmp ", "a b.bmp", "/w/a b.bmp"}, // an unquoted name with a blank survives
        {{"a", "", "b"}, "a ", "a  b", "/w/a  b"},              // the hand-over stops at the first empty argument
        {{"  x.png\t"}, "  x.png\t ", "x.png", "/w/x.png"},
        {{"/p/one.png"}, "/p/one.png ", "/p/one.png", "/p/one.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinHandOver(c.args), c.handOver) << c.args.join('|').toStdString();
        EXPECT_EQ(JoinCommandLine(c.args), c.commandLine) << c.args.join('|').toStdString();
        const std::optional<QString> opened = CommandLineFile(c.args, "/w");
        EXPECT_EQ(opened.has_value(), c.opened != nullptr) << c.args.join('|').toStdString();
        if (opened && c.opened) {
            EXPECT_EQ(*opened, c.opened);
        }
    }
    // Characters up to the blank are stripped from both ends, but \x7f is not among them. It
    // therefore stays, and so does the blank before it.
    EXPECT_EQ(TrimControl(QString("\x01\x1f a b \x7f\n")), QString("a b \x7f"));
    // A relative name is put under the folder with its trailing blank kept; an absolute name is
    // returned unchanged, and an empty name stays empty.
    EXPECT_EQ(AbsoluteFrom("a b.bmp ", "/w"), "/w/a b.bmp ");
    EXPECT_EQ(AbsoluteFrom("x.png", "/"), "/x.png");
    EXPECT_EQ(AbsoluteFrom("/abs.png", "/w"), "/abs.png");
    EXPECT_EQ(AbsoluteFrom("", "/w"), "");
}

TEST(ViewerRules, DroppedNamesOpenWhenAnExtensionAppearsAnywhere) {
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"/t/a.bmp.txt", true}, {"/t/a.jpeg", false}, {"/t/X.TIF", true}, {"/t/y.dcx", true},
        {"/t/p.Png", true},     {"/t/a.tiff", true},  {"/t/b.gif", true}, {"/t/c.pcx", true},
        {"/t/d.tga", true},     {"/t/e.jpg", true},   {"/t/readme", false}, {"/t/f.webp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AcceptsDroppedName(c.name), c.opens) << c.name;
}

TEST(ViewerRules, ZoomStepsMoveAlongTheTableAndStopAtItsEnds) {
    // Each step moves one place along the table and stays put at either end.
    for (std::size_t i = 0; i < kZoomSteps.size(); ++i) {
        EXPECT_EQ(ZoomStepIn(kZoomSteps[i]), kZoomSteps[std::min(i + 1, kZoomSteps.size() - 1)]);
        EXPECT_EQ(ZoomStepOut(kZoomSteps[i]), kZoomSteps[i == 0 ? 0 : i - 1]);
    }
    // "1:8" sets 13, between the steps 12 and 14.
    EXPECT_EQ(ZoomStepIn(13), 14);
    EXPECT_EQ(ZoomStepOut(13), 12);
}

TEST(ViewerRules, PicturesOverTwoThousandPixelsFitOnOpening) {
    // Only a side over 2000 pixels triggers fitting; exactly 2000 x 2000 does not.
    EXPECT_TRUE(NeedsAutoFit(2500, 100));
    EXPECT_TRUE(NeedsAutoFit(100, 2500));
    EXPECT_FALSE(NeedsAutoFit(2000, 2000));
}

TEST(ViewerRules, RecentListKeepsFiveWithoutDuplicates) {
    const TRecentFiles start = {"/a", "/b", "/c", "/d", "/e"};
    // An entry already in the list moves to the front and the rest keep their order; a new name
    // pushes the fifth entry out.
    EXPECT_EQ(UpdateRecentList(start, "/c"), (TRecentFiles{"/c", "/a", "/b", "/d", "/e"}));
    EXPECT_EQ(UpdateRecentList(start, "/a"), start);
    EXPECT_EQ(UpdateRecentList(start, "/f"), (TRecentFiles{"/f", "/a", "/b", "/c", "/d"}));
    // An empty list is filled to five slots with empty strings, and adding the same name twice
    // still gives one entry.
    EXPECT_EQ(UpdateRecentList(TRecentFiles{}, "/x"), (TRecentFiles{"/x", "", "", "", ""}));
    EXPECT_EQ(UpdateRecentList(UpdateRecentList(TRecentFiles{}, "/x"), "/x"), (TRecentFiles{"/x", "", "", "", ""}));
    // Untitled captions and "Error" never enter the list, while a real path whose name contains
    // Untitled does; IsUntitled is case-sensitive.
    for (const char* caption : {"Untitled", "Untitled12", "Error"}) EXPECT_FALSE(EntersRecentList(caption)) << caption;
    EXPECT_TRUE(EntersRecentList("/p/Untitled.png"));
    EXPECT_TRUE(IsUntitled("Untitled3"));
    EXPECT_FALSE(IsUntitled("untitled3"));
}

} // namespace
