/*
 * Declares the rich label widget, with each setting exposed as a Qt property so it can be read and
 * written by name. The .cpp turns these settings into a line list that Relayout rebuilds and
 * paintEvent draws. The stripped text, the accelerator offset and the lines are derived state,
 * valid only after the latest Relayout. Lines and LineOrigin expose them, so text positions can be
 * found outside painting.
 */
#pragma once
// TPlusLabel: a label whose caption carries formatting codes (bold, italic, underline,
// highlight, an alternative font, a dash fill), with word wrap, tab stops, justification,
// margins, a fixed line height and scrolling origins.
#include "kit/RichLabelLayout.h"
#include "platform/Types.h"
#include "platform/qt/SysColors.h"

#include <QFont>
#include <QWidget>

class TPlusLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(QFont AltFont READ AltFont WRITE SetAltFont)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TColor HighlightColor READ HighlightColor WRITE SetHighlightColor)
    Q_PROPERTY(TColor HighlightBackgnd READ HighlightBackgnd WRITE SetHighlightBackgnd)
    Q_PROPERTY(bool Justified READ Justified WRITE SetJustified)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(int LeftMargin READ LeftMargin WRITE SetLeftMargin)
    Q_PROPERTY(int RightMargin READ RightMargin WRITE SetRightMargin)
    Q_PROPERTY(int LeftOrigin READ LeftOrigin WRITE SetLeftOrigin)
    Q_PROPERTY(int TopOrigin READ TopOrigin WRITE SetTopOrigin)
    Q_PROPERTY(int LineHeight READ LineHeight WRITE SetLineHeight)
    Q_PROPERTY(int TabStops READ TabStops WRITE SetTabStops)
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    // Q_ENUM lets property text name these values.
    Q_ENUM(TAlignment)
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)
    enum TTextLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TTextLayout)

    explicit TPlusLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    // The text colour (the class library keeps it in the font).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    QFont AltFont() const { return altFont_; }
    void SetAltFont(const QFont& value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    TColor HighlightColor() const { return highlightColor_; }
    void SetHighlightColor(TColor value);
    TColor HighlightBackgnd() const { return highlightBackgnd_; }
    void SetHighlightBackgnd(TColor value);
    bool Justified() const { return justified_; }
    void SetJustified(bool value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int value);
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int value);
    int LeftOrigin() const { return leftOrigin_; }
    void SetLeftOrigin(int value);
    int TopOrigin() const { return topOrigin_; }
    void SetTopOrigin(int value);
    // 0 sets it from the font (text height + external leading), followed on font changes.
    int LineHeight() const;
    void SetLineHeight(int value);
    int TabStops() const { return tabStops_; } // tab distance in blank widths
    void SetTabStops(int value);

    // Offsets in these lines index the stripped text, not the caption.
    const TLL& Lines() const { return lines_; }
    // Where line index starts: x of its first character and the y of its baseline.
    QPoint LineOrigin(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Feeds the layout the label's style fonts.
    class FontMetrics;
    void Relayout();
    int AvailableWidth() const;
    // A single border takes one pixel on each side, which every position and the autosize include.
    int Border() const { return borderStyle_ == bsSingle ? 1 : 0; }
    int VerticalStart() const;
    int LineStartX(const TPlusLine& line) const;
    QFont StyleFont(unsigned style) const;
    void PaintLine(QPainter& p, int index) const;

    QString caption_;
    QString text_; // the caption without its accelerator "&"
    // -1 means no character is underlined; otherwise this is an offset into text_.
    int accelOffset_ = -1;
    TColor color_ = clBtnFace;
    TColor fontColor_ = clWindowText;
    bool transparent_ = false;
    bool showAccelChar_ = true;
    // On by default, so a new label sizes itself to its caption.
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
    // A copy of the widget font taken at construction; later changes to the widget font do not
    // reach it.
    QFont altFont_;
    TBorderStyle borderStyle_ = bsNone;
    TColor highlightColor_ = clHighlightText;
    TColor highlightBackgnd_ = clHighlight;
    bool justified_ = false;
    TTextLayout layout_ = tlTop;
    bool wordWrap_ = false;
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    int leftOrigin_ = 0;
    int topOrigin_ = 0;
    int lineHeight_ = 0;
    int tabStops_ = 8;
    // Rebuilt by Relayout; PaintLine and LineOrigin index it by line number.
    TLL lines_;
    // True while Relayout resizes the widget, so the resulting resizeEvent does not relayout
    // again.
    bool adjusting_ = false;
};
