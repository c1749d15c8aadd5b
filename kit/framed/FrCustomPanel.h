#pragma once
// Framed containers of the browser's main window: a panel with outer and inner frames on chosen
// sides and an aligned caption, a toolbar that lines its controls up in rows, a status bar with a
// size grip, and the gap between toolbar buttons.
#include "kit/framed/FrameDraw.h"
#include "platform/qt/Align.h"
#include "platform/qt/Component.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace FrPanel {
Q_NAMESPACE
enum TTextVAlign { tvaTop, tvaCenter, tvaBottom };
Q_ENUM_NS(TTextVAlign)
} // namespace FrPanel
using FrPanel::TTextVAlign;
using enum FrPanel::TTextVAlign;

// How far a border of this style moves its sides in: 1 for fsFlat, bevelWidth for fsStatus and
// fsPopup, 2 for fsGroove to fsButtonUp, 0 for fsNone.
int PanelBorderWidth(TFrameStyle style, int bevelWidth);
// The client rectangle of a panel: frame lines, the band of borderWidth, the outer and the inner
// border taken off the control rectangle.
TRect PanelClientRect(const TRect& control, TSides frameSides, int borderWidth, TFrameStyle outer, TFrameStyle inner,
                      TSides borderSides, int bevelWidth);

class TFrCustomPanel;

// The dock manager of a panel that is a dock site. Its docked clients share the panel's client
// area one after another, side by side on a panel aligned to the top or bottom and one under the
// other otherwise, each behind a caption strip of 13 pixels: down the client's left side with the
// text turned upwards on a top or bottom panel, along its top otherwise. With the panel's
// ShowDockClientCaptions the strips show the client's text and a close button that hides it.
class TFrPanelDockManager {
public:
    static constexpr int kCaptionSize = 13;

    explicit TFrPanelDockManager(TFrCustomPanel& panel) : panel_(panel) {}
    void InsertControl(QWidget* control);
    // Also for a control being destroyed, which is no widget any more.
    void RemoveControl(const QObject* control);
    // The docked clients, shown or not, in docking order.
    std::vector<QWidget*> Clients() const;
    // Places the shown clients behind their strips.
    void ResetBounds();
    // A shown client's caption strip and its close button, in the panel's coordinates.
    QRect CaptionRect(const QWidget* client) const;
    QRect CloseButtonRect(const QWidget* client) const;
    void PaintSite(QPainter& painter) const;
    // A left press on a close button hides its client; true when it hit one.
    bool MousePress(const QPoint& at);

private:
    // Strips down the clients' left sides: the panel is aligned to the top or bottom.
    bool SideStrips() const;
    std::vector<QWidget*> ShownClients() const;
    TFrCustomPanel& panel_;
    std::vector<QPointer<QWidget>> clients_;
};

class TFrCustomPanel : public QWidget, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(Fr::TFrameStyle BorderOuter READ BorderOuter WRITE SetBorderOuter)
    Q_PROPERTY(Fr::TFrameStyle BorderInner READ BorderInner WRITE SetBorderInner)
    Q_PROPERTY(Fr::TSides BorderSides READ BorderSides WRITE SetBorderSides)
    Q_PROPERTY(TColor BorderColor READ BorderColor WRITE SetBorderColor)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(TColor FlatColor READ FlatColor WRITE SetFlatColor)
    Q_PROPERTY(Fr::TSides FrameSides READ FrameSides WRITE SetFrameSides)
    Q_PROPERTY(bool DockSite READ DockSite WRITE SetDockSite)
    Q_PROPERTY(bool UseDockManager READ UseDockManager WRITE SetUseDockManager)
    Q_PROPERTY(bool ShowDockClientCaptions READ ShowDockClientCaptions WRITE SetShowDockClientCaptions)
    Q_PROPERTY(bool FullRepaint READ FullRepaint WRITE SetFullRepaint)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Fr::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(FrPanel::TTextVAlign VerticalAlignment READ VerticalAlignment WRITE SetVerticalAlignment)

public:
    explicit TFrCustomPanel(QWidget* parent = nullptr);
    QObject* AsObject() override { return this; }

    TFrameStyle BorderOuter() const { return borderOuter_; }
    virtual void SetBorderOuter(TFrameStyle style);
    TFrameStyle BorderInner() const { return borderInner_; }
    virtual void SetBorderInner(TFrameStyle style);
    TSides BorderSides() const { return borderSides_; }
    virtual void SetBorderSides(TSides sides);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor color);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int width);
    TColor FlatColor() const { return flatColor_; }
    void SetFlatColor(TColor color);
    TSides FrameSides() const { return frameSides_; }
    virtual void SetFrameSides(TSides sides);
    // A dock site that uses a dock manager has one (DockManager), which places the clients docked
    // on the panel (DockClient) and draws their caption strips.
    bool DockSite() const { return dockSite_; }
    void SetDockSite(bool on);
    bool UseDockManager() const { return useDockManager_; }
    void SetUseDockManager(bool on);
    TFrPanelDockManager* DockManager() const { return dockManager_.get(); }
    // Docks control on the panel (it becomes a child of the panel); nothing without a dock manager.
    void DockClient(QWidget* control);
    bool ShowDockClientCaptions() const { return showDockClientCaptions_; }
    void SetShowDockClientCaptions(bool show);
    bool FullRepaint() const { return fullRepaint_; }
    void SetFullRepaint(bool full) { fullRepaint_ = full; }
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TTextVAlign VerticalAlignment() const { return verticalAlignment_; }
    void SetVerticalAlignment(TTextVAlign alignment);
    TAlign Align() const { return align_; }
    virtual void SetAlign(TAlign align);

    // The rectangle inside the frames, where children are aligned.
    virtual TRect ClientRect() const;


protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Frames and fill; the caption after them.
    virtual void PaintPanel(QPainter& painter);
    void PaintCaption(QPainter& painter, const TRect& rect);
    // Applies the frame insets to the contents margins.
    virtual void UpdateClientRect();
    // Colour drawn for a TColor on this panel.
    QColor Resolve(TColor color) const;

    // Internal frame changes that are no user choice (auto styles) go through these.
    void SetBordersQuietly(TFrameStyle outer, TFrameStyle inner, TSides borderSides, TSides frameSides);

private:
    TFrameStyle borderOuter_ = fsRaised;
    TFrameStyle borderInner_ = fsNone;
    TSides borderSides_ = AllSides();
    TColor borderColor_;
    int borderWidth_ = 0;
    int bevelWidth_ = 1;
    TColor flatColor_ = clBlack;
    TSides frameSides_;
    bool dockSite_ = false;
    bool useDockManager_ = true;
    std::unique_ptr<TFrPanelDockManager> dockManager_;
    bool showDockClientCaptions_ = true;
    bool fullRepaint_ = true;
    TColor color_;
    QString caption_;
    TAlignment alignment_ = taCenter;
    TTextVAlign verticalAlignment_ = tvaCenter;
    TAlign align_ = alNone;
};

// A gap between toolbar buttons, optionally with a groove through its middle.
class TFrSpacer : public QWidget, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(bool Grooved READ Grooved WRITE SetGrooved)
    Q_PROPERTY(Fr::TOrientation Orientation READ Orientation WRITE SetOrientation)

public:
    explicit TFrSpacer(QWidget* parent = nullptr);
    QObject* AsObject() override { return this; }
    bool Grooved() const { return grooved_; }
    void SetGrooved(bool grooved);
    TOrientation Orientation() const { return orientation_; }
    // Swaps width and height.
    void SetOrientation(TOrientation orientation);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool grooved_ = false;
    TOrientation orientation_ = orHorizontal;
};

// Where the toolbar's controls go. Items are the listed controls in order; hidden ones keep an
// empty position.
struct TToolbarItem {
    QSize Size;
    bool Visible = true;
    bool RightToLeft = false;
};
struct TToolbarLayout {
    std::vector<QPoint> Positions;
    int Rows = 1;
    int WidestRowEnd = 0;
};
TToolbarLayout LayoutToolbar(const std::vector<TToolbarItem>& items, QSize toolbar, TOrientation orientation,
                             int margin, int topMargin, int rowHeight, bool wrap);

class TFrToolbar : public TFrCustomPanel {
    Q_OBJECT
    Q_PROPERTY(bool AutoResize READ AutoResize WRITE SetAutoResize)
    Q_PROPERTY(bool AutoStyle READ AutoStyle WRITE SetAutoStyle)
    Q_PROPERTY(QPixmap Background READ Background WRITE SetBackground)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int TopMargin READ TopMargin WRITE SetTopMargin)
    Q_PROPERTY(Fr::TOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(int RowHeight READ RowHeight WRITE SetRowHeight)
    Q_PROPERTY(bool ShowDivider READ ShowDivider WRITE SetShowDivider)
    Q_PROPERTY(bool WrapControls READ WrapControls WRITE SetWrapControls)
    Q_PROPERTY(QStringList ToolbarControls READ ToolbarControlNames WRITE SetToolbarControlNames)

public:
    // Aligned to the top, 32 x 32, showing hints.
    explicit TFrToolbar(QWidget* parent = nullptr);

    bool AutoResize() const { return autoResize_; }
    void SetAutoResize(bool autoResize);
    bool AutoStyle() const { return autoStyle_; }
    void SetAutoStyle(bool autoStyle);
    QPixmap Background() const { return background_; }
    void SetBackground(const QPixmap& background);
    int Margin() const { return margin_; }
    void SetMargin(int margin);
    int TopMargin() const { return topMargin_; }
    void SetTopMargin(int margin);
    TOrientation Orientation() const { return orientation_; }
    void SetOrientation(TOrientation orientation);
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int height);
    bool ShowDivider() const { return showDivider_; }
    void SetShowDivider(bool show);
    bool WrapControls() const { return wrapControls_; }
    void SetWrapControls(bool wrap);

    // The controls in layout order.
    const std::vector<QPointer<QWidget>>& ToolbarControls() const { return controls_; }
    void SetToolbarControls(const std::vector<QWidget*>& controls);
    // As stored: the names in order. Reading matches them against the children
    // (case-insensitively) and appends the children not named, in child order.
    QStringList ToolbarControlNames() const;
    void SetToolbarControlNames(const QStringList& names);

    void SetBorderOuter(TFrameStyle style) override;
    void SetBorderInner(TFrameStyle style) override;
    void SetBorderSides(TSides sides) override;
    void SetFrameSides(TSides sides) override;
    void SetAlign(TAlign align) override;
    void Loaded() override;
    // Places the controls now.
    void LayoutControls();

protected:
    void PaintPanel(QPainter& painter) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyAutoStyle();
    void Track(QWidget* child);

    bool autoResize_ = true;
    bool autoStyle_ = true;
    QPixmap background_;
    int margin_ = 4;
    int topMargin_ = 4;
    TOrientation orientation_ = orHorizontal;
    int rowHeight_ = 25;
    bool showDivider_ = true;
    bool wrapControls_ = true;
    bool layingOut_ = false;
    std::vector<QPointer<QWidget>> controls_;
};

class TFrStatusBar : public TFrCustomPanel {
    Q_OBJECT
    Q_PROPERTY(bool AutoStyle READ AutoStyle WRITE SetAutoStyle)
    Q_PROPERTY(bool ShowSizeGrip READ ShowSizeGrip WRITE SetShowSizeGrip)
    Q_PROPERTY(QString SimpleCaption READ SimpleCaption WRITE SetSimpleCaption)
    Q_PROPERTY(bool SimpleStatus READ SimpleStatus WRITE SetSimpleStatus)

public:
    // Aligned to the bottom, 19 high, without borders.
    explicit TFrStatusBar(QWidget* parent = nullptr);

    bool AutoStyle() const { return autoStyle_; }
    void SetAutoStyle(bool autoStyle);
    bool ShowSizeGrip() const { return showSizeGrip_; }
    void SetShowSizeGrip(bool show);
    QString SimpleCaption() const { return simpleCaption_; }
    void SetSimpleCaption(const QString& caption);
    bool SimpleStatus() const { return simpleStatus_; }
    void SetSimpleStatus(bool simple);

    void SetBorderOuter(TFrameStyle style) override;
    void SetBorderInner(TFrameStyle style) override;
    void Loaded() override;
    // One pixel taller at the bottom and one wider on both sides; the top at 1 (2 in simple
    // mode). Children are placed in the part of it that lies on the bar.
    TRect ClientRect() const override;

    // The grip square in the bar's coordinates; empty while there is none (maximised form).
    QRect SizeGripRect() const;
    // Starts the window system's resize from the bottom-right corner.
    void StartGripResize();
    // Replaces the window system's resize, so tests see it; returns the previous hook.
    using GripResizeHook = std::function<void(QWindow*)>;
    static GripResizeHook SetGripResizeHook(GripResizeHook hook);

protected:
    void PaintPanel(QPainter& painter) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ApplyAutoStyle();

    bool autoStyle_ = true;
    bool showSizeGrip_ = true;
    QString simpleCaption_;
    bool simpleStatus_ = false;
    std::vector<QPointer<QWidget>> hiddenBySimple_;
};
