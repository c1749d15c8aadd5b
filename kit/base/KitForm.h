#pragma once
// TKitForm: a non-visual component that gives its owner form a remembered placement (and on
// request colour and font) in a settings store, centring when nothing is stored, dropped files,
// tracking limits, edge snapping, the explode effect on show and events for system broadcasts.
#include "kit/base/KitComponent.h"
#include "kit/base/KitIniCtrl.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>

enum class TKitCharCase { ccNormal, ccLowerCase, ccUpperCase };
enum class TKitDlgEffect { deNone, deExplode, deExplodeExt };
enum class TKitIniUse { ioUseLink, ioUseGlobal, ioNone };
enum TKitFormIniSaveOption : unsigned { soColor = 1, soFont = 2, soPos = 4, soSize = 8, soState = 16 };
enum TKitFormOption : unsigned { foAutoCenter = 1, foAutoShow = 2, foTryAdaptRes = 4, foRestoreOnce = 8 };
enum TKitAutoDockSide : unsigned { adLeft = 1, adTop = 2, adBottom = 4, adRight = 8 };

// An event whose component hears it being set and cleared, to hold what the event needs only
// while it is set. Assigned, tested and called like any other event.
template <class Signature> class TKitWatchedEvent {
public:
    explicit TKitWatchedEvent(std::function<void()> changed) : changed_(std::move(changed)) {}
    TKitWatchedEvent(const TKitWatchedEvent&) = delete;
    TKitWatchedEvent& operator=(const TKitWatchedEvent&) = delete;
    TKitWatchedEvent& operator=(std::function<Signature> handler) {
        handler_ = std::move(handler);
        changed_();
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(handler_); }
    template <class... Args> void operator()(Args&&... args) const { handler_(std::forward<Args>(args)...); }

private:
    std::function<Signature> handler_;
    std::function<void()> changed_;
};

// Edge snapping of a form: within a side's distance of the screen edge the form jumps to it.
class TKitAutoDockObject : public TKitObject {
public:
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; Change(); }
    unsigned Sides() const { return sides_; }
    void SetSides(unsigned sides) { sides_ = sides; Change(); }
    int Left() const { return left_; }
    void SetLeft(int v) { left_ = v; Change(); }
    int Right() const { return right_; }
    void SetRight(int v) { right_ = v; Change(); }
    int Top() const { return top_; }
    void SetTop(int v) { top_ = v; Change(); }
    int Bottom() const { return bottom_; }
    void SetBottom(int v) { bottom_ = v; Change(); }
    void Assign(const platform::TPersistent* source) override;
    // Where a form at (left, top) of the given size snaps to on a screen of screenW x screenH.
    void Snap(int& left, int& top, int width, int height, int screenW, int screenH) const;

private:
    bool enabled_ = false;
    unsigned sides_ = adLeft | adTop | adBottom | adRight;
    int left_ = 40, right_ = 40, top_ = 40, bottom_ = 40;
};

class TKitForm : public TKitWndProcComponent {
    Q_OBJECT
    Q_PROPERTY(bool AcceptFiles READ AcceptFiles WRITE SetAcceptFiles)
    Q_PROPERTY(QString Section READ Section WRITE SetSection)
    Q_PROPERTY(QString IniKey READ IniKey WRITE SetIniKey)
    Q_PROPERTY(int DesignPPI READ DesignPPI WRITE SetDesignPPI)
public:
    using TSizeEvent = std::function<void(QObject* Sender, int xsize, int ysize, int flag)>;
    using TStringEvent = std::function<void(QObject* Sender, const QString& Section)>;
    using TValueEvent = std::function<void(QObject* Sender, int Value)>;

    explicit TKitForm(QObject* owner = nullptr);
    ~TKitForm() override;

    bool AcceptFiles() const { return acceptFiles_; }
    void SetAcceptFiles(bool on);
    TKitCharCase CharCase() const { return charCase_; }
    void SetCharCase(TKitCharCase c) { charCase_ = c; }
    TKitDlgEffect Effect() const { return effect_; }
    void SetEffect(TKitDlgEffect e) { effect_ = e; }
    TKitAutoDockObject* AutoDock() { return &autoDock_; }
    TKitIniCtrl* IniLink() const { return iniLink_; }
    void SetIniLink(TKitIniCtrl* link);
    TKitIniUse IniUse() const { return iniUse_; }
    void SetIniUse(TKitIniUse use) { iniUse_ = use; }
    unsigned IniSaveOptions() const { return saveOptions_; }   // default soPos|soSize|soState
    void SetIniSaveOptions(unsigned o) { saveOptions_ = o; }
    QString Section() const { return section_; }               // default "Common"
    void SetSection(const QString& s) { section_ = s; }
    QString IniKey() const { return iniKey_; }                 // default: the owner's class name less its first letter
    void SetIniKey(const QString& k) { iniKey_ = k; }
    int DesignPPI() const { return designPPI_; }
    void SetDesignPPI(int ppi) { designPPI_ = ppi; }
    unsigned Options() const { return options_; }              // default foAutoShow
    void SetOptions(unsigned o) { options_ = o; }
    // Limits (indexes 0-3) and maximized values (4-7); below 0 a fraction of the screen (-n: screen / n);
    // values below -100 are ignored; a max below the effective min or a min above a positive max is refused.
    int TrackMaxHeight() const { return props_[0]; }
    int TrackMaxWidth() const { return props_[1]; }
    int TrackMinHeight() const { return props_[2]; }
    int TrackMinWidth() const { return props_[3]; }
    int MaximizedHeight() const { return props_[4]; }
    int MaximizedWidth() const { return props_[5]; }
    int MaximizedPosX() const { return props_[6]; }
    int MaximizedPosY() const { return props_[7]; }
    void SetTrackMaxHeight(int v) { SetLimit(0, v); }
    void SetTrackMaxWidth(int v) { SetLimit(1, v); }
    void SetTrackMinHeight(int v) { SetLimit(2, v); }
    void SetTrackMinWidth(int v) { SetLimit(3, v); }
    void SetMaximizedHeight(int v) { SetLimit(4, v); }
    void SetMaximizedWidth(int v) { SetLimit(5, v); }
    void SetMaximizedPosX(int v) { SetLimit(6, v); }
    void SetMaximizedPosY(int v) { SetLimit(7, v); }
    // The effective limits: max width, max height, min width, min height, maximized left, top, width, height.
    struct Limits {
        int maxW = 0, maxH = 0, minW = 0, minH = 0, maxLeft = 0, maxTop = 0, maxWidth = 0, maxHeight = 0;
    };
    const Limits& EffectiveLimits() const { return limits_; }
    void ComputeLimits();

    // Reads the stored placement (and colour and font) and applies it.
    void RestorePlacement();
    // Writes the placement text, and the colour and font values (or deletes them).
    void SavePlacement();
    // The store used (IniUse): the link, the global application's, or none.
    TKitIniCtrl* Store() const;
    // The placement text of the owner form now ("200,flags,showCmd,left,top,right,bottom").
    QString PlacementText() const;

    // System events. OnSpoolerStatus, OnCompacting and OnDevModeChange are watched only when
    // assigned before the component hooks its form; OnAPMCriticalResume and OnPaintIcon never fire
    // (no Linux source), and OnAPMSuspendRequest's Cancel cannot veto a suspend. While
    // OnAPMSuspendRequest is set on a hooked form, logind is asked to wait for it before sleeping.
    std::function<void(QObject* Sender)> OnAPMCriticalResume, OnAPMResume, OnNoRestoreData, OnFontChange, OnMove,
        OnPaintIcon, OnSysColorChange, OnTimeChange;
    TKitWatchedEvent<void(QObject* Sender, bool& Cancel)> OnAPMSuspendRequest{[this] { UpdateSleepDelay(); }};
    TValueEvent OnCompacting, OnSpoolerStatus;
    TStringEvent OnDevModeChange, OnIniChange;
    TSizeEvent OnDisplayChange, OnSize;
    std::function<void(QObject* Sender, int fcount, int x, int y, const QStringList& FileList)> OnFMDragDrop;
    std::function<void(QObject* Sender, int& xpos, int& ypos, int& MaxWidth, int& MaxHeight)> OnMaximizeInfo;
    std::function<void(QObject* Sender, int x, int y, bool& Cancel)> OnMoving;
    std::function<void(QObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight)> OnTrackInfo;

    // The owner form's OnShow and OnDestroy work (chained before the form's own handlers).
    void FormShow();
    void FormDestroy();
    void Loaded() override;

protected:
    void HookInstalled() override;
    void HookRemoved() override;
    bool WndProc(QObject* window, QEvent* event) override;

private:
    void SetLimit(int index, int value);
    int Resolve(int index, int value) const;
    void ApplyTrackLimits();
    void ReapplyTrackLimitsForFrame();
    void WatchFrame(bool afterPlacing);
    bool InPlaceOfItsOwn(const platform::TForm* form) const;
    // The maximized rectangle (outer) in place of the window manager's maximize.
    bool MaximizedRectApplies() const;
    QRect MaximizedRect() const;
    void QueueMaximizedRect();
    void ShowMaximizedRect();
    void LeaveMaximizedRect();
    void CheckMaximizedRectKept();
    void PlaceClient(const QRect& client);
    void RecordNormalRect();
    void ApplyPlacementText(const QString& text);
    void RestoreColor(TKitIniCtrl* store);
    void RestoreFont(TKitIniCtrl* store);
    void Centre();
    void HandleDrop(class QDropEvent* event);
    void Snap();
    void WatchSystem(bool on);
    void UpdateSleepDelay();
    void DisplayChanged();

    bool acceptFiles_ = false;
    TKitCharCase charCase_ = TKitCharCase::ccNormal;
    TKitDlgEffect effect_ = TKitDlgEffect::deNone;
    TKitAutoDockObject autoDock_;
    QPointer<TKitIniCtrl> iniLink_;
    TKitIniUse iniUse_ = TKitIniUse::ioNone;
    unsigned saveOptions_ = soPos | soSize | soState;
    QString section_ = QStringLiteral("Common");
    QString iniKey_;
    int designPPI_ = 96;
    unsigned options_ = foAutoShow;
    int props_[8] = {};
    Limits limits_;
    bool restoredOnce_ = false;
    // The form's own limits (client) and the frame the kit's outer limits were last fitted to.
    bool baseLimitsTaken_ = false;
    QSize baseMin_, baseMax_;
    QMargins appliedMargins_;
    QMargins normalMargins_;
    class QTimer* frameWait_ = nullptr;
    int frameWaitTries_ = 0;
    bool frameWaitAfterPlacing_ = false;
    // On the maximized rectangle: reported maximized, with the normal rectangle from before.
    bool onMaximizedRect_ = false;
    bool maximizedRectQueued_ = false;
    bool placingMaximizedRect_ = false;
    bool maximizedRectSettled_ = false;
    QRect maximizedRect_;
    TRect normalRect_;
    TRect normalBeforeMaximized_;
    QElapsedTimer maximizedRectPlaced_;
    bool chained_ = false;
    bool snapping_ = false;
    QPoint lastPos_;
    std::vector<QMetaObject::Connection> systemConnections_;
};

// "Name,size,colour,bold,italic,underline,strikeout" of a font and its colour.
QString KitFontToText(const QFont& font, TColor color);
// Applies a font text with exactly 7 fields (size 10 when not a number); false leaves font alone.
bool KitTextToFont(const QString& text, QFont& font, TColor& color);
