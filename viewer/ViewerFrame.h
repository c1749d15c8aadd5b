#pragma once
// TFrameForm: the viewer's main window. A multiple-document frame whose children (TEditForm)
// each show one image; it opens files from the open dialog, the command line, a second
// instance, drops and the recent list, pastes and captures into new children, and forwards its
// toolbar's commands to the active child. Its menus give way to the active child's of the same
// group index.
#include "platform/qt/Form.h"
#include "viewer/ViewerRules.h"
#include "viewer/ViewerSettings.h"

#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QRect;
class QStatusBar;
class QTimer;
class QUrl;
class TDockX;
class TEditForm;
class TKitAboutDlg;
class TKitForm;
class TKitGlobalHotKey;
class TPGOpenDialog;
class TToolbarButtonX;
class TToolbarX;
class TAssocDialog;
class TEnhTwain;
class TPrefFrm;

// Four capture hot keys, armed by "Capture Screen..." and disarmed by the capture they start.
class TCaptureHotKeys {
public:
    // keys: the short-cut values of F9.. F12 (or the child's set); all inactive.
    TCaptureHotKeys(QObject* owner, const std::array<std::uint16_t, 4>& keys, std::function<void()> onKeyDown);
    void Arm(int index);
    void Disarm();
    bool Armed(int index) const;
    TKitGlobalHotKey* Key(int index) const { return keys_[std::size_t(index)]; }

private:
    std::array<TKitGlobalHotKey*, 4> keys_{};
};

class TFrameForm : public platform::TForm {
    Q_OBJECT

public:
    explicit TFrameForm(QWidget* parent = nullptr);
    ~TFrameForm() override;

    // The command line the first show opens (one file, see JoinCommandLine), and the folder it was typed in.
    void SetCommandLine(const QStringList& args, const QString& workingFolder);

    // ---- Children ----
    QMdiArea* ClientArea() const { return mdiArea_; }
    // The child of the current subwindow (it stays current while another program has the focus).
    TEditForm* ActiveChild() const;
    QList<TEditForm*> Children() const;
    // A new child in a subwindow of its own, cascaded and shown, before anything is loaded into it.
    TEditForm* CreateChild();
    // A new child with the picture show puts into it (a paste, a capture, a scan); when show
    // fails, the child goes again and the error passes on.
    TEditForm* ChildShowing(const std::function<void(TEditForm&)>& show);
    // A new child that opens path. A file that fails to load is reported and leaves no child
    // (null then); a missing file opens an empty untitled child.
    TEditForm* OpenInNewChild(const QString& path);

    // ---- Commands ----
    void OpenChild();
    // N2Click..N6Click: the recent file of item index (0..4).
    void OpenRecent(int index);
    void Paste1Click();
    void CaptureScreen1Click();
    void KitGlobalHotKey1KeyDown();
    void QvBrowser1Click();
    void Exit1Click();
    void Toolbar1Click();
    void Tile1Click();
    void Cascade1Click();
    void ArrangeIcons1Click();
    void UsingMorlaneImageViewer1Click();
    void QvViewerHomePage1Click();
    void About1Click();
    // Files dropped from a file manager, in their order.
    void OpenDroppedFiles(const QList<QUrl>& urls);
    // A hand-over from a second instance: opens the text (trimmed) in a new child, if it names
    // anything, and comes to the front.
    void OpenHandedOver(const QString& text);

    // ---- Form events, timers and menu enabling ----
    void FormCreate();
    void FormShow();
    // The one file the command line names, opened once the frame shows.
    void OpenCommandLine();
    void FormActivate();
    void Timer1Timer();
    void Timer2Timer();
    void File1Click();
    void Edit1Click();

    // ---- Scanning, preferences, associations ----
    void AcquireImage1Click();
    void SelectSource1Click();
    void Preferences1Click();
    TEnhTwain* Twain1;
    TPrefFrm& PrefFrm() const { return *prefFrm_; }
    TAssocDialog& AssocDialog() const { return *assocDialog_; }

    // ---- What the children reach ----
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    bool ToolbarVisible() const;
    // The toolbar shown or hidden, with the "Toolbar" checks of the frame and every child.
    void SetToolbarShown(bool shown);
    const TViewerPreferences& Preferences() const { return preferences_; }
    void SetPreferences(const TViewerPreferences& p) { preferences_ = p; }
    // The selection buttons of the toolbar.
    void SetSelectAreaDown(bool down);
    void SetUnselectAreaDown(bool down);
    void SetUnselectAreaEnabled(bool enabled);
    void SetMoveSelectionDown(bool down);
    void SetMoveSelectionEnabled(bool enabled);
    // Takes a screenshot into a new child; the frame is hidden meanwhile when the preference says so.
    TEditForm* CaptureScreenNow();
    // The menu bar again, after the active child changed or the last one closed.
    void MergeMenus();

    // ---- Controls and components, named as on the form ----
    QMenuBar* MainMenu1;
    QMenu* File1;
    QMenu* Edit1;
    QMenu* Image1;
    QMenu* Window1;
    QMenu* Help1;
    QAction* Open1;
    QAction* QvBrowser1;
    QAction* AcquireImage1;
    QAction* SelectSource1;
    QAction* Preferences1;
    QAction* N9;
    std::array<QAction*, 5> RecentItems; // N2..N6
    QAction* N1;
    QAction* Exit1;
    QAction* Paste1;
    QAction* Toolbar1;
    QAction* CaptureScreen1;
    QAction* Tile1;
    QAction* Cascade1;
    QAction* ArrangeIcons1;
    QAction* UsingMorlaneImageViewer1;
    QAction* QvViewerHomePage1;
    QAction* About1;

    TDockX* DockX1;
    TDockX* DockX2;
    TDockX* DockX3;
    TDockX* DockX4;
    TToolbarX* ToolbarX1;
    TToolbarButtonX* CMBtn1;          // Open
    TToolbarButtonX* Cmbtn7;          // Save
    TToolbarButtonX* CMBtn2;          // Print
    TToolbarButtonX* CMBtn3;          // Delete
    TToolbarButtonX* CMBtn4;          // Copy
    TToolbarButtonX* CMBtn6;          // Paste
    TToolbarButtonX* CMBtn5;          // Zoom Out
    TToolbarButtonX* ToolbarButtonX4; // Zoom In
    TToolbarButtonX* CMBtn9;          // Acquire
    TToolbarButtonX* ToolbarButtonX1; // Unselect area
    TToolbarButtonX* CMBtn8;          // Select Area
    TToolbarButtonX* ToolbarButtonX2; // Move selection
    TToolbarButtonX* ToolbarButtonX3; // Crop area
    QStatusBar* StatusBar1;
    TKitForm* KitForm1;
    TKitAboutDlg* KitAboutDlg1;
    std::unique_ptr<TCaptureHotKeys> HotKeys;
    QTimer* Timer1;
    QTimer* Timer2;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenus();
    void CreateDocksAndToolbar();
    void CreateStatusBar();
    void ShowRecentItems(const TRecentFiles& files);
    void DockToolbarTo(int dockTo);
    QRect CascadedGeometry(const QMdiSubWindow& window, const QMdiSubWindow* previous) const;
    void ShowWindowList();
    void SubWindowActivated(QMdiSubWindow* window);
    // Runs a command on the active child; nothing without one.
    template <class F>
    void OnActiveChild(F&& f);
    void CMBtn8Click();
    void ToolbarButtonX1Click();
    void ToolbarButtonX2Click();

    QMdiArea* mdiArea_;
    std::array<QLabel*, 2> panels_{};
    std::unique_ptr<TPGOpenDialog> openFileDialog_;
    TViewerPreferences preferences_;
    QStringList commandLine_;
    QString workingFolder_;
    bool shownOnce_ = false;
    std::unique_ptr<TAssocDialog> assocDialog_;
    std::unique_ptr<TPrefFrm> prefFrm_;
};
