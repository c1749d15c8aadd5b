#pragma once
// TQvBrowser: the browser's main window. A folder tree, the filtered file list of the chosen
// folder and a zoomable preview of the chosen file share a three-pane splitter; the form steps
// through the listed files, copies the previewed picture, shows it full screen, runs the shell's
// cut, copy and paste on the listed files and starts the viewer on the previewed file. It keeps
// its layout, view style, filter and last folder in the settings store.
#include "browser/PreviewLoader.h"
#include "platform/qt/Form.h"

#include <QString>

#include <array>
#include <vector>

class QAbstractItemView;
class QAction;
class QMenu;
class QMenuBar;
class QToolButton;
class TFrComboBox;
class TFrCustomPanel;
class TFrFrameController;
class TFrSpacer;
class TFrStatusBar;
class TFrStatusPane;
class TFrToolbar;
class TIniOut;
class TKit3PaneSplitCtrl;
class TKitAboutDlg;
class TKitApplicationCtrl;
class TKitForm;
class TKitIniCtrl;
class TKitMessageBoxDlg;
class TKitOneInstance;
class TNsShellList;
class TNsShellTree;
class TPGImage;

class TQvBrowser : public platform::TForm {
    Q_OBJECT
public:
    // Builds the form and loads it. In a second copy of the program the single-instance component
    // activates the first and throws TKitHalt before the creation handler runs.
    explicit TQvBrowser(QWidget* parent = nullptr);
    ~TQvBrowser() override;

    // ---- Handlers, named as on the form ----
    void FormCreate();
    void FormDestroy();
    void Panel1Resize();
    void TreeViewChange();
    // The preview road: the selected item's file goes to the preview.
    void FrFileListBox1Click();
    // Up, Down, Left, Right, Page Up and Page Down run the preview road (key down before the list
    // moves, key up after); other keys do nothing here. vk is a virtual key.
    void FrFileListBox1KeyDown(int vk);
    void FrFileListBox1KeyUp(int vk);
    void Edit2KeyDown(int vk);
    void Edit2Click();
    void KitApplicationCtrl1Hint();
    // The one way a zoom percentage is applied; it also ends Fit to Window.
    void ZoomPercent(int Percent);
    // The position (1 to 19) of the current zoom among the steps.
    int ZoomIndex() const;
    void QvViewer1Click();
    void Exit1Click();
    void Edit1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Copy3Click();
    void View1Click();
    void FullScreenPreview1Click();
    void ActualView111Click();
    void FittoWindow1Click();
    void LargeIcons1Click();
    void SmallIcons1Click();
    void List1Click();
    void Detail1Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void FrToolbar1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift);
    void UsingQvBrowser1Click();
    void QvBrowserHomePage1Click();
    void About1Click();

    // ---- State ----
    int FZoom() const { return zoom_; }
    const QString& FCurrentFile() const { return currentFile_; }
    const QString& FDefaultFilter() const { return defaultFilter_; }
    TPreviewLoader& PreviewLoader() { return *loader_; }

    // ---- Components, named as on the form ----
    QMenuBar* MainMenu1;
    QMenu* File1;
    QMenu* Edit1;
    QMenu* View1;
    QMenu* Help1;
    QMenu* ZoomIn1;
    QMenu* ZoomOut1;
    QMenu* PopupMenu1;
    QAction* QvViewer1;
    QAction* Exit1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Copy3;
    QAction* FullScreenPreview1;
    QAction* ActualView111;
    QAction* FittoWindow1;
    QAction* LargeIcons1;
    QAction* SmallIcons1;
    QAction* List1;
    QAction* Detail1;
    QAction* UsingQvBrowser1;
    QAction* QvBrowserHomePage1;
    QAction* About1;
    // "2:1" .. "10:1" and "1:2" .. "1:10" of the View menu.
    std::array<QAction*, 9> ZoomInItems;
    std::array<QAction*, 9> ZoomOutItems;

    TKit3PaneSplitCtrl* Kit3PaneSplitCtrl1;
    TNsShellTree* DirTree1;
    TFrCustomPanel* Panel2;
    TNsShellList* FrFileListBox1;
    TFrCustomPanel* Panel1;
    TFrComboBox* Edit2;
    TPGImage* Image1;
    TFrToolbar* FrToolbar1;
    QToolButton* SpeedButton1; // Large Icons
    QToolButton* SpeedButton2; // Small Icons
    QToolButton* SpeedButton3; // List
    QToolButton* SpeedButton4; // Details
    TFrSpacer* FrSpacer1;
    QToolButton* SpeedButton6; // Previous
    QToolButton* SpeedButton7; // Next
    TFrSpacer* FrSpacer2;
    QToolButton* SpeedButton9;  // Zoom Out
    QToolButton* SpeedButton10; // Zoom In
    TFrStatusBar* FrStatusBar1;
    TFrStatusPane* FrStatusPane1;
    TKitAboutDlg* KitAboutDlg1;
    TIniOut* IniOut1;
    TKitForm* KitForm1;
    TKitIniCtrl* KitIniCtrl1;
    TKitOneInstance* KitOneInstance1;
    TKitApplicationCtrl* KitApplicationCtrl1;
    TKitMessageBoxDlg* MessageDialog1; // set up, never shown
    TFrFrameController* FrFrameController1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateMenus();
    void CreatePopupMenu();
    void CreateToolbar();
    void CreateStatusBar();
    void CreatePanes();
    void CreateComponents();
    // Stops the preview worker and deletes the controls with the form's handlers unhooked.
    void DeleteControls();
    // The controls that are no components end their loading phase, then the creation handler runs.
    void LoadControlsAndCreate();
    void ReadRegistrySettings();
    void WriteRegistrySettings();
    void SetViewStyle(int style, QAction* item, QToolButton* button);
    void ShowPreview(TPreviewResult& result);
    void ClearPreview();
    // The zoom settings for a picture of that size (the stretch mode and the factor of FZoom).
    void ApplyZoom(int imageWidth, int imageHeight);
    void SetCurrentFile(const QString& path);
    void WatchListKeys();
    // The form's own part of eventFilter: the toolbar's right click, the filter panel's size and
    // the list's step keys.
    void FilterEvent(QObject* watched, QEvent* event);

    QWidget* client_;
    // The list's views, whose keys the preview follows.
    std::vector<QAbstractItemView*> listViews_;
    TPreviewLoader* loader_;
    int zoom_ = 100;
    QString defaultFilter_;
    QString currentFile_;
};

// The browser's version block, which the about box reads with UseResInfo.
void RegisterBrowserVersionInfo();
