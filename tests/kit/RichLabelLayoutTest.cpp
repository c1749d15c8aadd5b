// Line layout of the rich label, measured with a fixed-width font in which bold is wider: codes
// take no width, tabs, breaks, wrapping and the line records.
#include "kit/RichLabelLayout.h"

#include <gtest/gtest.h>

namespace {

// Every character (the blank too) is 10 px wide, 12 px in bold.
class FixedMetrics : public TPlusMetrics {
public:
    // The width is the character count times 10, or times 12 when psBold is set; other style bits
    // are ignored. For example, bold "abc" measures 36.
    int TextWidth(QStringView text, unsigned style) const override {
        return static_cast<int>(text.size()) * ((style & psBold) ? 12 : 10);
    }
};

// The fields mirror the line record compared below: the start and end indices, pixel width,
// counted blanks, starting style and the wrap flag.
struct LineExpect {
    int start;
    int end;
    int width;
    int blanks;
    unsigned style;
    bool wrapped;
};

struct LayoutCase {
    const char* name;
    QString text;
    int available;
    std::vector<LineExpect> lines;
};

QString Codes(std::initializer_list<QString> parts) {
    QString s;
    for (const QString& p : parts) s += p;
    return s;
}

// B toggles bold, as the first and parity cases show; the other codes are checked here only for
// taking no width.
const QString B = QChar(2);
const QString I = QChar(1);
const QString U = QChar(21);
const QString H = QChar(3);
const QString A = QChar(4);
const QString TAB = QChar(9);

TEST(PlusLayout, Lines) {
    // Tab traces: three blanks reach 30, the tab goes to the 8-blank stop at 80, and x ends at 90.
    // Nine letters reach 90, the next stop is 160, and x ends at 170.
    const LayoutCase cases[] = {
        {"bold middle letter, no gaps", Codes({"a", B, "b", B, "c"}), INT_MAX, {{0, 5, 10 + 12 + 10, 0, 0, false}}},
        {"tab after three blanks goes to 8 blanks", Codes({"   ", TAB, "x"}), INT_MAX, {{0, 5, 90, 0, 0, false}}},
        {"tab from inside the first stop", Codes({"abcdefghi", TAB, "x"}), INT_MAX, {{0, 11, 170, 0, 0, false}}},
        {"over-long word stays whole on its own line", "ab cdefghijkl mn", 50,
         {{0, 2, 20, 0, 0, true}, {3, 13, 100, 0, 0, true}, {14, 16, 20, 0, 0, false}}},
        {"CR and CR LF break once each, a lone LF is nothing", "a\rb\r\nc\nd", INT_MAX,
         {{0, 1, 10, 0, 0, false}, {2, 3, 10, 0, 0, false}, {5, 8, 20, 0, 0, false}}},
        {"two breaks leave an empty line", "a\r\n\r\nb", INT_MAX,
         {{0, 1, 10, 0, 0, false}, {3, 3, 0, 0, 0, false}, {5, 6, 10, 0, 0, false}}},
        {"codes take no width", Codes({B, I, U, H, A, "x", A, H, U, I, B}), INT_MAX, {{0, 11, 12, 0, 0, false}}},
        {"other codes are ignored", Codes({"a", QChar(5), QChar(26), "b"}), INT_MAX, {{0, 4, 20, 0, 0, false}}},
        {"wrapped lines count their inner blanks only", "aa bb cc dd  ", 55,
         {{0, 5, 50, 1, 0, true}, {6, 13, 50, 1, 0, false}}},
        {"a wrapped line starts in the style in force", Codes({B, "aa ", B, "bb ", B, "cc"}), 40,
         // Codes belong to the word they precede: the second line starts at its bold code, still bold.
         {{0, 3, 24, 0, 0, true}, {4, 7, 20, 0, psBold, true}, {8, 11, 24, 0, 0, false}}},
        {"the dash fill ends its line", Codes({"ab", QChar(16), "cd"}), INT_MAX,
         {{0, 2, 20, 0, 0, false}, {3, 5, 20, 0, 0, false}}},
        {"parity: an odd number of bold codes leaves bold on", Codes({B, B, B, "I", B, B, "n"}), INT_MAX,
         {{0, 7, 24, 0, 0, false}}},
    };
    const FixedMetrics metrics;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlusLayoutOptions options;
        options.AvailableWidth = c.available;
        const TLL lines = PlusLayoutText(c.text, metrics, options);
        // Checking the count first keeps the indexing below inside the line list.
        ASSERT_EQ(lines.Count(), static_cast<int>(c.lines.size()));
        for (int i = 0; i < lines.Count(); ++i) {
            SCOPED_TRACE(i);
            const LineExpect& e = c.lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(lines[i].Start, e.start);
            EXPECT_EQ(lines[i].End, e.end);
            EXPECT_EQ(lines[i].Width, e.width);
            EXPECT_EQ(lines[i].Blanks, e.blanks);
            EXPECT_EQ(lines[i].Style, e.style);
            EXPECT_EQ(lines[i].Wrapped, e.wrapped);
        }
    }
}

TEST(PlusLayout, TabRestartsTheJustifiedPart) {
    const FixedMetrics metrics;
    const TLL lines = PlusLayoutText(Codes({"a b", TAB, "c d e"}), metrics, {});
    ASSERT_EQ(lines.Count(), 1);
    // The tab sits at index 3, so justification starts at 4, and only the two blanks in "c d e"
    // are counted.
    EXPECT_EQ(lines[0].JustifyFrom, 4);
    EXPECT_EQ(lines[0].Blanks, 2);
}

TEST(PlusLayout, TabStopsGuardAgainstZero) {
    // Stops are multiples of count times width, always strictly beyond the position: 0 gives 80
    // and 80 gives 160. A zero count gives the width itself (5 gives 10), and a zero width gives
    // the position plus one (5 gives 6).
    EXPECT_EQ(PlusNextTabStop(0, 8, 10), 80);
    EXPECT_EQ(PlusNextTabStop(80, 8, 10), 160);
    EXPECT_EQ(PlusNextTabStop(5, 0, 10), 10);
    EXPECT_EQ(PlusNextTabStop(5, 2, 0), 6);
}

TEST(PlusLayout, OnlyTheFirstAmpersandIsRemoved) {
    struct Case {
        QString caption;
        QString text;
        int offset;
    };
    // "a&&b" loses only its first '&', so the second one, now at index 1, becomes the offset; a
    // trailing '&' is removed and leaves no accelerator.
    const Case cases[] = {{"&File", "File", 0}, {"a&&b", "a&b", 1}, {"ab&", "ab", -1}, {"none", "none", -1}};
    for (const Case& c : cases) {
        // Starting at 99 shows that the offset is always written, and set to -1 when no
        // accelerator remains.
        int offset = 99;
        EXPECT_EQ(PlusStripAccel(c.caption, offset), c.text);
        EXPECT_EQ(offset, c.offset);
    }
}

} // namespace
