/*
 * Lays the caption out into lines in one pass. LineBuilder walks the text, placing words measured
 * through TPlusMetrics, advancing over blanks and tab stops, and closing a line at a line break, a
 * dash fill or a wrap. Each finished line records its start and end, its width and blank count up
 * to its last word, and the style in force at its start, so painting can replay codes from there.
 * Helpers map codes to style bits, find tab stops and strip the accelerator.
 */
#include "kit/RichLabelLayout.h"

#include <algorithm>

unsigned PlusStyleBitOf(QChar c) {
    switch (c.unicode()) {
    case PlusCode::Bold: return psBold;
    case PlusCode::Italic: return psItalic;
    case PlusCode::Underline: return psUnderline;
    case PlusCode::Highlight: return psHighlight;
    case PlusCode::AltFont: return psAltFont;
    default: return 0;
    }
}

// Tab, line feed, return and the dash fill count too, though they toggle no style.
bool IsPlusCode(QChar c) { return c.unicode() <= PlusCode::LastCode; }

int TPlusMetrics::BlankWidth(unsigned style) const { return TextWidth(u" ", style); }

int TLL::WidestLine() const {
    int widest = 0;
    for (const TPlusLine& line : lines_) widest = std::max(widest, line.Width);
    return widest;
}

int PlusNextTabStop(int x, int tabStops, int blankWidth) {
    // Example: 8 blanks of 4 pixels make a 32-pixel step; x = 40 goes to 64, and x = 32 also goes
    // to 64, since the stop is always strictly after x.
    const int step = std::max(tabStops, 1) * std::max(blankWidth, 1);
    return step * (x / step + 1);
}

namespace {

bool EndsWord(QChar c) {
    const char16_t u = c.unicode();
    // Formatting codes do not end a word, so a word may change style midway.
    return u == u' ' || u == PlusCode::Tab || u == PlusCode::Return || u == PlusCode::DashFill;
}

// Walks the caption once, keeping the line being built. A line's width and blank count stop at
// its last word (or tab): trailing blanks neither widen it nor take justification space.
class LineBuilder {
public:
    LineBuilder(QStringView text, const TPlusMetrics& metrics, const TPlusLayoutOptions& options)
        : text_(text), metrics_(metrics), options_(options) {}

    TLL Run() {
        const int n = static_cast<int>(text_.size());
        int i = 0;
        while (i < n) {
            const char16_t c = text_[i].unicode();
            if (c == PlusCode::Return) {
                // A return followed by a line feed is one break.
                const int next = i + ((i + 1 < n && text_[i + 1].unicode() == PlusCode::LineFeed) ? 2 : 1);
                EndLine(i, next, false, false);
                i = next;
            } else if (c == PlusCode::DashFill) {
                EndLine(i, i + 1, false, true);
                ++i;
            } else if (c == PlusCode::Tab) {
                x_ = PlusNextTabStop(x_, options_.TabStops, metrics_.BlankWidth(style_));
                ++i;
                // Only blanks after the last tab are stretched by justification, so the blank
                // count restarts here.
                line_.JustifyFrom = i;
                blanks_ = 0;
                MarkText(i);
            } else if (c == u' ') {
                x_ += metrics_.BlankWidth(style_);
                ++blanks_;
                ++i;
            } else {
                i = PlaceWord(i);
            }
        }
        // A trailing break leaves no empty last line, and empty text gives no lines at all.
        if (n > line_.Start) EndLine(n, n, false, false);
        return lines_;
    }

private:
    // Measures the word at i piecewise (codes inside switch the style) and places it, first
    // ending the line when the word would pass the available width and the line has a word.
    int PlaceWord(int i) {
        unsigned style = style_;
        int width = 0;
        int runStart = i;
        int end = i;
        auto closeRun = [&](int at) {
            if (at > runStart) width += metrics_.TextWidth(text_.mid(runStart, at - runStart), style);
        };
        for (; end < static_cast<int>(text_.size()) && !EndsWord(text_[end]); ++end) {
            if (IsPlusCode(text_[end])) {
                closeRun(end);
                style ^= PlusStyleBitOf(text_[end]);
                runStart = end + 1;
            }
        }
        closeRun(end);
        // A word that overflows an empty line stays on it. On a wrap, the line ends after its last
        // word and the next line starts at this word, so the blanks between belong to neither.
        if (hasWord_ && width > 0 && x_ + width > options_.AvailableWidth) EndLine(lastTextEnd_, i, true, false);
        x_ += width;
        // Any wrap above ran before this, so the new line's Style is the one in force before the
        // word; painting replays the word's codes.
        style_ = style;
        if (width > 0) hasWord_ = true;
        MarkText(end);
        return end;
    }

    void MarkText(int end) {
        lastTextEnd_ = end;
        textWidth_ = x_;
        textBlanks_ = blanks_;
    }

    // Closes the line at end; the next one starts at next with the style in force there.
    void EndLine(int end, int next, bool wrapped, bool dashFill) {
        TPlusLine line = line_;
        line.End = end;
        line.Width = textWidth_;
        line.Blanks = textBlanks_;
        line.Wrapped = wrapped;
        line.DashFill = dashFill;
        lines_.Add(line);
        line_ = TPlusLine{};
        line_.Start = next;
        line_.JustifyFrom = next;
        line_.Style = style_;
        x_ = 0;
        blanks_ = 0;
        hasWord_ = false;
        lastTextEnd_ = next;
        textWidth_ = 0;
        textBlanks_ = 0;
    }

    QStringView text_;
    const TPlusMetrics& metrics_;
    TPlusLayoutOptions options_;
    TLL lines_;
    TPlusLine line_;
    unsigned style_ = 0;
    int x_ = 0;
    int blanks_ = 0;
    bool hasWord_ = false;
    int lastTextEnd_ = 0;
    int textWidth_ = 0;
    int textBlanks_ = 0;
};

} // namespace

TLL PlusLayoutText(QStringView text, const TPlusMetrics& metrics, const TPlusLayoutOptions& options) {
    return LineBuilder(text, metrics, options).Run();
}

QString PlusStripAccel(const QString& caption, int& accelOffset) {
    accelOffset = -1;
    const qsizetype at = caption.indexOf(u'&');
    if (at < 0) return caption;
    QString text = caption;
    text.remove(at, 1);
    // A "&" at the very end leaves -1: "Save&" gives "Save" with no underline, while "&File" gives
    // "File" with offset 0.
    if (at < text.size()) accelOffset = static_cast<int>(at);
    return text;
}
