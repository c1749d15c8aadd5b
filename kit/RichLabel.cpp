/*
 * Draws the label. Relayout strips the accelerator "&", lays the text out into lines through
 * PlusLayoutText using the widget's own fonts, and, when AutoSize is on, resizes the widget to
 * fit. paintEvent then paints the background, the border and each line that meets the update
 * rectangle. PaintLine replays the layout's walk over a line, toggling style bits at each code, so
 * drawing and measuring agree. Setters that move line breaks or size call Relayout and the others
 * only repaint; font changes, and resizes of wrapped text, also relayout.
 */
#include "kit/RichLabel.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// Measures with the label's fonts.
class TPlusLabel::FontMetrics : public TPlusMetrics {
public:
    // Lets the layout measure with the label's style fonts. It keeps a reference, so it must not
    // outlive the label; Relayout only uses it as a temporary.
    explicit FontMetrics(const TPlusLabel& label) : label_(label) {}
    int TextWidth(QStringView text, unsigned style) const override {
        return QFontMetrics(label_.StyleFont(style)).horizontalAdvance(text.toString());
    }

private:
    const TPlusLabel& label_;
};

// altFont_ starts as a copy of the widget font. Relayout builds the initial empty line list and,
// with AutoSize on by default, sizes the widget to the empty caption.
TPlusLabel::TPlusLabel(QWidget* parent) : QWidget(parent), altFont_(font()) { Relayout(); }

// Each setter ignores an unchanged value. The third argument is Relayout for properties that move
// line breaks or the widget size, and update for those that only change painting.
#define QV_PLUS_SETTER(Name, field, after)    \
    void TPlusLabel::Set##Name(decltype(field) value) { \
        if (field == value) return;          \
        field = value;                        \
        after;                                \
    }

QV_PLUS_SETTER(Color, color_, update())
QV_PLUS_SETTER(FontColor, fontColor_, update())
QV_PLUS_SETTER(Transparent, transparent_, update())
QV_PLUS_SETTER(ShowAccelChar, showAccelChar_, Relayout())
QV_PLUS_SETTER(AutoSize, autoSize_, Relayout())
QV_PLUS_SETTER(Alignment, alignment_, update())
QV_PLUS_SETTER(BorderStyle, borderStyle_, Relayout())
QV_PLUS_SETTER(HighlightColor, highlightColor_, update())
QV_PLUS_SETTER(HighlightBackgnd, highlightBackgnd_, update())
QV_PLUS_SETTER(Justified, justified_, update())
QV_PLUS_SETTER(Layout, layout_, update())
QV_PLUS_SETTER(WordWrap, wordWrap_, Relayout())
QV_PLUS_SETTER(LeftMargin, leftMargin_, Relayout())
QV_PLUS_SETTER(RightMargin, rightMargin_, Relayout())
QV_PLUS_SETTER(LeftOrigin, leftOrigin_, update())
QV_PLUS_SETTER(TopOrigin, topOrigin_, update())
QV_PLUS_SETTER(LineHeight, lineHeight_, Relayout())
QV_PLUS_SETTER(TabStops, tabStops_, Relayout())
#undef QV_PLUS_SETTER

void TPlusLabel::SetCaption(const QString& value) {
    if (value == caption_) return;
    caption_ = value;
    Relayout();
}

// Unlike the macro setters, this always relayouts, even for an equal font.
void TPlusLabel::SetAltFont(const QFont& value) {
    altFont_ = value;
    Relayout();
}

int TPlusLabel::LineHeight() const {
    // Example: with no fixed height, a font 15 pixels high with 2 pixels of leading gives 17; a
    // negative leading counts as 0.
    if (lineHeight_ > 0) return lineHeight_;
    const QFontMetrics metrics(font());
    return metrics.height() + std::max(metrics.leading(), 0);
}

QFont TPlusLabel::StyleFont(unsigned style) const {
    // Highlight changes no font; it only selects colours in PaintLine.
    QFont f = (style & psAltFont) ? altFont_ : font();
    if (style & psBold) f.setBold(true);
    if (style & psItalic) f.setItalic(true);
    if (style & psUnderline) f.setUnderline(true);
    return f;
}

int TPlusLabel::AvailableWidth() const {
    if (!wordWrap_) return INT_MAX;
    // The floor of one line height keeps the wrap width positive on a tiny widget. Example: width
    // 100, margins 5 and 5 and a single border give 100 - 10 - 2 = 88.
    return std::max(width() - leftMargin_ - rightMargin_ - 2 * Border(), LineHeight());
}

void TPlusLabel::Relayout() {
    // PlusStripAccel sets accelOffset_ itself. Without accelerator display the "&" stays in the
    // text and no character is underlined.
    text_ = showAccelChar_ ? PlusStripAccel(caption_, accelOffset_) : caption_;
    if (!showAccelChar_) accelOffset_ = -1;
    TPlusLayoutOptions options;
    options.AvailableWidth = AvailableWidth();
    options.TabStops = tabStops_;
    lines_ = PlusLayoutText(text_, FontMetrics(*this), options);
    // adjusting_ stops the resize below from re-entering Relayout through resizeEvent. With
    // WordWrap the width is kept and only the height follows the line count; otherwise the width
    // becomes the widest line plus margins and borders.
    if (autoSize_ && !adjusting_) {
        adjusting_ = true;
        const int h = lines_.Count() * LineHeight() + 2 * Border();
        const int w = wordWrap_ ? width() : lines_.WidestLine() + leftMargin_ + rightMargin_ + 2 * Border();
        resize(w, h);
        adjusting_ = false;
    }
    update();
}

void TPlusLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only wrapped text depends on the width, and resizes made by Relayout itself are skipped.
    if (wordWrap_ && !adjusting_) Relayout();
}

void TPlusLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Line height and measuring both follow the widget font; a change of enabled state only swaps
    // the text colour.
    if (event->type() == QEvent::FontChange) Relayout();
    if (event->type() == QEvent::EnabledChange) update();
}

int TPlusLabel::VerticalStart() const {
    const int block = lines_.Count() * LineHeight();
    const int client = height() - 2 * Border();
    // Example: height 100 without a border and 3 lines of 16 pixels, centred, gives (100 - 48) / 2
    // = 26; TopOrigin then scrolls it up.
    const int start = layout_ == tlCenter ? (client - block) / 2 : layout_ == tlBottom ? client - block : 0;
    return start - topOrigin_ + Border();
}

int TPlusLabel::LineStartX(const TPlusLine& line) const {
    const int client = width() - 2 * Border();
    int x;
    // Wrapped lines of justified text always start at the left margin, whatever the alignment,
    // because their blanks are stretched to fill the width.
    if (alignment_ == taLeftJustify || (justified_ && line.Wrapped))
        x = leftMargin_ - leftOrigin_;
    else if (alignment_ == taRightJustify)
        x = client - line.Width - rightMargin_ - leftOrigin_;
    else
        x = (client + leftMargin_ - rightMargin_ - line.Width) / 2 - leftOrigin_;
    return x + Border();
}

QPoint TPlusLabel::LineOrigin(int index) const {
    const QFontMetrics metrics(font());
    const int lh = LineHeight();
    // The baseline sits descent + 1 pixels above the bottom of the line's slot.
    return {LineStartX(lines_[index]), index * lh + VerticalStart() + (lh - metrics.descent() - 1)};
}

void TPlusLabel::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (!transparent_) p.fillRect(rect(), platform::ToQColor(color_, this));
    if (borderStyle_ == bsSingle) {
        p.setPen(platform::ToQColor(clWindowFrame, this));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const int lh = LineHeight();
    const QRect clip = event->rect();
    for (int i = 0; i < lines_.Count(); ++i) {
        const int top = i * lh + VerticalStart();
        // Lines lying wholly outside the update rectangle are skipped.
        if (top + lh <= clip.top() || top >= clip.bottom() + 1) continue;
        PaintLine(p, i);
    }
}

// Draws the line's runs on its baseline, advancing as the layout measured.
void TPlusLabel::PaintLine(QPainter& p, int index) const {
    const TPlusLine& line = lines_[index];
    const QPoint origin = LineOrigin(index);
    int x = origin.x();
    const int baseline = origin.y();
    unsigned style = line.Style;
    // Only wrapped lines with blanks are stretched, so the last line of a paragraph keeps its
    // natural spacing.
    const bool spread = justified_ && line.Wrapped && line.Blanks > 0;
    const int extra = spread ? std::max(AvailableWidth() - line.Width, 0) : 0;
    int blanksSeen = 0;
    // Tab stops count from the text's left edge, just as the layout's x starts at 0 there.
    const int tabOrigin = leftMargin_ - leftOrigin_ + Border();
    const QColor text = isEnabled() ? platform::ToQColor(fontColor_, this) : platform::ToQColor(clGrayText, this);

    auto drawRun = [&](int from, int to) {
        if (to <= from) return;
        const QFont f = StyleFont(style);
        const QFontMetrics metrics(f);
        const QString run = text_.mid(from, to - from);
        const int w = metrics.horizontalAdvance(run);
        if (style & psHighlight)
            p.fillRect(x, baseline - metrics.ascent(), w, metrics.ascent() + metrics.descent(),
                       platform::ToQColor(highlightBackgnd_, this));
        p.setPen((style & psHighlight) && isEnabled() ? platform::ToQColor(highlightColor_, this) : text);
        // The accelerator character is drawn alone in an underlined copy of the font, between the
        // text before it and the text after it.
        if (accelOffset_ >= from && accelOffset_ < to) {
            const int at = accelOffset_ - from;
            QFont underlined = f;
            underlined.setUnderline(true);
            int cx = x;
            p.setFont(f);
            p.drawText(QPoint(cx, baseline), run.left(at));
            cx += metrics.horizontalAdvance(run.left(at));
            p.setFont(underlined);
            p.drawText(QPoint(cx, baseline), run.mid(at, 1));
            cx += metrics.horizontalAdvance(run.mid(at, 1));
            p.setFont(f);
            p.drawText(QPoint(cx, baseline), run.mid(at + 1));
        } else {
            p.setFont(f);
            p.drawText(QPoint(x, baseline), run);
        }
        x += w;
    };

    int runStart = line.Start;
    for (int i = line.Start; i < line.End; ++i) {
        const QChar c = text_[i];
        if (c == u' ') {
            drawRun(runStart, i);
            runStart = i + 1;
            const QFontMetrics metrics(StyleFont(style));
            int w = metrics.horizontalAdvance(u' ');
            // Blanks ahead of JustifyFrom, that is before the line's last tab, keep their plain
            // width.
            if (spread && i >= line.JustifyFrom && blanksSeen < line.Blanks) {
                // The extra width is spread with rounding that adds up exactly: 10 extra pixels
                // over 3 blanks give 3, 3 and 4.
                w += extra * (blanksSeen + 1) / line.Blanks - extra * blanksSeen / line.Blanks;
                ++blanksSeen;
            }
            if (style & psHighlight)
                p.fillRect(x, baseline - metrics.ascent(), w, metrics.ascent() + metrics.descent(),
                           platform::ToQColor(highlightBackgnd_, this));
            x += w;
        } else if (c.unicode() == PlusCode::Tab) {
            drawRun(runStart, i);
            runStart = i + 1;
            const QFontMetrics metrics(StyleFont(style));
            const int next = tabOrigin + PlusNextTabStop(x - tabOrigin, tabStops_, metrics.horizontalAdvance(u' '));
            if (style & psHighlight)
                p.fillRect(x, baseline - metrics.ascent(), next - x, metrics.ascent() + metrics.descent(),
                           platform::ToQColor(highlightColor_, this));
            x = next;
        } else if (IsPlusCode(c)) {
            drawRun(runStart, i);
            runStart = i + 1;
            // Codes are never drawn; each toggles its style bit for the rest of the line, as in
            // the layout.
            style ^= PlusStyleBitOf(c);
        }
    }
    drawRun(runStart, line.End);
    // Dashes repeat from the end of the text until they pass the widget's right edge.
    if (line.DashFill) {
        const QFontMetrics metrics(StyleFont(style));
        const int dash = metrics.horizontalAdvance(u'-');
        p.setFont(StyleFont(style));
        p.setPen(text);
        // A dash of no width would never reach the edge.
        for (; dash > 0 && x <= width(); x += dash) p.drawText(QPoint(x, baseline), QStringLiteral("-"));
    }
}
