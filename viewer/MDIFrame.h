#pragma once
// TFrameForm: the viewer's main window. A multiple-document frame whose children (TEditForm)
// each show one image; it opens files from the open dialog, the command line, a second
// instance, drops and the recent list, pastes and captures into new children, and forwards its
// toolbar's commands to the active child. Its menus give way to the active child's of the same
// group index.
#include "viewer/ViewerRules.h"
#include "viewer/ViewerSettings.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QUrl;
class TEditForm;
class TPGOpenDialog;

class TFrameForm : public QMainWindow {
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
    // A new child that opens path. A file that fails to load is reported; its child stays, empty.
    TEditForm* OpenInNewChild(const QString& path);

    // ---- Commands ----
    void OpenChild();
    // N2Click..N6Click: the recent file of item index (0..4).
    void OpenRecent(int index);
    void Paste1Click();
    void CaptureScreen1Click();
    void QvBrowser1Click();
    void Exit1Click();
    void Toolbar1Click();
    void Tile1Click();
    void Cascade1Click();
    void ArrangeIcons1Click();
    void UsingMorlaneImageViewer1Click();
    void QvViewerHomePage1Click();
    // Files dropped from a file manager, in their order.
    void OpenDroppedFiles(const QList<QUrl>& urls);
    // A hand-over from a second instance: opens the text (trimmed) in a new child and comes to the front.
    void OpenHandedOver(const QString& text);

    // ---- Timers and activation ----
    void FormActivate();
    void Timer1Timer();
    void Timer2Timer();
    void File1Click();
    void Edit1Click();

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
    bool SelectAreaDown() const;
    void SetUnselectAreaDown(bool down);
    void SetUnselectAreaEnabled(bool enabled);
    void SetMoveSelectionDown(bool down);
    void SetMoveSelectionEnabled(bool enabled);
    // Takes a screenshot into a new child (the frame is hidden meanwhile when the preference says so).
    TEditForm* CaptureScreenNow();
    // The menu bar again, after the active child changed or the last one closed.
    void MergeMenus();

    // ---- Menus and toolbar, named as on the form ----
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

    QToolBar* ToolbarX1;
    QAction* CMBtn1;          // Open
    QAction* Cmbtn7;          // Save
    QAction* CMBtn2;          // Print
    QAction* CMBtn3;          // Delete
    QAction* CMBtn4;          // Copy
    QAction* CMBtn6;          // Paste
    QAction* CMBtn5;          // Zoom Out
    QAction* ToolbarButtonX4; // Zoom In
    QAction* CMBtn9;          // Acquire
    QAction* ToolbarButtonX1; // Unselect area
    QAction* CMBtn8;          // Select Area
    QAction* ToolbarButtonX2; // Move selection
    QAction* ToolbarButtonX3; // Crop area

    QTimer* Timer1;
    QTimer* Timer2;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenus();
    void CreateToolbar();
    void CreateStatusBar();
    void FormCreate();
    void FormShow();
    void ShowRecentItems(const TRecentFiles& files);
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
};
