/*
 * Implements the child window that shows one picture. It builds its menus and popup, keeps a
 * private working bitmap file, and sends commands to its own handlers, to TEditCommands or to the
 * frame. Many steps pass the shown image through the working file (ImageThroughTempFile,
 * ShowBitmap) to get a plain pixel graphic or to show a new one, so copy, crop, undo and resizing
 * depend on that file. The handlers share selecting_, cropPending_, modified_, one undo copy and
 * currentZoom_. A timer and the menus' about-to-show handlers keep item states in step with that
 * state. Closing may ask to save, records the recent entry and removes the working file.
 */
#include "viewer/ImageChildForm.h"

#include "image/qt/PGClipboard.h"
#include "image/qt/PGDraw.h"
#include "image/MessageTable.h"
#include "imageui/FullScreenForm.h"
#include "imageui/PGImageLayout.h"
#include "platform/Paths.h"
#include "platform/qt/Keys.h"
#include "platform/qt/RecentDocuments.h"
#include "platform/qt/Registry.h"
#include "platform/qt/Wallpaper.h"
#include "viewer/Commands.h"
#include "viewer/EditCommands.h"
#include "viewer/ScannerAcquisition.h"
#include "viewer/ViewerFrame.h"
#include "viewer/ViewerSettings.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {
// Period, in milliseconds, of the menu and status refresh in Timer1Timer.
constexpr int kTimerMs = 700;
// Candidate working-file names run from qvviewtmp1.bmp to qvviewtmp256.bmp; when all are taken,
// the child gets no name.
constexpr int kTempNames = 256;

// The hourglass for the rest of the scope, however it ends.
auto WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}

QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}, const QString& hint = {}) {
    QAction* a = menu->addAction(caption);
    a->setShortcut(shortcut);
    a->setStatusTip(hint);
    return a;
}

// Numbers new titles: with two untitled children open, a new child counts 2 and is titled with
// suffix 3.
int UntitledChildren(const TFrameForm& frame) {
    int n = 0;
    for (TEditForm* c : frame.Children())
        if (IsUntitled(c->windowTitle())) ++n;
    return n;
}
} // namespace

TEditForm::TEditForm(TFrameForm& frame) : frame_(frame) {
    setObjectName("EditForm");
    // An accepted close destroys the child, so the destructor's removal of the working file runs
    // too.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kUntitled);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new TPGImage(this);
    Image1->setObjectName("Image1");
    Image1->SetAlign(alClient);
    Image1->SetColor(clBlack);
    Image1->SetPicBoxColor(clBlack);
    Image1->SetPalette8BitSys24BitGraphic(pSpecial252);
    Image1->SetPalette8BitSys8BitGraphic(pSpecial252);
    Image1->SetSelectionColor2(clBlack);
    Image1->SetStretch(sZoomKAR);
    Image1->SetStretchMode(smMedium);
    Image1->SetZoomFactor(1.0L);
    Image1->OnMouseMove = [this](QObject*, Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
        Image1MouseMove(X, Y);
    };
    // The picture box shares the handler, so the position in the status bar follows the pointer
    // over the box as well as over the control.
    Image1->PicBoxOnMouseMove() = Image1->OnMouseMove;
    Image1->OnSelectionMade = [this](QObject*) { Guarded([this] { Image1SelectionMade(); }); };

    Commands = new TEditCommands(*this);
    CreateMenus();
    // The popup can be attached only after CreateMenus has built it.
    Image1->SetPopupMenu(PopupMenu1);
    using platform::ShortCut;
    const std::array<std::uint16_t, 4> keys = {ShortCut(platform::VK_F9, 0), ShortCut(platform::VK_F10, platform::ssCtrl), ShortCut(platform::VK_F11, 0), ShortCut(platform::VK_F12, 0)};
    // F9, Ctrl+F10, F11 and F12 go to TCaptureHotKeys with KitGlobalHotKey1KeyDown as the handler;
    // Screen1Click arms them.
    HotKeys = std::make_unique<TCaptureHotKeys>(this, keys, [this] { KitGlobalHotKey1KeyDown(); });

    // This child is the context, so the callback stops with it. The direct call sets the state
    // now, because the listener fires only on a later change.
    OnClipboardStateChange(this, [this] { SetPasteEnabled(ClipboardHoldsImage()); });
    SetPasteEnabled(ClipboardHoldsImage());
    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimerMs);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    Timer1->start();

    // FormCreate
    frame_.SetUnselectAreaDown(true);
    // If no name can be made, tempFileName_ stays empty, and the destructor and closeEvent then
    // skip removal.
    MakeTempFileName();
    // The new child is not among the frame's children yet, so it counts itself.
    setWindowTitle(QString(kUntitled) + QString::number(UntitledChildren(frame_) + 1));
}

TEditForm::~TEditForm() {
    if (!tempFileName_.isEmpty()) {
        std::error_code ec;
        // The error code absorbs a failed removal, so the destructor cannot throw.
        std::filesystem::remove(tempFileName_.toStdString(), ec);
    }
}

// The first free name, made as an empty file at once so that children created together differ.
void TEditForm::MakeTempFileName() {
    std::string folder;
    try {
        folder = platform::PrivateTempFolder();
    } catch (const platform::Exception&) {
        return; // without a name the commands that need the file fail with the stream's error
    }
    for (int n = 1; n <= kTempNames; ++n) {
        const std::string name = folder + "qvviewtmp" + std::to_string(n) + ".bmp";
        // O_CREAT with O_EXCL tests for the name and creates the file in one step, so two children
        // or processes never get the same name; mode 0600 limits it to its owner.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        ::close(fd);
        tempFileName_ = QString::fromStdString(name);
        return;
    }
}

// ---- Menus ----

void TEditForm::CreateMenus() {
    CreateFileMenu();
    CreateEditMenu();
    CreateViewMenu();
    CreateImageMenu();
    CreatePopupMenu();
}

void TEditForm::CreateFileMenu() {
    File1 = new QMenu("&File", this);
    OnAboutToShow(File1, this, [this] { File1Click(); });
    Open1 = AddItem(File1, "&Open", QKeySequence("Ctrl+O"), "Open Image File");
    OnTriggered(Open1, this, [this] { frame_.OpenChild(); });
    QvBrowser1 = AddItem(File1, "QvBrowser", QKeySequence(Qt::Key_F9));
    OnTriggered(QvBrowser1, this, [this] { frame_.QvBrowser1Click(); });
    File1->addSeparator();
    Close1 = AddItem(File1, "&Close", {}, "Close Image File");
    OnTriggered(Close1, this, [this] { parentWidget()->close(); });
    Save1 = AddItem(File1, "Save");
    OnTriggered(Save1, this, [this] { Save1Click(); });
    SaveAs1 = AddItem(File1, "Save As...", QKeySequence("Ctrl+S"));
    OnTriggered(SaveAs1, this, [this] { SaveAs1Click(); });
    Delete1 = AddItem(File1, "Delete...", QKeySequence("Ctrl+D"), "Delete Current Image File from Disk");
    OnTriggered(Delete1, this, [this] { Delete1Click(); });
    File1->addSeparator();
    AcquireImage1 = AddItem(File1, "Acquire Image...", {}, "Acquire Image from TWAIN Compatible Device...");
    OnTriggered(AcquireImage1, this, [this] { frame_.AcquireImage1Click(); });
    SelectSource1 = AddItem(File1, "Select Source...", {}, "Select Source...");
    OnTriggered(SelectSource1, this, [this] { frame_.SelectSource1Click(); });
    File1->addSeparator();
    Print1 = AddItem(File1, "&Print", QKeySequence("Ctrl+P"), "Print Image");
    OnTriggered(Print1, this, [this] { Commands->Print1Click(); });
    PrintSetup1 = AddItem(File1, "Prin&t Setup...");
    OnTriggered(PrintSetup1, this, [this] { Commands->PrintSetup1Click(); });
    File1->addSeparator();
    Preferences1 = AddItem(File1, "Preferences...");
    OnTriggered(Preferences1, this, [this] { frame_.Preferences1Click(); });
    // N5 is kept so FormActivate can hide this separator when there are no recent files.
    N5 = File1->addSeparator();
    for (std::size_t i = 0; i < RecentItems.size(); ++i) {
        RecentItems[i] = File1->addAction(QString());
        // The index is captured by value: item i opens recent entry i, whose caption FormActivate
        // sets.
        OnTriggered(RecentItems[i], this, [this, i] { frame_.OpenRecent(int(i)); });
    }
    File1->addSeparator();
    Exit1 = AddItem(File1, "E&xit", {}, "Exit Image Viewer");
    OnTriggered(Exit1, this, [this] { frame_.Exit1Click(); });
}

void TEditForm::CreateEditMenu() {
    Edit1 = new QMenu("&Edit", this);
    OnAboutToShow(Edit1, this, [this] { Edit1Click(); });
    Undo1 = AddItem(Edit1, "Undo", QKeySequence("Ctrl+Z"));
    OnTriggered(Undo1, this, [this] { Undo1Click(); });
    Edit1->addSeparator();
    Copy1 = AddItem(Edit1, "&Copy", QKeySequence("Ctrl+C"));
    OnTriggered(Copy1, this, [this] { Copy1Click(); });
    Paste1 = Edit1->addMenu("&Paste");
    AsNewImage1 = AddItem(Paste1, "As New Image", QKeySequence("Ctrl+V"));
    OnTriggered(AsNewImage1, this, [this] { AsNewImage1Click(); });
    IntoSelection1 = AddItem(Paste1, "Into Selection", QKeySequence("Ctrl+I"));
    OnTriggered(IntoSelection1, this, [this] { IntoSelection1Click(); });
    Edit1->addSeparator();
    Toolbar1 = AddItem(Edit1, "Toolbar");
    Toolbar1->setCheckable(true);
    Toolbar1->setChecked(true);
    OnTriggered(Toolbar1, this, [this] { frame_.SetToolbarShown(Toolbar1->isChecked()); });
}

void TEditForm::CreateViewMenu() {
    View1 = new QMenu("&View", this);
    FullScreenPreview1 = AddItem(View1, "Full Screen Preview...", {}, "Do a Full Screen Preview...");
    OnTriggered(FullScreenPreview1, this, [this] { FullScreenPreview1Click(); });
    View1->addSeparator();
    QMenu* zoomIn = View1->addMenu("Zoom In");
    for (int k = 2; k <= 10; ++k) {
        QAction* a = zoomIn->addAction(QString("%1:1").arg(k));
        // Zoom In k:1 sets 100 times k percent, for example 4:1 gives 400.
        OnTriggered(a, this, [this, k] { ZoomPercent(100 * k); });
    }
    QMenu* zoomOut = View1->addMenu("Zoom Out");
    // 1:8 sets 13, which lies between the steps 12 and 14.
    const int outPercent[] = {50, 33, 25, 20, 16, 14, 13, 11, 10};
    for (int k = 2; k <= 10; ++k) {
        QAction* a = zoomOut->addAction(QString("1:%1").arg(k));
        // Index k minus 2 maps 1:2 to 50 and 1:10 to 10.
        const int p = outPercent[k - 2];
        OnTriggered(a, this, [this, p] { ZoomPercent(p); });
    }
    ActualView1 = AddItem(View1, "Actual View (1:1)...", {}, "Actual View (1:1)...");
    OnTriggered(ActualView1, this, [this] { ZoomPercent(100); });
    View1->addSeparator();
    FittoWindow1 = AddItem(View1, "&Fit to Window", QKeySequence("Ctrl+F"), "Fit Image to Window");
    FittoWindow1->setCheckable(true);
    // The handler toggles the check itself (as a menu item's click does), so Qt's own toggle is undone first.
    OnTriggered(FittoWindow1, this, [this] {
        FittoWindow1->setChecked(!FittoWindow1->isChecked());
        FittoWindow1Click();
    });
}

void TEditForm::CreateImageMenu() {
    Image2 = new QMenu("Image", this);
    OnAboutToShow(Image2, this, [this] { Image2Click(); });
    // A plain pointer is enough: TEditCommands is parented to this form, so it lives as long as
    // these actions.
    TEditCommands* c = Commands;
    OnTriggered(AddItem(Image2, "Flip...", {}, "Flip..."), this, [c] { c->Flip1Click(); });
    OnTriggered(AddItem(Image2, "Mirror...", {}, "Mirror..."), this, [c] { c->Mirror1Click(); });
    OnTriggered(AddItem(Image2, "Rotate...", QKeySequence("Ctrl+R")), this, [c] { c->Rotate1Click(); });
    Image2->addSeparator();
    OnTriggered(AddItem(Image2, "Negative Image...", {}, "Negative Image..."), this, [c] { c->NegativeImage1Click(); });
    OnTriggered(AddItem(Image2, "Grayscale...", {}, "Grayscale..."), this, [c] { c->Grayscale1Click(); });
    QMenu* adjust = Image2->addMenu("Adjust");
    OnTriggered(AddItem(adjust, "Adjust Brightness/Contrast..."), this, [c] { c->AdjustBrightnessContratsSaturation1Click(); });
    OnTriggered(AddItem(adjust, "Hue/Saturation/Lightness..."), this, [c] { c->HueSaturationLightness1Click(); });
    OnTriggered(AddItem(adjust, "Red/Green/Blue..."), this, [c] { c->RedGreenBlue1Click(); });
    OnTriggered(AddItem(adjust, "Cyan/Magenta/Yellow..."), this, [c] { c->CMY1Click(); });
    OnTriggered(AddItem(adjust, "Hue/Saturation/Val..."), this, [c] { c->HSV1Click(); });
    QMenu* blur = Image2->addMenu("Blur");
    OnTriggered(AddItem(blur, "Smooth..."), this, [c] { c->Smooth1Click(); });
    OnTriggered(AddItem(blur, "Gaussian Blur..."), this, [c] { c->GaussianBlur1Click(); });
    OnTriggered(AddItem(blur, "Sharpen..."), this, [c] { c->Sharpen1Click(); });
    OnTriggered(AddItem(blur, "Detail..."), this, [c] { c->Detail1Click(); });
    OnTriggered(AddItem(blur, "Contour..."), this, [c] { c->Contour1Click(); });
    Image2->addSeparator();
    OnTriggered(AddItem(Image2, "Resize..."), this, [c] { c->Resize1Click(); });
    Image2->addSeparator();
    SelectArea1 = AddItem(Image2, "Select Area...");
    OnTriggered(SelectArea1, this, [this] { SelectArea1Click(); });
    Crop1 = AddItem(Image2, "Crop");
    OnTriggered(Crop1, this, [this] { Crop1Click(); });
    Image2->addSeparator();
    Screen1 = AddItem(Image2, "&Capture Screen...", {}, "Do Screen Shot...");
    OnTriggered(Screen1, this, [this] { Screen1Click(); });
    // A submenu rather than an action, so CreatePopupMenu can add the same menu to the popup.
    Wallpaper1 = Image2->addMenu("Set as the Windows Wallpaper...");
    Wallpaper1->menuAction()->setStatusTip("Set Image as Wallpaper");
    Tile1 = AddItem(Wallpaper1, "Tile");
    OnTriggered(Tile1, this, [this] { SetAsWallpaper(true); });
    Center1 = AddItem(Wallpaper1, "Center");
    OnTriggered(Center1, this, [this] { SetAsWallpaper(false); });
}

void TEditForm::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    OnAboutToShow(PopupMenu1, this, [this] { PopupMenu1Popup(); });
    // The popup shows shortcuts as text: the main menu's items carry the live ones.
    QAction* copy = PopupMenu1->addAction("Copy\tCtrl+C");
    OnTriggered(copy, this, [this] { Copy1Click(); });
    PopupPaste = PopupMenu1->addMenu("&Paste");
    // The popup reuses AsNewImage1 itself, so enabling that one action covers both menus.
    PopupPaste->addAction(AsNewImage1);
    // A separate action from IntoSelection1; Timer1Timer enables the two together.
    PopupIntoSelection = PopupPaste->addAction("Into Selection\tCtrl+S");
    OnTriggered(PopupIntoSelection, this, [this] { IntoSelection1Click(); });
    PopupScreen = PopupMenu1->addAction("Capture Screen...");
    OnTriggered(PopupScreen, this, [this] { Screen1Click(); });
    PopupMenu1->addMenu(Wallpaper1);
}

std::vector<TEditForm::TMenuGroup> TEditForm::MenuGroups() const {
    return {{0, File1}, {1, Edit1}, {2, View1}, {3, Image2}};
}

// A disabled action does not fire its shortcut, so this also switches Ctrl+V on and off.
void TEditForm::SetPasteEnabled(bool enabled) {
    Paste1->setEnabled(enabled);
    PopupPaste->setEnabled(enabled);
    AsNewImage1->setEnabled(enabled);
}

void TEditForm::Edit1Click() {
    // Asks the clipboard again first, since some display servers send no change notice and the
    // cached answer may be stale.
    RefreshClipboardState();
    Undo1->setEnabled(undoAvailable_);
    SetPasteEnabled(ClipboardHoldsImage());
    IntoSelection1->setEnabled(selecting_);
}

// As the frame's: scanning only with a source manager to scan through.
void TEditForm::File1Click() {
    // Both scanning items follow one test of whether a source manager is available.
    const bool twain = frame_.Twain1->TwainAvailable();
    AcquireImage1->setEnabled(twain);
    SelectSource1->setEnabled(twain);
}

// Any image shown can become the wallpaper: it is saved to a file of its own first.
void TEditForm::Image2Click() { Wallpaper1->setEnabled(Image1->GetImageWidth() > 0); }

void TEditForm::PopupMenu1Popup() {
    RefreshClipboardState();
    SetPasteEnabled(ClipboardHoldsImage());
}

// ---- Activation and the timer ----

void TEditForm::FormActivate() {
    // A child in selection mode releases the frame's Unselect button; otherwise the frame's Select
    // Area and Move Selection buttons are released.
    if (selecting_) {
        frame_.SetUnselectAreaDown(false);
    } else {
        frame_.SetSelectAreaDown(false);
        frame_.SetMoveSelectionDown(false);
    }
    // Recent entries are read from the store at each activation; an empty entry hides its item.
    const TRecentFiles files = ReadRecentFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        RecentItems[i]->setText(files[i]);
        RecentItems[i]->setVisible(!files[i].isEmpty());
    }
    // The separator shows only when there is at least one recent item.
    N5->setVisible(RecentItems[0]->isVisible());
    Toolbar1->setChecked(frame_.ToolbarVisible());
}

void TEditForm::Timer1Timer() {
    SetPasteEnabled(ClipboardHoldsImage());
    IntoSelection1->setEnabled(selecting_);
    PopupIntoSelection->setEnabled(selecting_);
    // Only the active child writes the frame's status bar and buttons; every child updates its own
    // paste and selection items.
    if (frame_.ActiveChild() == this) {
        frame_.SetStatusText(1, QString("%1 x %2").arg(Image1->GetImageWidth()).arg(Image1->GetImageHeight()));
        frame_.SetSelectAreaDown(selecting_);
        frame_.SetUnselectAreaEnabled(true);
        FittoWindow1->setEnabled(!selecting_);
        frame_.SetMoveSelectionEnabled(selecting_);
        frame_.SetMoveSelectionDown(Image1->ActionMode() == amMoveSelectionMoveImage);
    }
    // Running at each tick keeps Wallpaper1 enabled exactly while an image is shown.
    Image2Click();
}

// Status slot 0 shows the pointer position; slot 1 holds the image size set by the timer.
void TEditForm::Image1MouseMove(int X, int Y) { frame_.SetStatusText(0, QString("(%1, %2)").arg(X).arg(Y)); }

// ---- Opening ----

void TEditForm::Open(const QString& FileName) {
    const auto cursor = WaitCursor();
    Image1->hide();
    // A path that is not a regular file leaves the image hidden and the title and filePath_
    // unchanged; auto-fit is still tested.
    if (QFileInfo(FileName).isFile()) {
        Image1->LoadFromFile(FileName);
        if (frame_.Preferences().AddToRecentDocuments)
            platform::AddToRecentDocuments(QFileInfo(FileName).absoluteFilePath(), "QvViewer",
                                           QString::fromStdString(platform::ProgramFileName()));
        setWindowTitle(FileName);
        filePath_ = FileName;
        Image1->show();
    }
    if (frame_.Preferences().AutoFitLargeImages && NeedsAutoFit(Image1->GetImageWidth(), Image1->GetImageHeight()))
        FittoWindow1Click();
}

void TEditForm::ShowBitmap(TPixelGraphic& graphic) {
    // The graphic is written to the working file and Image1 reloads it from there, so Image1 holds
    // a copy read from disk, not the caller's graphic.
    graphic.SaveToFile(tempFileName_.toStdString());
    Image1->LoadFromFile(tempFileName_);
    Image1->show();
}

// Returns a new graphic read back from the working file; copy, crop and undo take their source
// from here.
std::unique_ptr<TPixelGraphic> TEditForm::ImageThroughTempFile() {
    Image1->SaveToFile(tempFileName_);
    auto graphic = std::make_unique<TPixelGraphic>();
    graphic->LoadFromFile(tempFileName_.toStdString());
    return graphic;
}

void TEditForm::LoadBitmap(const QImage& bitmap) {
    TPixelGraphic graphic;
    LoadFromBitmap(graphic, bitmap);
    ShowBitmap(graphic);
}

// ---- Saving, closing, deleting ----

bool TEditForm::Empty() const { return Image1->GetImageWidth() <= 0 || Image1->GetImageHeight() <= 0; }

bool TEditForm::Save1Click() {
    // Writes in place only for a named, modified file whose path does not contain ".gif" anywhere;
    // an unmodified named file still goes to Save As.
    const bool named = !filePath_.isEmpty() && !IsUntitled(filePath_);
    if (!named || !modified_ || filePath_.toLower().contains(".gif")) return SaveAs1Click();
    Image1->SaveToFile(filePath_);
    modified_ = false;
    return true;
}

bool TEditForm::SaveAs1Click() {
    // Created once and kept, so the options set here stay for later calls.
    if (!savePictureDialog_) {
        savePictureDialog_ = std::make_unique<TPGSaveDialog>(this);
        savePictureDialog_->SetOptions({ofOverwritePrompt, ofHideReadOnly, ofShareAware});
    }
    TPGSaveDialog& dialog = *savePictureDialog_;
    dialog.SetInitialDir(ReadLastDir().toStdString());
    // LastDir follows the dialog whatever the outcome, also when the save fails.
    // A store that cannot be written must not throw out of the guard's destructor.
    const auto rememberFolder = qScopeGuard([&] {
        Guarded([&] { WriteLastDir(QString::fromStdString(platform::ExtractFilePath(dialog.FileName()))); });
    });
    // A cancel returns false, but the guard above still writes LastDir from the dialog's current
    // file name.
    if (!dialog.Execute()) return false;
    const QString name = QString::fromStdString(dialog.FileName());
    Image1->SaveToFile(name);
    // From now on the child stands for the new file: Save, Delete, the close question and the
    // recent list all use it.
    modified_ = false;
    filePath_ = name;
    setWindowTitle(name);
    return true;
}

void TEditForm::closeEvent(QCloseEvent* event) {
    // Starts false, so unless CloseQuery returns true, the close is ignored and the window stays.
    bool close = false;
    Guarded([&] { close = CloseQuery(); });
    if (!close) {
        event->ignore();
        return;
    }
    // The working bitmap goes with the window.
    if (!tempFileName_.isEmpty()) {
        std::error_code ec;
        std::filesystem::remove(tempFileName_.toStdString(), ec);
    }
    event->accept();
    // The frame reloads its recent items once this child has gone.
    QTimer::singleShot(0, &frame_, [frame = &frame_] { Guarded([frame] { frame->FormActivate(); }); });
}

bool TEditForm::CloseQuery() {
    frame_.SetStatusText(1, QString());
    bool close = true;
    if (!Empty() && (modified_ || IsUntitled(windowTitle()))) {
        // The title becomes the path, so the question and Save1Click use the shown name; an
        // untitled name counts as unnamed, and Yes then goes to Save As.
        filePath_ = windowTitle();
        const auto answer =
            QMessageBox::question(&frame_, "QvViewer", QString("Save Changes to '%1'?").arg(filePath_),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Yes) {
            // The child stays open unless the image was written.
            close = false;
            Guarded([&] { close = Save1Click(); });
        } else {
            // No closes without saving; Cancel and a closed box keep the child open.
            close = answer == QMessageBox::No;
        }
    }
    // Runs whether or not the close goes ahead, so a refused close still records the file.
    UpdateRecentList();
    return close;
}

void TEditForm::UpdateRecentList() {
    filePath_ = windowTitle();
    // A name that EntersRecentList refuses leaves the stored list unchanged.
    if (!EntersRecentList(filePath_)) return;
    // From the store, not from this window's items: those date from its activation, and windows
    // closed since (all of them at exit) would drop out again.
    // A store that cannot be written loses the entry (the store has said once why): closing goes on.
    try {
        WriteRecentFiles(::UpdateRecentList(ReadRecentFiles(), filePath_));
    } catch (const platform::ERegistryException&) {
    } catch (const platform::Exception& e) {
        qWarning("%s", e.Message().c_str());
    }
}

void TEditForm::Delete1Click() {
    QMessageBox box(QMessageBox::Question, "Confirm", "Delete file " + filePath_ + " from drive?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    // Only Yes deletes; No and Cancel both leave the file.
    if (box.exec() != QMessageBox::Yes) return;
    std::error_code ec;
    // remove returns false both for a missing file and on failure; either case raises with the
    // path.
    if (!std::filesystem::remove(filePath_.toStdString(), ec)) throw platform::Exception("Cannot delete file " + filePath_.toStdString());
    // Closing runs CloseQuery, which may still ask to save the image if it is modified.
    parentWidget()->close();
}

// ---- Zoom ----

void TEditForm::ZoomPercent(int percent) {
    const auto cursor = WaitCursor();
    // Remembered so that turning Fit off returns here and the zoom steps start from here.
    currentZoom_ = percent;
    FittoWindow1->setChecked(false);
    // A side of 1000 pixels or more selects medium stretching, anything smaller fast: 1200 by 800
    // gives smMedium, 999 by 999 gives smFast.
    const bool large = Image1->GetImageWidth() >= 1000 || Image1->GetImageHeight() >= 1000;
    Image1->SetStretchMode(large ? smMedium : smFast);
    Image1->SetZoomFactor(percent / 100.0L);
}

void TEditForm::ZoomStepIn() { ZoomPercent(::ZoomStepIn(currentZoom_)); }

void TEditForm::ZoomStepOut() { ZoomPercent(::ZoomStepOut(currentZoom_)); }

void TEditForm::FittoWindow1Click() {
    // The check flips here for every caller; the menu handler undoes Qt's own toggle first, so a
    // click flips it only once.
    const bool fit = !FittoWindow1->isChecked();
    FittoWindow1->setChecked(fit);
    // An empty child has nothing to fit.
    if (Image1->GetImageWidth() <= 0 || Image1->GetImageHeight() <= 0) return;
    if (fit)
        Image1->SetZoomFactor(
            FitZoomFactor(Image1->width(), Image1->height(), Image1->GetImageWidth(), Image1->GetImageHeight()));
    else
        Image1->SetZoomFactor(currentZoom_ / 100.0L);
}

// ---- Clipboard, selection and cropping ----

TRect TEditForm::ClippedSelection() const {
    const TRect s = Image1->GetSelectionRect();
    // The selection is clipped to the image: (-10,5)-(50,40) on a 30 by 20 image becomes
    // (0,5)-(30,20).
    TRect r{std::max(s.Left, 0), std::max(s.Top, 0), std::min(s.Right, Image1->GetImageWidth()),
            std::min(s.Bottom, Image1->GetImageHeight())};
    // A selection wholly off the image gives an empty rectangle, which callers test through
    // Width() <= 0.
    if (r.Width() <= 0 || r.Height() <= 0) return TRect{};
    return r;
}

void TEditForm::Copy1Click() {
    // Without an active selection the whole shown graphic is copied; with none shown, EPGEmpty is
    // raised.
    if (!(selecting_ && Image1->Selection())) {
        TPixelGraphic* shown = Image1->GetPixelGraphic();
        if (!shown) throw EPGEmpty(PGTextFmt(16, "PixelGraphic"));
        CopyToClipboard(*shown);
        return;
    }
    const TRect r = ClippedSelection();
    if (r.Width() <= 0) return;
    const auto source = ImageThroughTempFile();
    TPixelGraphic part;
    part.SetFormat(r.Width(), r.Height(), pf24Bit);
    // The source position and size are passed row first: Top, Left, Height, Width.
    part.CopyRectUnscaled(0, 0, source.get(), r.Top, r.Left, r.Height(), r.Width());
    CopyToClipboard(part);
}

void TEditForm::AsNewImage1Click() { frame_.Paste1Click(); }

void TEditForm::IntoSelection1Click() {
    // Pasting needs selection mode, a selection and an image on the clipboard; otherwise nothing
    // happens.
    if (!selecting_ || !Image1->Selection() || !ClipboardHoldsImage()) return;
    const TRect target = Image1->GetSelectionRect();
    const TRect visible = ClippedSelection();
    if (visible.Width() <= 0) return;
    TPixelGraphic pasted;
    PasteFromClipboard(pasted);
    // The undo step is taken after the clipboard is read, so a failed paste keeps the previous
    // step.
    SaveUndo();
    // The whole selection is filled (nearest pixel, as the screen's colour-on-colour stretch);
    // only its part on the image is kept.
    TPixelGraphic stretched;
    stretched.SetFormat(target.Width(), target.Height(), pf24Bit);
    stretched.SetStretchMode(smFast);
    stretched.StretchRect(0, 0, &pasted, pasted.GetHeight(), pasted.GetWidth(), 0, 0, target.Height(), target.Width());
    TPixelGraphic* shown = Image1->GetPixelGraphic();
    // Offsets into the stretched copy skip its part off the image: a selection from (-10,-5) is
    // read from row 5, column 10.
    shown->CopyRectUnscaled(visible.Left, visible.Top, &stretched, visible.Top - target.Top, visible.Left - target.Left,
                            visible.Height(), visible.Width());
    shown->Changed();
    // Reloads the changed graphic through the working file so Image1 shows it.
    ShowBitmap(*shown);
    modified_ = true;
}

void TEditForm::SelectArea1Click() {
    // The flip matters only for the frame button set next; selecting_ is then decided by whether a
    // selection exists.
    selecting_ = !selecting_;
    frame_.SetSelectAreaDown(selecting_);
    // With a selection, this removes it and goes back to moving the image; without one, drawing a
    // new selection starts.
    if (Image1->Selection()) {
        Image1->SetSelection(false);
        selecting_ = false;
        Image1->SetActionMode(amMoveImage);
        frame_.SetUnselectAreaDown(true);
    } else {
        Image1->SetActionMode(amCreateSelection);
        selecting_ = true;
    }
    frame_.SetMoveSelectionDown(true);
}

void TEditForm::Crop1Click() {
    // The undo step and the modified flag come before any selection is drawn, so they stand even
    // if the crop makes nothing.
    SaveUndo();
    modified_ = true;
    // Tells Image1SelectionMade that the next finished selection is a crop.
    cropPending_ = true;
    Image1->SetActionMode(amCreateSelection);
}

void TEditForm::Image1SelectionMade() {
    if (!cropPending_) {
        // An ordinary selection switches to moving the selection or the image.
        Image1->SetActionMode(amMoveSelectionMoveImage);
        return;
    }
    const TRect r = ClippedSelection();
    Image1->SetSelection(false);
    Image1->SetActionMode(amMoveImage);
    selecting_ = false;
    cropPending_ = false;
    // A selection that lies off the image ends crop mode without changing the picture.
    if (r.Width() <= 0) return;
    const auto source = ImageThroughTempFile();
    TPixelGraphic cropped;
    cropped.SetFormat(r.Width(), r.Height(), pf24Bit);
    cropped.CopyRectUnscaled(0, 0, source.get(), r.Top, r.Left, r.Height(), r.Width());
    ShowBitmap(cropped);
}

// ---- Undo ----

// Undo follows its step at once, not only when the menu opens: its shortcut works while it is
// enabled and must work as soon as there is a step.
void TEditForm::SaveUndo() {
    // Only one step is kept: each call replaces the previous copy.
    undo_ = ImageThroughTempFile();
    undoAvailable_ = true;
    Undo1->setEnabled(true);
}

void TEditForm::Undo1Click() {
    if (!undoAvailable_ || !undo_) return;
    ShowBitmap(*undo_);
    // The step can be used once; the copy stays in undo_ but cannot be restored again until the
    // next SaveUndo.
    undoAvailable_ = false;
    Undo1->setEnabled(false);
}

// ---- Screen, full screen, wallpaper ----

// As the frame's capture, with this child's own hot keys.
void TEditForm::Screen1Click() {
    // A setting of 1 arms the hot keys and waits for a press; any other value captures at once.
    if (frame_.Preferences().ActivateCaptureUsing == 1) {
        HotKeys->Arm(frame_.Preferences().CaptureHotKey);
        return;
    }
    frame_.CaptureScreenNow();
}

void TEditForm::KitGlobalHotKey1KeyDown() {
    // The keys are disarmed even when the capture throws.
    const auto disarm = qScopeGuard([this] { HotKeys->Disarm(); });
    frame_.CaptureScreenNow();
}

void TEditForm::FullScreenPreview1Click() {
    TAllScrFrm form(this);
    {
        const auto cursor = WaitCursor();
        form.Image1->hide();
        Image1->SaveToFile(tempFileName_);
        // Loads only when the save produced a file, so the full-screen form may open empty.
        if (QFileInfo(tempFileName_).isFile()) form.Image1->LoadFromFile(tempFileName_);
        form.Image1->show();
    }
    // Runs modally, so this child waits until the full-screen form closes.
    form.exec();
}

// The desktop keeps showing the file it was given, so the image goes to a file of the user's own
// data folder; two names in turn, since desktops ignore a setting that does not change.
void TEditForm::SetAsWallpaper(bool tile) {
    platform::TRegistry desktop(platform::HKEY_CURRENT_USER);
    // The tile setting goes to the current user's desktop key before the image is written.
    if (desktop.OpenKey("Control Panel\\Desktop\\", true)) desktop.WriteString("TileWallpaper", tile ? "1" : "0");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/qvviewer/";
    std::filesystem::create_directories(folder.toStdString());
    const QString first = folder + "QvViewer-1.bmp", second = folder + "QvViewer-2.bmp";
    const QFileInfo last(first);
    // The two names alternate: if the first was written at the same time as the second or later,
    // the second is used now, and the other way round.
    const bool useSecond = last.exists() && last.lastModified() >= QFileInfo(second).lastModified();
    const QString file = useSecond ? second : first;
    Image1->SaveToFile(file);
    platform::SetWallpaper(file, tile);
}
