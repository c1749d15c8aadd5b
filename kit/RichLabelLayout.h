#pragma once
// Line layout of the rich label's caption: formatting codes that toggle styles and take no
// width, blanks, tab stops, line breaks, the dash fill and word wrap. Measuring goes through an
// interface so that the same rules serve painting (real fonts) and tests (a fixed-width font).
#include <QString>
#include <QStringView>

#include <climits>
#include <vector>

// Style bits a formatting code toggles.
enum TPlusStyleBit : unsigned {
    psBold = 1,
    psItalic = 2,
    psUnderline = 4,
    psHighlight = 8,
    psAltFont = 16,
};

// Caption characters with a meaning of their own.
namespace PlusCode {
inline constexpr char16_t Italic = 1;
inline constexpr char16_t Bold = 2;
inline constexpr char16_t Highlight = 3;
inline constexpr char16_t AltFont = 4;
inline constexpr char16_t Tab = 9;
inline constexpr char16_t LineFeed = 10;
inline constexpr char16_t Return = 13;
inline constexpr char16_t DashFill = 16;
inline constexpr char16_t Underline = 21;
inline constexpr char16_t LastCode = 26;
} // namespace PlusCode

// The style bit a code toggles; 0 for characters that toggle none.
unsigned PlusStyleBitOf(QChar c);
// Control codes 0 to 26 other than blanks: they are never drawn.
bool IsPlusCode(QChar c);

class TPlusMetrics {
public:
    virtual ~TPlusMetrics() = default;
    // Advance of text (which holds no codes) in the given style bits.
    virtual int TextWidth(QStringView text, unsigned style) const = 0;
    int BlankWidth(unsigned style) const;
};

// One laid-out line.
struct TPlusLine {
    int Start = 0;       // first character
    int End = 0;         // drawing stops before this offset
    int JustifyFrom = 0; // blanks from here on take the justification's extra width
    int Width = 0;       // pixels, without trailing blanks
    int Blanks = 0;      // blanks from JustifyFrom to the last word
    unsigned Style = 0;  // style bits at Start
    bool Wrapped = false; // ends in a wrap (not a line break or the end)
    bool DashFill = false; // ends with the dash fill
};

// The line list.
class TLL {
public:
    void Clear() { lines_.clear(); }
    void Add(const TPlusLine& line) { lines_.push_back(line); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const TPlusLine& operator[](int i) const { return lines_[static_cast<std::size_t>(i)]; }
    int WidestLine() const;

private:
    std::vector<TPlusLine> lines_;
};

struct TPlusLayoutOptions {
    int AvailableWidth = INT_MAX; // INT_MAX: no wrapping
    int TabStops = 8;             // tab distance in blank widths
};

// The next tab stop after x, tab stops apart in blanks of the given width (each at least 1).
int PlusNextTabStop(int x, int tabStops, int blankWidth);

// Lays text (with the accelerator "&" already removed) out into lines.
TLL PlusLayoutText(QStringView text, const TPlusMetrics& metrics, const TPlusLayoutOptions& options);

// Removes the first "&" and tells the offset of the character after it (-1 when none).
QString PlusStripAccel(const QString& caption, int& accelOffset);
