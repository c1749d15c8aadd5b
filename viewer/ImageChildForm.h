#pragma once
// TEditForm: the frame's child window that holds one image. It opens, saves, closes with the
// "modified" question and the recent list, deletes, zooms, copies and pastes, selects and crops,
// captures the screen, shows full screen and sets the wallpaper. Most commands pass the image
// through the child's working bitmap, a file of its own in the private temporary folder.
#include "imageui/PGImage.h"
#include "imageui/PGOpenDialog.h"
#include "viewer/ViewerRules.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class TCaptureHotKeys;
class TEditCommands;
class TFrameForm;

class TEditForm : public QWidget {
    Q_OBJECT

public:
    explicit TEditForm(TFrameForm& frame);
    // Removes the working bitmap.
    ~TEditForm() override;

    TPGImage* Image1;
    // The commands that change and print the picture, with their filter dialogs.
    TEditCommands* Commands;
    TFrameForm& Frame() const { return frame_; }

    // Loads a file. A missing file leaves the child empty and its caption untitled; load errors
    // pass on to the caller after the cursor is restored.
    void Open(const QString& FileName);
    // Shows a bitmap (a paste or a capture) by way of the working bitmap.
    void LoadBitmap(const QImage& bitmap);
    void ShowBitmap(TPixelGraphic& bitmap);

    // The menus that take the place of the frame's of the same group index while this child is active.
    struct TMenuGroup {
        int GroupIndex;
        QMenu* Menu;
    };
    std::vector<TMenuGroup> MenuGroups() const;

    // ---- State ----
    const QString& TempFileName() const { return tempFileName_; }
    const QString& FilePath() const { return filePath_; }
    // A child without a picture has nothing to keep: it is never modified, and it closes
    // without the question.
    bool Empty() const;
    bool Modified() const { return modified_ && !Empty(); }
    void SetModified(bool v) { modified_ = v; }
    bool Selecting() const { return selecting_; }
    void SetSelecting(bool v) { selecting_ = v; }
    bool UndoAvailable() const { return undoAvailable_; }
    bool CropPending() const { return cropPending_; }
    int CurrentZoom() const { return currentZoom_; }

    // ---- Commands ----
    // Both return whether the image was written.
    bool Save1Click();
    bool SaveAs1Click();
    void Delete1Click();
    void Copy1Click();
    void AsNewImage1Click();
    void IntoSelection1Click();
    void SelectArea1Click();
    void Crop1Click();
    void SaveUndo();
    void Undo1Click();
    void ZoomPercent(int percent);
    void ZoomStepIn();
    void ZoomStepOut();
    void FittoWindow1Click();
    void FullScreenPreview1Click();
    void Screen1Click();
    void KitGlobalHotKey1KeyDown();
    void SetAsWallpaper(bool tile);

    // ---- Activation, timer and menu enabling ----
    void FormActivate();
    void Timer1Timer();
    void File1Click();
    void Edit1Click();
    void Image2Click();
    void PopupMenu1Popup();

    // ---- Menus, named as on the form ----
    QMenu* File1;
    QMenu* Edit1;
    QMenu* View1;
    QMenu* Image2;
    QMenu* PopupMenu1;
    QAction* Open1;
    QAction* QvBrowser1;
    QAction* Close1;
    QAction* Save1;
    QAction* SaveAs1;
    QAction* Delete1;
    QAction* AcquireImage1;
    QAction* SelectSource1;
    QAction* Print1;
    QAction* PrintSetup1;
    QAction* Preferences1;
    QAction* N5;
    std::array<QAction*, 5> RecentItems; // N6..N10
    QAction* Exit1;
    QAction* Undo1;
    QAction* Copy1;
    QMenu* Paste1;
    QAction* AsNewImage1;
    QAction* IntoSelection1;
    QAction* Toolbar1;
    QAction* FullScreenPreview1;
    QAction* FittoWindow1;
    QAction* ActualView1;
    QAction* SelectArea1;
    QAction* Crop1;
    QAction* Screen1;
    QMenu* Wallpaper1;
    QAction* Tile1;
    QAction* Center1;
    // The popup's own items where its captions differ from the main menu's.
    QMenu* PopupPaste;
    QAction* PopupIntoSelection;
    QAction* PopupScreen;
    QTimer* Timer1;
    std::unique_ptr<TCaptureHotKeys> HotKeys;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateFileMenu();
    void CreateEditMenu();
    void CreateViewMenu();
    void CreateImageMenu();
    void CreatePopupMenu();
    void MakeTempFileName();
    // Asks the close question; false when the child stays open.
    bool CloseQuery();
    void UpdateRecentList();
    void Image1MouseMove(int X, int Y);
    void Image1SelectionMade();
    // The image's pixels through the working bitmap: written there and read back.
    std::unique_ptr<TPixelGraphic> ImageThroughTempFile();
    // The stored selection clipped to the image; empty when none of it lies on the image.
    TRect ClippedSelection() const;
    void SetPasteEnabled(bool enabled);

    TFrameForm& frame_;
    QString tempFileName_;
    QString filePath_;
    bool modified_ = false;
    bool selecting_ = false;
    bool undoAvailable_ = false;
    bool cropPending_ = false;
    std::unique_ptr<TPixelGraphic> undo_;
    int currentZoom_ = 100;
    std::unique_ptr<TPGSaveDialog> savePictureDialog_;
};
