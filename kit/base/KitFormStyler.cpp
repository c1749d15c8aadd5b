/*
 * Replaces a hooked form's window-manager frame with a drawn caption bar, and fills the
 * backgrounds of hooked windows. When Paints() holds, PaintCaption(true) makes the owner form
 * frameless and adds a TKitCaptionBar child, which has its own buttons, icon menu and system move.
 * Sizeable forms also get four TKitResizeEdge children. The form grows by the bar's height and its
 * children move down by the same amount; DetachBar undoes each of these steps. WndProc keeps the
 * bar and edges fitted, raised and shown to match the form, and the bar paints itself through
 * DrawCaption, which lays out its rectangles with KitGetCaptionRects. TKitCustomFormFill repaints
 * its hooked window on each change and paints the background through OnPaint, while TKitBack tiles
 * an image-list image in control mode.
 */
#include "kit/base/KitFormStyler.h"

#include "kit/base/KitDraw.h"
#include "platform/qt/Form.h"
#include "platform/qt/GdiDraw.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWindow>

namespace {

// The type bits are compared by equality, not tested as bits, because Qt::Tool shares its bits
// with Dialog and Popup; hint flags such as FramelessWindowHint are masked off first.
bool IsToolWindow(const QWidget* w) { return (w->windowFlags() & Qt::WindowType_Mask) == Qt::Tool; }

// The border icons the caption shows; a window that is not a form has only the close box.
unsigned ShownIcons(const QWidget* w) {
    const auto* form = qobject_cast<const platform::TForm*>(w);
    return form ? form->ShownBorderIcons() : platform::biSystemMenu;
}

// Without the system menu there are no buttons at all. Minimize and maximize always come as a
// pair, so the count also says which buttons exist: 1 close, 2 close+help, 3 close+max+min, 4 all.
// Example: biSystemMenu|biMaximize|biHelp gives 1+2+1 = 4.
int ButtonCount(const QWidget* w) {
    const unsigned icons = ShownIcons(w);
    if (!(icons & platform::biSystemMenu)) return 0;
    int count = 1; // close
    if (icons & (platform::biMinimize | platform::biMaximize)) count += 2;
    if (icons & platform::biHelp) count += 1;
    return count;
}

// A window that is not a form counts as sizeable; a form is sizeable only with one of the two
// sizeable border styles.
bool Sizeable(const QWidget* w) {
    const auto* form = qobject_cast<const platform::TForm*>(w);
    return !form || form->BorderStyle() == platform::TFormBorderStyle::bsSizeable ||
           form->BorderStyle() == platform::TFormBorderStyle::bsSizeToolWin;
}

// Forms without a system menu, dialog-style forms and tool windows show no icon.
bool HasSystemIcon(const QWidget* w) {
    const auto* form = qobject_cast<const platform::TForm*>(w);
    if (form && (!(form->BorderIcons() & platform::biSystemMenu) ||
                 form->BorderStyle() == platform::TFormBorderStyle::bsDialog))
        return false;
    return !IsToolWindow(w);
}

} // namespace

int KitCaptionHeight(const QWidget* window) {
    QStyleOptionTitleBar option;
    option.initFrom(window);
    // The window's own flags go into the style option so the style can answer for tool or other
    // special windows.
    option.titleBarFlags = window->windowFlags();
    return window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
}

// The caption spans the full width at title-bar height. The text rectangle loses one square of
// that height per button on the right, and on the left the small icon plus 4 px each side, or else
// 2 px. Example: width 400, height 24, 4 buttons, icon 16 gives text from 24 to 304.
void KitGetCaptionRects(const QWidget* window, TRect& caption, TRect& text, unsigned& flags) {
    const int height = KitCaptionHeight(window);
    caption = Rect(0, 0, window->width(), height);
    // Only the two output bits are cleared, so stale bits from a reused value go away while
    // kcrAdjust, an input, is kept.
    flags &= ~(kcrSmallCaption | kcrHasIcon);
    if (IsToolWindow(window)) flags |= kcrSmallCaption;
    text = caption;
    text.Right -= ButtonCount(window) * height;
    if (HasSystemIcon(window)) {
        flags |= kcrHasIcon;
        text.Left += window->style()->pixelMetric(QStyle::PM_SmallIconSize) + 2 * 4;
    } else {
        text.Left += 2;
    }
    // With kcrAdjust the caption stops where the buttons begin, so an owner-draw OnPaint never
    // covers them.
    if (flags & kcrAdjust) caption.Right = text.Right;
}

// The caption bar the styler shows at the top of a frameless form.
class TKitCaptionBar : public QWidget {
public:
    TKitCaptionBar(TKitFormStyler& styler, QWidget* form) : QWidget(form), styler_(styler) {
        // Opaque painting is possible because DrawCaption fills the whole bar on every paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(0, 0, form->width(), KitCaptionHeight(form));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter canvas(this);
        styler_.DrawCaption(canvas);
        DrawButtons(canvas);
    }

    // A left press first checks the buttons (a hit is only highlighted until release), then the
    // icon (the window menu opens below the bar), and otherwise hands the drag to the window
    // manager as a move.
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (event->button() == Qt::LeftButton) {
            if (const int button = ButtonAt(p); button >= 0) {
                pressed_ = button;
                update();
                return;
            }
            if (IconRect().contains(p)) {
                ShowWindowMenu(mapToGlobal(QPoint(0, height())));
                return;
            }
            if (QWindow* w = window()->windowHandle()) w->startSystemMove();
        } else if (event->button() == Qt::RightButton) {
            ShowWindowMenu(event->globalPosition().toPoint());
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // pressed_ is reset before the repaint so the button draws raised again; it runs only when
        // the release lands on the same button, so sliding off cancels it.
        const int pressed = std::exchange(pressed_, -1);
        update();
        if (pressed >= 0 && ButtonAt(event->position().toPoint()) == pressed) RunButton(pressed);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Double-clicking the caption outside the buttons toggles maximized, but only on sizeable
        // windows.
        if (event->button() == Qt::LeftButton && ButtonAt(event->position().toPoint()) < 0 && Sizeable())
            ToggleMaximized();
    }

private:
    enum { kClose, kMaximize, kMinimize, kHelp };

    bool Sizeable() const { return ::Sizeable(window()); }

    // Buttons from the right: close, maximize, minimize, help.
    std::vector<int> Buttons() const {
        // Slot 0 is the rightmost. Per ButtonCount, a count of 2 means close and help, and a count
        // of 4 means close, maximize, minimize and help.
        const int count = ButtonCount(window());
        std::vector<int> buttons;
        if (count >= 1) buttons.push_back(kClose);
        if (count >= 3) {
            buttons.push_back(kMaximize);
            buttons.push_back(kMinimize);
        }
        if (count == 2 || count == 4) buttons.push_back(kHelp);
        return buttons;
    }

    QRect ButtonRect(int slot) const {
        // Each slot is a square of the bar's height, inset by 2 px. Example: width 400, height 24,
        // slot 1 gives x = 400-48+2 = 354 and a size of 20x20.
        const int size = height();
        return QRect(width() - (slot + 1) * size + 2, 2, size - 4, size - 4);
    }

    QRect IconRect() const {
        // The rectangle is empty without a system icon, so contains() never matches and nothing is
        // painted. The 4 px offset matches the left margin in KitGetCaptionRects.
        if (!HasSystemIcon(window())) return {};
        const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
        return QRect(4, (height() - icon) / 2, icon, icon);
    }

    // Returns the button kind, not the slot, or -1 off every button.
    int ButtonAt(const QPoint& p) const {
        const std::vector<int> buttons = Buttons();
        for (std::size_t slot = 0; slot < buttons.size(); ++slot)
            if (ButtonRect(static_cast<int>(slot)).contains(p)) return buttons[slot];
        return -1;
    }

    void DrawButtons(QPainter& canvas) {
        const QIcon icon = window()->windowIcon();
        // The icon is painted only when both its rectangle and the window icon exist.
        if (const QRect r = IconRect(); !r.isEmpty() && !icon.isNull()) icon.paint(&canvas, r);
        const std::vector<int> buttons = Buttons();
        for (std::size_t slot = 0; slot < buttons.size(); ++slot) {
            const QRect r = ButtonRect(static_cast<int>(slot));
            // TRect edges are exclusive while QRect right() and bottom() are inclusive, hence the
            // +1.
            TRect edge = Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            canvas.fillRect(r, platform::ToQColor(clBtnFace, this));
            const bool down = pressed_ == buttons[slot];
            platform::DrawEdge(canvas, edge, down ? platform::EDGE_SUNKEN : platform::EDGE_RAISED, platform::BF_RECT, this);
            // The glyph is inset by 4 px and shifts 1 px down and right while pressed, along with
            // the sunken edge.
            DrawGlyph(canvas, r.adjusted(4, 4, -4, -4).translated(down ? 1 : 0, down ? 1 : 0), buttons[slot]);
        }
    }

    void DrawGlyph(QPainter& canvas, const QRect& r, int button) {
        // save and restore keep the glyph pen from leaking into the rest of the bar's painting;
        // the help button takes the default branch and draws "?".
        canvas.save();
        canvas.setPen(QPen(platform::ToQColor(clBtnText, this), 1.5));
        switch (button) {
        case kClose:
            canvas.drawLine(r.topLeft(), r.bottomRight());
            canvas.drawLine(r.topRight(), r.bottomLeft());
            break;
        case kMaximize: canvas.drawRect(r.adjusted(0, 0, -1, -1)); break;
        case kMinimize: canvas.drawLine(r.bottomLeft(), r.bottomRight()); break;
        default: canvas.drawText(r, Qt::AlignCenter, QStringLiteral("?")); break;
        }
        canvas.restore();
    }

    void RunButton(int button) {
        QWidget* w = window();
        switch (button) {
        case kClose: w->close(); break;
        case kMaximize: ToggleMaximized(); break;
        case kMinimize: w->showMinimized(); break;
        // The help button has no action here.
        default: break;
        }
    }

    void ToggleMaximized() {
        QWidget* w = window();
        if (w->isMaximized())
            w->showNormal();
        else
            w->showMaximized();
    }

    // The menu is rebuilt on each call from the current state. Restore works only when maximized
    // or minimized, Size only when sizeable, and Maximize needs sizeability, the maximize icon and
    // a non-maximized window. exec blocks until the menu closes.
    void ShowWindowMenu(const QPoint& at) {
        QWidget* w = window();
        QMenu menu(this);
        menu.addAction(tr("&Restore"), w, &QWidget::showNormal)->setEnabled(w->isMaximized() || w->isMinimized());
        menu.addAction(tr("&Move"), this, [w] {
            if (QWindow* h = w->windowHandle()) h->startSystemMove();
        });
        menu.addAction(tr("&Size"), this, [w] {
            // The system resize starts from the bottom-right corner.
            if (QWindow* h = w->windowHandle()) h->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        })->setEnabled(Sizeable());
        const unsigned icons = ShownIcons(w);
        menu.addAction(tr("Mi&nimize"), w, &QWidget::showMinimized)->setEnabled(icons & platform::biMinimize);
        menu.addAction(tr("Ma&ximize"), w, &QWidget::showMaximized)
            ->setEnabled(Sizeable() && (icons & platform::biMaximize) && !w->isMaximized());
        menu.addSeparator();
        menu.addAction(tr("&Close"), w, &QWidget::close);
        menu.exec(at);
    }

    TKitFormStyler& styler_;
    int pressed_ = -1;
};

// One of the four edges of a frameless sizeable form, as wide as a sizing frame: a press starts
// the window manager's resize from that edge, or from the corner near either end. It lies over
// the form's children and paints nothing, so they show through.
class TKitResizeEdge : public QWidget {
public:
    static constexpr int kWidth = 4;   // the sizing frame
    static constexpr int kCorner = 16; // how far a corner reaches along each edge

    TKitResizeEdge(QWidget* form, Qt::Edge edge) : QWidget(form), edge_(edge) {
        // Mouse tracking lets the cursor change on hover, without a press.
        setMouseTracking(true);
        Place();
    }

    // Lays the edge along the form's current size and raises it above the children; the styler
    // calls it on every form resize.
    void Place() {
        const QWidget* form = parentWidget();
        const int w = form->width(), h = form->height();
        switch (edge_) {
        case Qt::TopEdge: setGeometry(0, 0, w, kWidth); break;
        case Qt::BottomEdge: setGeometry(0, h - kWidth, w, kWidth); break;
        case Qt::LeftEdge: setGeometry(0, 0, kWidth, h); break;
        case Qt::RightEdge: setGeometry(w - kWidth, 0, kWidth, h); break;
        }
        raise();
    }

    // The edges a press at p resizes by: this one, and the crossing one near either end.
    Qt::Edges EdgesAt(const QPoint& p) const {
        // Example: a top edge 400 wide gives Top|Left for x=10, Top|Right for x=390 (since 390 >=
        // 384), and Top alone for x=200.
        const bool across = edge_ == Qt::TopEdge || edge_ == Qt::BottomEdge;
        const int along = across ? p.x() : p.y();
        const int length = across ? width() : height();
        Qt::Edges edges = edge_;
        if (along < kCorner) edges |= across ? Qt::LeftEdge : Qt::TopEdge;
        if (along >= length - kCorner) edges |= across ? Qt::RightEdge : Qt::BottomEdge;
        return edges;
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        const Qt::Edges e = EdgesAt(event->position().toPoint());
        // A single edge gets a horizontal or vertical cursor. A corner gets the forward diagonal
        // for top-left or bottom-right, otherwise the back diagonal.
        const bool diagonal = (e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge));
        if (!diagonal)
            setCursor(e & (Qt::LeftEdge | Qt::RightEdge) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            setCursor(e == (Qt::TopEdge | Qt::LeftEdge) || e == (Qt::BottomEdge | Qt::RightEdge) ? Qt::SizeFDiagCursor
                                                                                                   : Qt::SizeBDiagCursor);
    }

    void mousePressEvent(QMouseEvent* event) override {
        QWidget* form = window();
        // A maximized form cannot be resized here; the styler also hides the edges in that state.
        if (event->button() != Qt::LeftButton || form->isMaximized()) return;
        if (QWindow* w = form->windowHandle()) w->startSystemResize(EdgesAt(event->position().toPoint()));
    }

private:
    Qt::Edge edge_;
};

// ---- styler

TKitFormStyler::TKitFormStyler(QObject* owner) : TKitWndProcComponent(owner) {
    SetHookFrameItself(true);
    // A change to the 3D caption font redraws the bar.
    font3D_.OnChange = [this](TKitObject*) { Repaint(); };
}

TKitFormStyler::~TKitFormStyler() {
    // Removing the bar on destruction gives the form back its saved flags, height limits and child
    // positions.
    if (bar_) DetachBar();
}

void TKitFormStyler::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    // Alignment matters only when a caption is painted at all.
    if (paintMode_ != pcNone) Repaint();
}

void TKitFormStyler::SetColors(int value) {
    if (value == colors_) return;
    colors_ = value;
    // Colors feed only the control-mode gradient, so other modes need no repaint.
    if (paintMode_ == pcControl) Repaint();
}

void TKitFormStyler::SetFont(const QFont& value) {
    font_ = value;
    Repaint();
}

void TKitFormStyler::SetPaintMode(TKitPaintMode value) {
    if (value == paintMode_) return;
    paintMode_ = value;
    // A full update lets a switch to or from pcNone attach or detach the bar.
    PaintCaption(true);
}

void TKitFormStyler::SetOptions(TKitFormStyleOptions value) {
    if (value == options_) return;
    // The XOR isolates whether fsUseFormCaption flipped. Turning it off remembers the form's title
    // and sets it to a single space; turning it back on restores the title.
    const bool formCaptionChanged = (value ^ options_) & fsUseFormCaption;
    options_ = value;
    if (formCaptionChanged && IsHooked() && GetOwnerForm()) {
        platform::TForm* form = GetOwnerForm();
        if (options_ & fsUseFormCaption) {
            form->SetCaption(rememberedCaption_);
        } else {
            rememberedCaption_ = form->Caption();
            form->SetCaption(QStringLiteral(" "));
        }
    }
    PaintCaption(true);
}

QWidget* TKitFormStyler::CaptionBar() const { return bar_; }

QString TKitFormStyler::CaptionText() const {
    const platform::TForm* form = GetOwnerForm();
    // With fsUseFormCaption the form's live title is shown, otherwise the remembered one.
    return (options_ & fsUseFormCaption) && form ? form->Caption() : rememberedCaption_;
}

// Unless all four conditions hold, PaintCaption takes the bar off.
bool TKitFormStyler::Paints() const { return Enabled() && paintMode_ != pcNone && IsHooked() && GetOwnerForm(); }

void TKitFormStyler::HookInstalled() {
    TKitWndProcComponent::HookInstalled();
    platform::TForm* form = GetOwnerForm();
    // The base class hooks first; if the hook did not take, or there is no owner form, nothing
    // changes.
    if (!IsHooked() || !form) return;
    // active_ is seeded from the current activation so the first paint picks the right colours.
    active_ = form->isActiveWindow();
    if (!(options_ & fsUseFormCaption)) {
        rememberedCaption_ = form->Caption();
        form->SetCaption(QStringLiteral(" "));
    }
    if (!IsLoading()) PaintCaption(true);
}

void TKitFormStyler::HookRemoved() {
    platform::TForm* form = GetOwnerForm();
    if (form && !(options_ & fsUseFormCaption)) form->SetCaption(rememberedCaption_);
    // The title is restored before the bar goes. While destroying, the bar is left to the
    // destructor.
    if (!IsDestroying()) DetachBar();
}

bool TKitFormStyler::WndProc(QObject* window, QEvent* event) {
    // Only the owner form's events count, and none while DrawCaption runs. The function always
    // returns false, so the form still handles each event itself.
    if (window != GetOwnerForm() || !Enabled() || paintMode_ == pcNone || painting_) return false;
    switch (event->type()) {
    case QEvent::ActivationChange:
        active_ = GetOwnerForm()->isActiveWindow();
        PaintCaption(false);
        break;
    case QEvent::Resize:
        if (bar_) bar_->setGeometry(0, 0, GetOwnerForm()->width(), bar_->height());
        for (TKitResizeEdge* edge : edges_)
            if (edge) edge->Place();
        break;
    case QEvent::ChildAdded:
        // the edges stay above controls added later
        for (TKitResizeEdge* edge : edges_)
            if (edge && static_cast<QChildEvent*>(event)->child() != edge) edge->raise();
        break;
    case QEvent::WindowStateChange:
        for (TKitResizeEdge* edge : edges_)
            if (edge) edge->setVisible(!GetOwnerForm()->isMaximized());
        break;
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
        if (bar_) bar_->update();
        break;
    default: break;
    }
    return false;
}

// A frame change (full) puts the bar on or takes it off; otherwise the bar repaints.
void TKitFormStyler::PaintCaption(bool full) {
    // When nothing should be painted the bar is removed; a full update attaches it, which does
    // nothing when it is already attached.
    if (!Paints()) {
        DetachBar();
        return;
    }
    if (full) AttachBar();
    if (bar_) bar_->update();
}

void TKitFormStyler::Repaint() {
    if (bar_) bar_->update();
}

// The form goes frameless and grows by the bar, whose height its children move down by.
void TKitFormStyler::AttachBar() {
    // Visibility and geometry are taken before setWindowFlags, because changing a window's flags
    // hides it; show() at the end brings it back.
    platform::TForm* form = GetOwnerForm();
    if (bar_ || !form) return;
    const bool visible = form->isVisible();
    const QRect geometry = form->geometry();
    savedFlags_ = form->windowFlags();
    form->setWindowFlags(savedFlags_ | Qt::FramelessWindowHint);
    bar_ = new TKitCaptionBar(*this, form);
    const int h = bar_->height();
    // The bar itself and top-level windows are skipped; the edges do not exist yet, so they are
    // not moved either.
    for (QObject* child : form->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != bar_ && !w->isWindow()) w->move(w->x(), w->y() + h);
    // The bar is no part of the client: a form of fixed size (a dialog) grows by it too.
    if (form->maximumHeight() < QWIDGETSIZE_MAX) form->setMaximumHeight(form->maximumHeight() + h);
    if (form->minimumHeight() > 0) form->setMinimumHeight(form->minimumHeight() + h);
    form->setGeometry(geometry.adjusted(0, 0, 0, h));
    bar_->setGeometry(0, 0, form->width(), h);
    bar_->show();
    bar_->raise();
    // Only sizeable forms get edges, and they start hidden when the form is maximized.
    if (Sizeable(form))
        for (const Qt::Edge edge : {Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge}) {
            auto* e = new TKitResizeEdge(form, edge);
            e->setVisible(!form->isMaximized());
            edges_.push_back(e);
        }
    if (visible) form->show();
}

// The bar and edges are deleted before the children move back, so they are not shifted. The
// minimum is lowered before the shrink and the maximum after it, so each step stays within limits.
// Example: fixed 224 gives min 200, height 200, then max 200.
void TKitFormStyler::DetachBar() {
    platform::TForm* form = GetOwnerForm();
    if (!bar_ || !form) return;
    const int h = bar_->height();
    delete bar_;
    for (TKitResizeEdge* edge : edges_) delete edge;
    edges_.clear();
    const bool visible = form->isVisible();
    const QRect geometry = form->geometry();
    for (QObject* child : form->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) w->move(w->x(), w->y() - h);
    form->setWindowFlags(savedFlags_);
    if (form->minimumHeight() > 0) form->setMinimumHeight(std::max(0, form->minimumHeight() - h));
    form->setGeometry(geometry.adjusted(0, 0, 0, -h));
    if (form->maximumHeight() < QWIDGETSIZE_MAX) form->setMaximumHeight(std::max(0, form->maximumHeight() - h));
    if (visible) form->show();
}

QFont TKitFormStyler::CaptionFont() const {
    // Without fsUseDefaultFont the styler's own font is used; with it, the system title font in
    // bold.
    if (!(options_ & fsUseDefaultFont)) return font_;
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return font;
}

QColor TKitFormStyler::TextColor() const {
    const QWidget* form = GetOwnerForm();
    // An inactive caption always uses the inactive caption text colour.
    if (!active_) return platform::ToQColor(clInactiveCaptionText, form);
    if ((options_ & fsUseDefaultFont) || !(options_ & fsUseFontColor)) {
        const QColor captionText = platform::ToQColor(clCaptionText, form);
        // With the default font or without fsUseFontColor, the system caption text colour is used,
        // with black swapped for white.
        return captionText == QColor(Qt::black) ? QColor(Qt::white) : captionText;
    }
    return form ? form->palette().color(QPalette::WindowText) : QColor(Qt::black);
}

void TKitFormStyler::DrawCaption(QPainter& canvas) {
    QWidget* form = GetOwnerForm();
    if (!form || painting_) return;
    // painting_ blocks re-entry and makes WndProc ignore events caused while painting.
    painting_ = true;
    // kcrAdjust is requested only for owner draw with fsAdjustRect, so OnPaint gets a caption that
    // ends before the buttons.
    unsigned flags = (paintMode_ == pcOwnerDraw && (options_ & fsAdjustRect)) ? unsigned{kcrAdjust} : 0u;
    TRect caption, text;
    KitGetCaptionRects(form, caption, text, flags);
    // Styled means active, or inactive with fsInactiveGradient; an unstyled caption gets the plain
    // fill and the bold title font whatever the options say.
    const bool styled = active_ || (options_ & fsInactiveGradient);
    // The bar is the caption: what the styler leaves paints as the system's inactive caption.
    canvas.fillRect(QRect(0, 0, form->width(), caption.Height()), platform::ToQColor(clInactiveCaption, form));
    if (styled && paintMode_ == pcControl) {
        KitGradientFill(canvas, caption, clBlack, 0, 0, 0, colors_, active_ ? clActiveCaption : clInactiveCaption);
    } else if (styled && paintMode_ == pcOwnerDraw && OnPaint) {
        canvas.save();
        canvas.setClipRect(QRect(caption.Left, caption.Top, caption.Width(), caption.Height()));
        OnPaint(this, canvas, caption);
        canvas.restore();
    }
    canvas.setFont(styled ? CaptionFont() : [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        f.setBold(true);
        return f;
    }());
    canvas.setPen(TextColor());
    canvas.setBrush(Qt::NoBrush);
    // A styled caption with fsDrawCaptionEvent or owner draw leaves the text to OnCaptionPaint,
    // clipped to the text rectangle; if OnCaptionPaint is unassigned, no text is drawn.
    if (styled && ((options_ & fsDrawCaptionEvent) || paintMode_ == pcOwnerDraw)) {
        if (OnCaptionPaint) {
            canvas.save();
            canvas.setClipRect(QRect(text.Left, text.Top, text.Width(), text.Height()));
            OnCaptionPaint(this, canvas, text);
            canvas.restore();
        }
    } else if (active_ || !(options_ & fsUseFormCaption) || (options_ & fsInactiveGradient)) {
        DrawText(canvas, text);
    } else {
        TRect r = text;
        platform::DrawText(canvas, CaptionText(), r, platform::DT_NOPREFIX | platform::DT_SINGLELINE | platform::DT_VCENTER);
    }
    painting_ = false;
}

void TKitFormStyler::DrawText(QPainter& canvas, const TRect& text) {
    // alignment_ indexes this table as left, right, center. With the default font the text is
    // drawn flat, otherwise in 3D using font3D_.
    static constexpr unsigned alignments[] = {platform::DT_LEFT, platform::DT_RIGHT, platform::DT_CENTER};
    const unsigned format =
        alignments[alignment_] | platform::DT_NOPREFIX | platform::DT_SINGLELINE | platform::DT_VCENTER;
    if (options_ & fsUseDefaultFont) {
        TRect r = text;
        platform::DrawText(canvas, CaptionText(), r, format);
    } else {
        KitDrawText3D(canvas, CaptionText(), &font3D_, &text, kdsEnabled | kdsClip, format, text);
    }
}

// ---- form fill

TKitCustomFormFill::TKitCustomFormFill(QObject* owner)
    : TKitWndProcComponent(owner), imageList_([this] { Changed(); }) {}

void TKitCustomFormFill::SetImageList(TKitCustomImageList* list) {
    // A repaint happens only when Set reports a change.
    if (imageList_.Set(list)) Changed();
}

void TKitCustomFormFill::SetImageIndex(int value) {
    // Negative and unchanged indexes are ignored, and there is nothing to repaint without an image
    // list.
    if (value < 0 || value == imageIndex_) return;
    imageIndex_ = value;
    if (ImageList()) Changed();
}

void TKitCustomFormFill::SetListIndex(int value) {
    if (value < 0 || value == listIndex_) return;
    listIndex_ = value;
    if (ImageList()) Changed();
}

void TKitCustomFormFill::SetPaintMode(TKitPaintMode value) {
    if (value == paintMode_) return;
    paintMode_ = value;
    Changed();
}

void TKitCustomFormFill::Changed() {
    // Does nothing while no window is hooked.
    if (QWidget* w = HookedWindow()) w->update();
}

void TKitCustomFormFill::HookInstalled() {
    TKitWndProcComponent::HookInstalled();
    Changed();
}

void TKitCustomFormFill::HookRemoved() {
    // While destroying, the hooked window is not repainted.
    if (!IsDestroying()) Changed();
}

bool TKitCustomFormFill::PaintBackground(QPainter& canvas) {
    QWidget* w = HookedWindow();
    // Background painting applies only in owner draw with OnPaint assigned. defaultFill_ first
    // fills with the form's Color, or the palette's Window colour for a non-form. Returning true
    // reports that the background was painted.
    if (!w || paintMode_ != pcOwnerDraw || !OnPaint) return false;
    if (defaultFill_) {
        const auto* form = qobject_cast<const platform::TForm*>(w);
        canvas.fillRect(w->rect(), form ? platform::ToQColor(form->Color(), form) : w->palette().color(QPalette::Window));
    }
    OnPaint(this, canvas, Rect(0, 0, w->width(), w->height()));
    return true;
}

bool TKitCustomFormFill::WndProc(QObject* window, QEvent* event) {
    if (!Enabled()) return false;
    switch (event->type()) {
    case QEvent::Resize:
        // resized_ is recorded and the whole window repainted, so a stretched or tiled fill is
        // redrawn over the new size.
        resized_ = true;
        Changed();
        return false;
    case QEvent::Paint: {
        auto* w = static_cast<QWidget*>(window);
        QPainter canvas(w);
        // For ordinary windows the return is false, so the window still paints its own contents
        // over the background.
        const bool painted = PaintBackground(canvas);
        // A multiple-document area only fills its background: it paints nothing else.
        return painted && qobject_cast<QMdiArea*>(w->parentWidget()) != nullptr;
    }
    case QEvent::PaletteChange: Changed(); return false;
    default: return false;
    }
}

bool TKitBack::PaintBackground(QPainter& canvas) {
    QWidget* w = HookedWindow();
    TKitCustomImageList* list = ImageList();
    // In control mode a valid image is tiled over the whole window; otherwise the owner-draw path
    // of the base class applies.
    if (w && PaintMode() == pcControl && list && list->IsValidImage(ListIndex(), ImageIndex())) {
        list->DrawImageRect(ListIndex(), ImageIndex(), canvas, Rect(0, 0, w->width(), w->height()), kdTile | kdPalette);
        return true;
    }
    return TKitCustomFormFill::PaintBackground(canvas);
}
