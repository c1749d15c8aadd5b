/*
 * Builds and runs the viewer's MDI frame. It creates the menus, four toolbar docks, a two-panel
 * status bar, two timers, the scanner component and four capture hot keys. Images open in
 * TEditForm children made by ChildShowing, which deletes the new child again if showing its
 * content throws. MergeMenus rebuilds the menu bar from the frame's menus and the active child's
 * menu groups, ordered by group index. Timer1 sets which toolbar buttons are enabled, depending on
 * whether there is an active child. Timer2 opens texts handed over by TakeHandOvers. The toolbar's
 * visibility and dock are stored with OpenViewerKey; StoreDefault writes a fallback value when
 * reading them fails.
 */
#include "viewer/ViewerFrame.h"

#include "image/qt/PGClipboard.h"
#include "imageui/PGOpenDialog.h"
#include "kit/base/KitForm.h"
#include "kit/base/AboutDialog.h"
#include "kit/base/HotKey.h"
#include "kit/toolbarx/DockX.h"
#include "kit/toolbarx/ToolbarButtonX.h"
#include "kit/toolbarx/ToolbarX.h"
#include "platform/Paths.h"
#include "platform/qt/Align.h"
#include "platform/qt/Application.h"
#include "platform/qt/Keys.h"
#include "platform/qt/ProcessStart.h"
#include "platform/qt/ScreenGrab.h"
#include "platform/qt/SysColors.h"
#include "viewer/AssociationDialog.h"
#include "viewer/Commands.h"
#include "viewer/EditCommands.h"
#include "viewer/HandOverStore.h"
#include "viewer/ScannerAcquisition.h"
#include "viewer/ImageChildForm.h"
#include "viewer/PreferencesDialog.h"
#include "viewer/ToolbarGlyphs.h"
#include "viewer/AcquireDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>

#ifndef QV_HOME_PAGE
#define QV_HOME_PAGE ""
#endif
#ifndef QV_VERSION
#define QV_VERSION ""
#endif

namespace {
// Each second, Timer1 updates the toolbar buttons and the application title.
constexpr int kTimer1Ms = 1000;
// Every 750 ms, Timer2 checks for texts handed over by TakeHandOvers.
constexpr int kTimer2Ms = 750;
// The name of the dynamic property that holds a menu's group index on its menu action.
constexpr char kGroupIndex[] = "qvGroupIndex";
// The Window menu lists at most nine children, numbered 1 to 9; any others are reached through
// More Windows.
constexpr int kWindowListMax = 9;

// Descriptions and patterns alternate, separated by '|'. The first pair covers every format, and
// the last pair covers all files.
constexpr char kOpenFilter[] =
    "Image files|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; *.tga; *.tif; "
    "*.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF compliant)|*.jif|JPEG - JPEG (JFIF "
    "compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PCX - Paintbrush|*.pcx|PGM - "
    "Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|RLE - "
    "Bitmap|*.rle;*.bmp|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File "
    "Format|*.tiff|All files|*.*";

// With the default arguments, the item gets no shortcut and no status hint.
QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}, const QString& hint = {}) {
    QAction* a = menu->addAction(caption);
    a->setShortcut(shortcut);
    a->setStatusTip(hint);
    return a;
}

// The index is stored on the menu's action as a dynamic property.
void SetGroupIndex(QMenu* menu, int index) { menu->menuAction()->setProperty(kGroupIndex, index); }

// The hourglass for the rest of the scope, however it ends.
auto WaitCursor() {
    // The guard restores the cursor once when the scope ends; nested calls stack override cursors
    // and unwind in reverse order.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}
} // namespace

// ---- Capture hot keys ----

TCaptureHotKeys::TCaptureHotKeys(QObject* owner, const std::array<std::uint16_t, 4>& keys,
                                 std::function<void()> onKeyDown) {
    // Each key is created inactive, is owned by owner, and calls the same handler.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys_[i] = new TKitGlobalHotKey(owner);
        keys_[i]->SetActive(false);
        keys_[i]->SetHotKey(keys[i]);
        // Each lambda keeps its own copy of onKeyDown.
        keys_[i]->OnKeyDown = [onKeyDown](QObject*, int, platform::TShiftState) { Guarded(onKeyDown); };
    }
}

void TCaptureHotKeys::Arm(int index) {
    // An index out of range arms nothing; for example, a stored preference of 4 or -1 has no
    // effect.
    if (index >= 0 && index < int(keys_.size())) keys_[std::size_t(index)]->SetActive(true);
}

void TCaptureHotKeys::Disarm() {
    for (TKitGlobalHotKey* k : keys_) k->SetActive(false);
}

// There is no range check here, unlike Arm: index must be 0 to 3.
bool TCaptureHotKeys::Armed(int index) const { return keys_[std::size_t(index)]->Active(); }

// ---- The frame ----

TFrameForm::TFrameForm(QWidget* parent) : platform::TForm(parent) {
    setObjectName("FrameForm");
    SetFormStyle(platform::TFormStyle::fsMDIForm);
    SetCaption("QvViewer");
    SetPosition(platform::TPosition::poDefault);
    resize(640, 480);

    // Menu bar, docks and status bar take the edges in that order; the children's area the rest.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    platform::SetAlign(*MainMenu1, alTop);
    CreateDocksAndToolbar();
    CreateStatusBar();
    // The child area is created after the menu bar, docks and status bar, so it gets the space
    // they leave.
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setViewMode(QMdiArea::SubWindowView);
    mdiArea_->setBackground(platform::ToQColor(clAppWorkSpace, this));
    platform::SetAlign(*mdiArea_, alClient);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* w) { Guarded([this, w] { SubWindowActivated(w); }); });
    // Menus are built after the child area exists, because ShowWindowList and MergeMenus read its
    // subwindows.
    CreateMenus();

    openFileDialog_ = std::make_unique<TPGOpenDialog>(this);
    // With multi-select, one Execute can give several files; OpenChild opens each one in its own
    // child.
    openFileDialog_->SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofShareAware});
    openFileDialog_->SetFilter(kOpenFilter);

    KitAboutDlg1 = new TKitAboutDlg(this);
    KitAboutDlg1->SetAppname("QvViewer");
    KitAboutDlg1->SetCaptionTitle("QvViewer");
    KitAboutDlg1->SetVersion("Version " QV_VERSION);
    KitAboutDlg1->SetDescription("Raster image viewer and light image editor");
    KitAboutDlg1->SetCopyright("Copyright (c) the QvViewer developers");
    KitAboutDlg1->SetJump(QV_HOME_PAGE);
    KitAboutDlg1->SetEffect(TKitDlgEffect::deExplodeExt);

    KitForm1 = new TKitForm(this);
    KitForm1->SetIniKey("FrameForm");
    KitForm1->SetIniUse(TKitIniUse::ioUseGlobal);
    KitForm1->SetOptions(foAutoCenter | foAutoShow | foTryAdaptRes | foRestoreOnce);

    using platform::ShortCut;
    // F9 to F12 with no modifier. The preference CaptureHotKey picks one of them by index, from 0
    // to 3.
    const std::array<std::uint16_t, 4> keys = {ShortCut(platform::VK_F9, 0), ShortCut(platform::VK_F10, 0), ShortCut(platform::VK_F11, 0), ShortCut(platform::VK_F12, 0)};
    HotKeys = std::make_unique<TCaptureHotKeys>(this, keys, [this] { KitGlobalHotKey1KeyDown(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimer1Ms);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(kTimer2Ms);
    connect(Timer2, &QTimer::timeout, this, [this] { Guarded([this] { Timer2Timer(); }); });

    // The scanner component asks for 600 dpi in both directions.
    Twain1 = new TEnhTwain(this);
    Twain1->SetXRes(600);
    Twain1->SetYRes(600);
    Twain1->OnCaptureFailure = [this](QObject*) { ShowCaptureFailure(this); };
    Twain1->OnCaptureCancel = [this](QObject*) { ShowCaptureCancel(this); };
    assocDialog_ = std::make_unique<TAssocDialog>(this);
    prefFrm_ = std::make_unique<TPrefFrm>(*assocDialog_, this);

    // The toolbar paste button and the Paste menu item follow every change in the clipboard's
    // state together.
    OnClipboardStateChange(this, [this] {
        CMBtn6->SetEnabled(ClipboardHoldsImage());
        Paste1->setEnabled(ClipboardHoldsImage());
    });
    // The create and show handlers are set before Loaded.
    OnCreate = [this](QObject*) { Guarded([this] { FormCreate(); }); };
    OnShow = [this](QObject*) { Guarded([this] { FormShow(); }); };
    Loaded();
    // The timers start last, so their first tick finds the form fully built.
    Timer1->start();
    Timer2->start();
}

TFrameForm::~TFrameForm() {
    // Children that are still open go first, while the frame they call on is whole.
    mdiArea_->disconnect(this);
    // Subwindows are deleted directly, so no child asks its close question here.
    qDeleteAll(mdiArea_->subWindowList());
    DoDestroy();
}

void TFrameForm::SetCommandLine(const QStringList& args, const QString& workingFolder) {
    // The values are only stored here; OpenCommandLine uses them after the first show.
    commandLine_ = args;
    workingFolder_ = workingFolder;
}

// ---- Form building ----

void TFrameForm::CreateMenus() {
    File1 = new QMenu("&File", this);
    SetGroupIndex(File1, 0);
    OnAboutToShow(File1, this, [this] { File1Click(); });
    Open1 = AddItem(File1, "&Open...", QKeySequence("Ctrl+O"), "Open an Image File");
    OnTriggered(Open1, this, [this] { OpenChild(); });
    QvBrowser1 = AddItem(File1, "QvBrowser...", QKeySequence(Qt::Key_F9));
    OnTriggered(QvBrowser1, this, [this] { QvBrowser1Click(); });
    File1->addSeparator();
    AcquireImage1 = AddItem(File1, "Acquire Image...", {}, "Acquire Image from TWAIN Compatible Device...");
    SelectSource1 = AddItem(File1, "Select Source...", {}, "Select TWAIN Source...");
    File1->addSeparator();
    OnTriggered(AcquireImage1, this, [this] { AcquireImage1Click(); });
    OnTriggered(SelectSource1, this, [this] { SelectSource1Click(); });
    Preferences1 = AddItem(File1, "Preferences...", {}, "Select Preferences...");
    OnTriggered(Preferences1, this, [this] { Preferences1Click(); });
    // N9 is shown only when the first recent item is visible; see ShowRecentItems.
    N9 = File1->addSeparator();
    // Each recent-file slot gets one action, and i is captured by value, so each action opens its
    // own slot.
    for (std::size_t i = 0; i < RecentItems.size(); ++i) {
        RecentItems[i] = File1->addAction(QString());
        OnTriggered(RecentItems[i], this, [this, i] { OpenRecent(int(i)); });
    }
    N1 = File1->addSeparator();
    Exit1 = AddItem(File1, "E&xit", {}, "Exit QvViewer");
    OnTriggered(Exit1, this, [this] { Exit1Click(); });

    Edit1 = new QMenu("&Edit", this);
    SetGroupIndex(Edit1, 1);
    OnAboutToShow(Edit1, this, [this] { Edit1Click(); });
    Paste1 = AddItem(Edit1, "&Paste", QKeySequence("Ctrl+V"), "Paste from Clipboard...");
    OnTriggered(Paste1, this, [this] { Paste1Click(); });
    Toolbar1 = AddItem(Edit1, "Toolbar");
    Toolbar1->setCheckable(true);
    Toolbar1->setChecked(true);
    OnTriggered(Toolbar1, this, [this] { Toolbar1Click(); });

    // Image has group 3. Window and Help both have 8, and the stable sort in MergeMenus keeps
    // Window before Help.
    Image1 = new QMenu("Image", this);
    SetGroupIndex(Image1, 3);
    CaptureScreen1 = AddItem(Image1, "Capture Screen...", {}, "Do a Screen Shot...");
    OnTriggered(CaptureScreen1, this, [this] { CaptureScreen1Click(); });

    Window1 = new QMenu("&Window", this);
    SetGroupIndex(Window1, 8);
    OnAboutToShow(Window1, this, [this] { ShowWindowList(); });

    Help1 = new QMenu("Help", this);
    SetGroupIndex(Help1, 8);
    UsingMorlaneImageViewer1 = AddItem(Help1, "Using QvViewer...", QKeySequence(Qt::Key_F1), "Help Using QvViewer");
    OnTriggered(UsingMorlaneImageViewer1, this, [this] { UsingMorlaneImageViewer1Click(); });
    QvViewerHomePage1 = AddItem(Help1, "QvViewer Home Page...", {}, "QvViewer Home Page on the Internet...");
    OnTriggered(QvViewerHomePage1, this, [this] { QvViewerHomePage1Click(); });
    Help1->addSeparator();
    About1 = AddItem(Help1, "About...", {}, "About QvViewer");
    OnTriggered(About1, this, [this] { About1Click(); });

    // The Window menu is filled once here, so Tile, Cascade and Arrange Icons exist before the
    // menu is first opened.
    ShowWindowList();
    MergeMenus();
}

void TFrameForm::CreateDocksAndToolbar() {
    // The docks are numbered 1 to 4 as top, left, right and bottom. DockToolbarTo and the DockTo
    // setting use the same order.
    DockX1 = new TDockX(this, dpTop);
    DockX1->setObjectName("DockX1");
    DockX1->SetBoundLines(blTop);
    DockX1->SetFixAlign(true);
    DockX2 = new TDockX(this, dpLeft);
    DockX2->setObjectName("DockX2");
    DockX3 = new TDockX(this, dpRight);
    DockX3->setObjectName("DockX3");
    DockX4 = new TDockX(this, dpBottom);
    DockX4->setObjectName("DockX4");

    ToolbarX1 = new TToolbarX(DockX1);
    ToolbarX1->setObjectName("ToolbarX1");
    ToolbarX1->SetCaption("Toolbar");
    ToolbarX1->SetDefaultDock(DockX1);
    // The toolbar stays hidden until FormCreate reads the stored setting.
    ToolbarX1->setVisible(false);
    ToolbarX1->OnClose = [this](QObject*) { Toolbar1->setChecked(false); };
    // DockChanging writes 0 and DockChanged then writes the new dock's number from 1 to 4. A
    // toolbar left floating keeps 0, which DockToolbarTo ignores.
    ToolbarX1->OnDockChanging = [](QObject*) { Guarded([] { OpenViewerKey().WriteInteger("DockTo", 0); }); };
    ToolbarX1->OnDockChanged = [this](QObject*) {
        const std::array<TDockX*, 4> docks = {DockX1, DockX2, DockX3, DockX4};
        for (std::size_t i = 0; i < docks.size(); ++i)
            if (ToolbarX1->DockedTo() == docks[i])
                Guarded([i] { OpenViewerKey().WriteInteger("DockTo", int(i) + 1); });
    };

    // x is the next button's left edge. A separator adds 6 pixels and a button adds 25: for
    // example, three buttons and a separator put the next button at 81.
    int x = 0;
    const auto separator = [this, &x] {
        (new TToolbarSepX(ToolbarX1))->setGeometry(x, 0, 6, 25);
        x += 6;
    };
    const auto button = [this, &x](const char* glyph, const QString& hint, auto handler) {
        auto* b = new TToolbarButtonX(ToolbarX1);
        b->setGeometry(x, 0, 25, 25);
        x += 25;
        // The button takes its glyph's bottom-left colour as transparent.
        b->SetGlyph(ToolbarGlyphImage(glyph, QColor(128, 128, 0)));
        b->setToolTip(hint);
        b->setStatusTip(hint);
        // This filter lets eventFilter copy the button's hint into the status bar.
        b->installEventFilter(this);
        b->OnClick = [handler](QObject*) { Guarded(handler); };
        return b;
    };
    CMBtn1 = button("open", "Open Image File...", [this] { OpenChild(); });
    Cmbtn7 = button("save", "Save Image File...", [this] { OnActiveChild([](TEditForm& c) { c.Save1Click(); }); });
    CMBtn2 = button("print", "Print Image File...", [this] { OnActiveChild([](TEditForm& c) { c.Commands->Print1Click(); }); });
    CMBtn3 = button("delete", "Delete Image File...", [this] { OnActiveChild([](TEditForm& c) { c.Delete1Click(); }); });
    separator();
    CMBtn4 = button("copy", "Copy to Clipboard...", [this] { OnActiveChild([](TEditForm& c) { c.Copy1Click(); }); });
    CMBtn6 = button("paste", "Paste from Clipboard", [this] { Paste1Click(); });
    separator();
    CMBtn5 = button("zoomout", "Zoom Out", [this] { OnActiveChild([](TEditForm& c) { c.ZoomStepOut(); }); });
    ToolbarButtonX4 = button("zoomin", "Zoom In", [this] { OnActiveChild([](TEditForm& c) { c.ZoomStepIn(); }); });
    separator();
    CMBtn9 = button("acquire", "Acquire Image from TWAIN Device...", [this] { AcquireImage1Click(); });
    CMBtn9->setStatusTip("Acquire an Image from a TWAIN Compatible Device...");
    separator();
    ToolbarButtonX1 = button("unselect", "Unselect area", [this] { ToolbarButtonX1Click(); });
    CMBtn8 = button("select", "Select Area...", [this] { CMBtn8Click(); });
    ToolbarButtonX2 = button("moveselection", "Move selection", [this] { ToolbarButtonX2Click(); });
    ToolbarButtonX3 = button("crop", "Crop area", [this] { OnActiveChild([](TEditForm& c) { c.Crop1Click(); }); });
    // The sticky buttons are unselect, select and move selection. Each has a group of its own, and
    // AllowAllUp lets it be raised again. Unselect starts pressed.
    const std::array<TToolbarButtonX*, 3> sticky = {ToolbarButtonX1, CMBtn8, ToolbarButtonX2};
    for (std::size_t i = 0; i < sticky.size(); ++i) {
        sticky[i]->SetGroupIndex(int(i) + 1);
        sticky[i]->SetAllowAllUp(true);
    }
    ToolbarButtonX1->SetDown(true);
    // These buttons stay disabled until there is a child; Timer1 enables them later.
    for (TToolbarButtonX* b : {Cmbtn7, CMBtn2, CMBtn3, CMBtn4, CMBtn5, ToolbarButtonX4}) b->SetEnabled(false);
}

void TFrameForm::CreateStatusBar() {
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    // Panel 0 is 300 pixels wide and panel 1 is 100. panels_ must not have more entries than
    // widths.
    const int widths[] = {300, 100};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(StatusBar1);
        panels_[i]->setFixedWidth(widths[i]);
        StatusBar1->addWidget(panels_[i]);
    }
    // The status bar gets its natural height before it is aligned to the bottom edge.
    StatusBar1->resize(StatusBar1->sizeHint());
    platform::SetAlign(*StatusBar1, alBottom);
}

namespace {
// Stores a default after a failed read. A store that cannot be written leaves the default in
// force, not an error box at every start; the store has said once why it cannot be written.
template <class F>
void StoreDefault(F write) {
    // A registry failure is ignored, any other platform exception becomes a warning, and every
    // other exception propagates.
    try {
        write();
    } catch (const platform::ERegistryException&) {
    } catch (const platform::Exception& e) {
        qWarning("%s", e.Message().c_str());
    }
}
} // namespace

void TFrameForm::FormCreate() {
    // Preferences are read here and again after the Preferences dialog closes.
    preferences_ = ReadViewerPreferences();
    setAcceptDrops(true);
    CMBtn2->SetEnabled(false);
    CMBtn5->SetEnabled(false);
    try {
        ShowRecentItems(ReadRecentFiles());
        // An exception from either read, including the recent-file list, sends control to the
        // catch block. There the toolbar is shown and docked at the top.
        const bool toolbar = OpenViewerKey().ReadBool("Toolbar");
        ToolbarX1->setVisible(toolbar);
        Toolbar1->setChecked(toolbar);
    } catch (const platform::Exception&) {
        StoreDefault([] { OpenViewerKey().WriteBool("Toolbar", true); });
        ToolbarX1->setVisible(true);
        Toolbar1->setChecked(true);
        ToolbarX1->SetDockedTo(DockX1);
    }
}

void TFrameForm::ShowRecentItems(const TRecentFiles& files) {
    // files.size() must not exceed RecentItems.size(). An empty name hides its slot.
    for (std::size_t i = 0; i < files.size(); ++i) {
        RecentItems[i]->setText(files[i]);
        RecentItems[i]->setVisible(!files[i].isEmpty());
    }
    N9->setVisible(RecentItems[0]->isVisible());
}

// ---- Showing, activation, closing ----

void TFrameForm::FormShow() {
    // shownOnce_ makes the setup run only once per frame, even when the frame is shown again.
    if (shownOnce_) return; // a capture hides and shows the frame again
    shownOnce_ = true;
    // The frame is on the screen before the association offer and the command line's file, and
    // before anything it has to say about that file.
    QTimer::singleShot(0, this, [this] {
        // Each call is guarded on its own, so an association offer that fails still lets the
        // command-line file open.
        Guarded([this] { assocDialog_->OfferWhenMissing(); });
        Guarded([this] { OpenCommandLine(); });
    });
    RefreshClipboardState();
    CMBtn6->SetEnabled(ClipboardHoldsImage());
    ToolbarX1->setVisible(Toolbar1->isChecked());
}

void TFrameForm::OpenCommandLine() {
    // The result is empty when the command line names no file; nothing is opened then.
    const auto name = CommandLineFile(commandLine_, workingFolder_);
    if (!name) return;
    // A name that cannot be read is reported without a child: an empty one would only ask to be saved.
    CheckCommandLineFile(*name);
    OpenInNewChild(*name);
}

void TFrameForm::FormActivate() {
    try {
        // Both values are read again at each activation, so anything written since the last one
        // shows up.
        ShowRecentItems(ReadRecentFiles());
        platform::TRegistry reg = OpenViewerKey();
        if (reg.ValueExists("DockTo")) DockToolbarTo(reg.ReadInteger("DockTo"));
    } catch (const platform::Exception&) {
        // The fallback is dock 1, the top.
        StoreDefault([] { OpenViewerKey().WriteInteger("DockTo", 1); });
        DockToolbarTo(1);
    }
}

// 1..4: the top, left, right or bottom dock; anything else leaves the toolbar where it is.
void TFrameForm::DockToolbarTo(int dockTo) {
    const std::array<TDockX*, 4> docks = {DockX1, DockX2, DockX3, DockX4};
    // For example, 3 moves the toolbar to DockX3 on the right. 0, stored while the toolbar floats,
    // leaves it where it is. A toolbar already in that dock is not docked again.
    if (dockTo >= 1 && dockTo <= 4 && ToolbarX1->DockedTo() != docks[std::size_t(dockTo - 1)])
        ToolbarX1->SetDockedTo(docks[std::size_t(dockTo - 1)]);
}

void TFrameForm::closeEvent(QCloseEvent* event) {
    // Each child asks its question; the first that stays open keeps the frame open.
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->close()) {
            event->ignore();
            return;
        }
    }
    // A store that cannot be written loses the setting with a warning; the frame still closes.
    StoreDefault([this] { OpenViewerKey().WriteBool("Toolbar", Toolbar1->isChecked()); });
    platform::TForm::closeEvent(event);
}

void TFrameForm::SubWindowActivated(QMdiSubWindow* window) {
    // Qt reports no window while another program has the focus; the current child stays.
    if (!window && !mdiArea_->subWindowList().isEmpty()) return;
    if (TEditForm* child = ActiveChild()) child->FormActivate();
    MergeMenus();
}

void TFrameForm::MergeMenus() {
    // A child group replaces every frame menu with the same index. For example, child groups 1 and
    // 2 remove Edit, and sorting gives File, the child's 1, the child's 2, Image, Window, Help. A
    // child group 8 would remove both Window and Help.
    std::vector<std::pair<int, QMenu*>> menus = {{0, File1}, {1, Edit1}, {3, Image1}, {8, Window1}, {8, Help1}};
    if (TEditForm* child = ActiveChild()) {
        const auto groups = child->MenuGroups();
        std::erase_if(menus, [&](const auto& m) {
            return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.GroupIndex == m.first; });
        });
        for (const auto& g : groups) menus.emplace_back(g.GroupIndex, g.Menu);
        std::stable_sort(menus.begin(), menus.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    QList<QAction*> wanted;
    for (const auto& m : menus) wanted.append(m.second->menuAction());
    // An unchanged bar is left alone, which avoids clearing and relaying out the menu bar.
    if (MainMenu1->actions() == wanted) return;
    MainMenu1->clear();
    for (const auto& m : menus) MainMenu1->addMenu(m.second);
    // After its height is set to fit, AlignControls lays out the aligned children again.
    MainMenu1->resize(MainMenu1->width(), MainMenu1->sizeHint().height());
    platform::AlignControls(*this);
}

// ---- Children ----

TEditForm* TFrameForm::ActiveChild() const {
    QMdiSubWindow* w = mdiArea_->currentSubWindow();
    // A subwindow whose widget is not a TEditForm gives null.
    return w ? qobject_cast<TEditForm*>(w->widget()) : nullptr;
}

QList<TEditForm*> TFrameForm::Children() const {
    QList<TEditForm*> children;
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
        if (auto* c = qobject_cast<TEditForm*>(w->widget())) children.append(c);
    return children;
}

TEditForm* TFrameForm::CreateChild() {
    auto* child = new TEditForm(*this);
    // previous is read before the new subwindow is added and shown.
    QMdiSubWindow* previous = mdiArea_->currentSubWindow();
    QMdiSubWindow* window = mdiArea_->addSubWindow(child);
    // A maximised previous window does not count, so the new one starts at the top left.
    window->setGeometry(CascadedGeometry(*window, previous && !previous->isMaximized() ? previous : nullptr));
    window->show();
    return child;
}

// Three quarters of the area, a title bar's height below and right of previous (the top left
// without one, and again whenever the window would leave the area).
QRect TFrameForm::CascadedGeometry(const QMdiSubWindow& window, const QMdiSubWindow* previous) const {
    // For example, with an 800 x 600 area and a 20-pixel title bar, the size is 600 x 450. A
    // previous window at (20, 20) gives (40, 40). One at (160, 160) gives (180, 180), and 180 +
    // 450 > 600 sends the new window back to (0, 0).
    const QSize area = mdiArea_->viewport()->size();
    const int step = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
    QPoint at(0, 0);
    if (previous) at = previous->pos() + QPoint(step, step);
    if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height()) at = QPoint(0, 0);
    return QRect(at, size);
}

TEditForm* TFrameForm::ChildShowing(const std::function<void(TEditForm&)>& show) {
    TEditForm* child = CreateChild();
    try {
        show(*child);
    } catch (...) {
        // Gone at once, without the close question: there is nothing in it to keep, and no empty
        // window is to stay behind the error box.
        delete child->parentWidget();
        throw;
    }
    return child;
}

TEditForm* TFrameForm::OpenInNewChild(const QString& path) {
    TEditForm* child = nullptr;
    // child stays null when ChildShowing throws, because the assignment never happens.
    Guarded([&] { child = ChildShowing([&](TEditForm& c) { c.Open(path); }); });
    return child;
}

template <class F>
void TFrameForm::OnActiveChild(F&& f) {
    // Without an active child, f is not called.
    if (TEditForm* child = ActiveChild()) f(*child);
}

// ---- Commands ----

void TFrameForm::OpenChild() {
    try {
        openFileDialog_->SetInitialDir(ReadLastDir().toStdString());
        // A cancelled dialog opens nothing.
        if (!openFileDialog_->Execute()) return;
    } catch (const platform::Exception&) {
        return; // the dialog's failures are not reported
    }
    // The guards end in reverse order: the status text is cleared first, then the cursor is
    // restored.
    const auto cursor = WaitCursor();
    SetStatusText(0, "Loading...Please Wait");
    const auto loaded = qScopeGuard([this] { SetStatusText(0, QString()); });
    const std::vector<std::string> files = openFileDialog_->Files();
    // Each file is opened through OpenInNewChild on its own, so a failing file does not stop the
    // rest.
    for (const std::string& f : files) OpenInNewChild(QString::fromStdString(f));
    if (!files.empty())
        Guarded([&] { WriteLastDir(QString::fromStdString(platform::ExtractFilePath(files.front()))); });
}

void TFrameForm::OpenRecent(int index) { OpenInNewChild(RecentItems[std::size_t(index)]->text()); }

void TFrameForm::OpenDroppedFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        // Non-local URLs are skipped, and AcceptsDroppedName decides on each local name.
        if (!url.isLocalFile()) continue;
        const QString name = url.toLocalFile();
        if (AcceptsDroppedName(name)) OpenInNewChild(name);
    }
}

void TFrameForm::OpenHandedOver(const QString& text) {
    // Text that is empty after trimming opens nothing, but the frame still comes to the front.
    const QString name = TrimControl(text);
    if (!name.isEmpty()) OpenInNewChild(name);
    // The window is restored before being raised, because raising alone leaves a minimised window
    // minimised.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TFrameForm::Paste1Click() {
    // The clipboard state is refreshed before the test, because the last notification may be
    // stale.
    RefreshClipboardState();
    if (!ClipboardHoldsImage()) return;
    TPixelGraphic pasted;
    // The image is pasted before any child exists.
    PasteFromClipboard(pasted);
    ChildShowing([&](TEditForm& child) {
        child.SetModified(true);
        child.ShowBitmap(pasted);
    });
}

void TFrameForm::CaptureScreen1Click() {
    // A value of 1 arms the chosen hot key, and the capture waits for the key. Any other value
    // captures at once.
    if (preferences_.ActivateCaptureUsing == 1) {
        HotKeys->Arm(preferences_.CaptureHotKey);
        return;
    }
    CaptureScreenNow();
}

// One arming gives one capture.
void TFrameForm::KitGlobalHotKey1KeyDown() {
    // The guard disarms all four keys even if the capture throws.
    const auto disarm = qScopeGuard([this] { HotKeys->Disarm(); });
    CaptureScreenNow();
}

TEditForm* TFrameForm::CaptureScreenNow() {
    const bool hide = preferences_.MinimizeOnCapture;
    // The frame hides so that it is not in the picture. The guard shows it again even on failure,
    // which is why FormShow checks shownOnce_.
    if (hide) this->hide();
    const auto showAgain = qScopeGuard([this, hide] {
        if (hide) show();
    });
    // The screen is given the chance to repaint what the frame covered before the grab.
    platform::LetScreenRepaint();
    const QImage screen = platform::GrabScreen();
    // The child is made while the frame is still hidden; the frame is shown again when the
    // function returns.
    return ChildShowing([&](TEditForm& child) { child.LoadBitmap(screen); });
}

void TFrameForm::QvBrowser1Click() {
    // The browser is started from the program's own folder.
    platform::StartProgram(QString::fromStdString(platform::ProgramFolder() + "qvbrowse"));
}

void TFrameForm::Exit1Click() { close(); }

void TFrameForm::Toolbar1Click() { SetToolbarShown(Toolbar1->isChecked()); }

void TFrameForm::SetToolbarShown(bool shown) {
    Toolbar1->setChecked(shown);
    ToolbarX1->setVisible(shown);
    // Each child's Toolbar menu check is set too, so the frame and every child agree.
    for (TEditForm* c : Children()) c->Toolbar1->setChecked(shown);
}

void TFrameForm::Tile1Click() { mdiArea_->tileSubWindows(); }

// The windows that are not minimised, placed as new ones are, the one on top last; Qt's own
// cascade shrinks them to their size hints.
void TFrameForm::Cascade1Click() {
    QMdiSubWindow* previous = nullptr;
    // Stacking order runs from bottom to top. Raising each window in turn leaves the one that was
    // on top still on top, placed last.
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::StackingOrder)) {
        if (w->isMinimized() || w->isHidden()) continue;
        // A maximised window is made normal first, so the new geometry applies to a normal window.
        if (w->isMaximized()) w->showNormal();
        w->setGeometry(CascadedGeometry(*w, previous));
        w->raise();
        previous = w;
    }
}

// Minimised children in a row along the bottom, in the order they were made, wrapping upwards.
void TFrameForm::ArrangeIcons1Click() {
    const QSize area = mdiArea_->viewport()->size();
    int x = 0;
    int bottom = area.height();
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        const QSize s = w->size();
        // For example, with an area 300 pixels wide and 160-pixel icons, the first icon goes at x
        // 0 and the second at x 160. The next would end at 480, so it wraps to x 0 one icon-height
        // higher.
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            bottom -= s.height();
        }
        w->move(x, bottom - s.height());
        x += s.width();
    }
}

void TFrameForm::About1Click() { KitAboutDlg1->ExecuteFor(this); }

void TFrameForm::UsingMorlaneImageViewer1Click() {
    const QString help = QString::fromStdString(platform::ProgramFolder() + "qvview.html");
    // If the help file is missing, nothing happens.
    if (QFileInfo(help).isFile()) platform::OpenDocument(help);
}

void TFrameForm::QvViewerHomePage1Click() {
    const QString page = QV_HOME_PAGE;
    // An empty home page address does nothing.
    if (!page.isEmpty()) platform::OpenDocument(page);
}

// The Window menu: tile, cascade, arrange, then the children.
void TFrameForm::ShowWindowList() {
    // The menu is rebuilt each time it opens, so the list follows the current children. Tile1,
    // Cascade1 and ArrangeIcons1 point to new actions each time.
    Window1->clear();
    Tile1 = AddItem(Window1, "&Tile", {}, "Tile Windows");
    OnTriggered(Tile1, this, [this] { Tile1Click(); });
    Cascade1 = AddItem(Window1, "&Cascade", {}, "Cascade Windows");
    OnTriggered(Cascade1, this, [this] { Cascade1Click(); });
    ArrangeIcons1 = AddItem(Window1, "&Arrange Icons");
    OnTriggered(ArrangeIcons1, this, [this] { ArrangeIcons1Click(); });
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return;
    Window1->addSeparator();
    for (int i = 0; i < windows.size() && i < kWindowListMax; ++i) {
        QMdiSubWindow* w = windows[i];
        // The number carries an accelerator: for example, the third child reads "&3 title".
        QAction* a = Window1->addAction(QString("&%1 %2").arg(i + 1).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdiArea_->currentSubWindow());
        // Each action captures its window pointer; the next opening rebuilds these actions.
        connect(a, &QAction::triggered, this, [this, w] { mdiArea_->setActiveSubWindow(w); });
    }
    if (windows.size() <= kWindowListMax) return;
    QAction* more = Window1->addAction("&More Windows...");
    connect(more, &QAction::triggered, this, [this] {
        const QList<QMdiSubWindow*> all = mdiArea_->subWindowList(QMdiArea::CreationOrder);
        QStringList titles;
        for (QMdiSubWindow* w : all) titles << w->windowTitle();
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, "Select Window", "&Select Window:", titles,
                                                     int(all.indexOf(mdiArea_->currentSubWindow())), false, &ok);
        // The window is found by its title, so with duplicate titles the first in creation order
        // is chosen.
        if (ok && titles.contains(chosen)) mdiArea_->setActiveSubWindow(all[titles.indexOf(chosen)]);
    });
}

// ---- Toolbar buttons on the active child ----

void TFrameForm::CMBtn8Click() {
    OnActiveChild([this](TEditForm& c) {
        // Selecting raises the unselect button. The select button's pressed state then follows the
        // child's new selecting state.
        ToolbarButtonX1->SetDown(false);
        c.SetSelecting(!c.Selecting());
        CMBtn8->SetDown(c.Selecting());
        c.SelectArea1Click();
    });
}

void TFrameForm::ToolbarButtonX1Click() {
    OnActiveChild([this](TEditForm& c) {
        ToolbarButtonX2->SetDown(false);
        ToolbarButtonX1->SetDown(true);
        // Unselect goes back to moving the image, clears the selection and raises the select
        // button.
        c.Image1->SetActionMode(amMoveImage);
        c.Image1->SetSelection(false);
        c.SetSelecting(false);
        CMBtn8->SetDown(false);
    });
}

void TFrameForm::ToolbarButtonX2Click() {
    OnActiveChild([this](TEditForm& c) {
        // Each click switches between moving the image and moving the selection; the button stays
        // pressed while the selection moves.
        const bool moving = c.Image1->ActionMode() == amMoveSelectionMoveImage;
        c.Image1->SetActionMode(moving ? amMoveImage : amMoveSelectionMoveImage);
        ToolbarButtonX2->SetDown(!moving);
    });
}

void TFrameForm::SetSelectAreaDown(bool down) { CMBtn8->SetDown(down); }
void TFrameForm::SetUnselectAreaDown(bool down) { ToolbarButtonX1->SetDown(down); }
void TFrameForm::SetUnselectAreaEnabled(bool enabled) { ToolbarButtonX1->SetEnabled(enabled); }
void TFrameForm::SetMoveSelectionDown(bool down) { ToolbarButtonX2->SetDown(down); }
void TFrameForm::SetMoveSelectionEnabled(bool enabled) { ToolbarButtonX2->SetEnabled(enabled); }

// ---- Timers and menu enabling ----

void TFrameForm::Timer1Timer() {
    // Open, acquire and paste are not in this list and keep their own state. Paste follows the
    // clipboard.
    const bool child = ActiveChild() != nullptr;
    for (TToolbarButtonX* b :
         {CMBtn2, CMBtn3, CMBtn5, CMBtn4, Cmbtn7, ToolbarButtonX3, ToolbarButtonX1, ToolbarButtonX4, CMBtn8})
        b->SetEnabled(child);
    CMBtn6->SetEnabled(ClipboardHoldsImage());
    // The application title copies the frame's title every second.
    if (auto* app = platform::Application::Instance()) app->SetTitle(windowTitle());
}

void TFrameForm::Timer2Timer() {
    // Each on its own: a file that fails to open keeps none of the others from opening.
    for (const QString& text : TakeHandOvers()) Guarded([&] { OpenHandedOver(text); });
}

void TFrameForm::File1Click() {
    // Both scanner items are enabled only when a source manager was loaded.
    AcquireImage1->setEnabled(Twain1->TwainAvailable());
    SelectSource1->setEnabled(Twain1->TwainAvailable());
}

void TFrameForm::AcquireImage1Click() {
    TAcquire dialog(this);
    // A child is made only when the dialog is accepted and an image arrived.
    if (dialog.exec() && dialog.Acquired()) ChildShowing([&](TEditForm& child) { child.ShowBitmap(dialog.Picture()); });
}

void TFrameForm::SelectSource1Click() { Twain1->SelectSource(); }

void TFrameForm::Preferences1Click() {
    prefFrm_->exec();
    // Preferences are read again, so capture settings changed in the dialog take effect at once.
    preferences_ = ReadViewerPreferences();
}

void TFrameForm::Edit1Click() {
    RefreshClipboardState();
    Paste1->setEnabled(ClipboardHoldsImage());
}

// ---- Status bar ----

bool TFrameForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // Status hints from menus go to panel 0, and returning true ends the event here.
        SetStatusText(0, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::WindowActivate) {
        // On each activation, the recent files and the dock are read again and the clipboard state
        // is refreshed.
        Guarded([this] { FormActivate(); });
        RefreshClipboardState();
    }
    return platform::TForm::event(event);
}

// A toolbar button's hint goes to the status bar while the pointer is over it.
bool TFrameForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        auto* w = static_cast<QWidget*>(watched);
        // Leaving the button clears panel 0.
        SetStatusText(0, event->type() == QEvent::Enter ? w->statusTip() : QString());
    }
    return platform::TForm::eventFilter(watched, event);
}

// panel must be 0 or 1; there is no range check.
void TFrameForm::SetStatusText(int panel, const QString& text) { panels_[std::size_t(panel)]->setText(text); }

QString TFrameForm::StatusText(int panel) const { return panels_[std::size_t(panel)]->text(); }

bool TFrameForm::ToolbarVisible() const { return ToolbarX1->Visible(); }

// ---- Drops ----

void TFrameForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted here; filtering happens after the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// The files open once the drop is over, so that the program they came from does not wait for
// them, nor for a message about one that fails.
void TFrameForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop is accepted at once, and the opening itself is posted for later.
    event->acceptProposedAction();
    QTimer::singleShot(0, this, [this, urls] { Guarded([&] { OpenDroppedFiles(urls); }); });
}
