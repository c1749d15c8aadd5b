/*
 * The browser's main window: a three-pane splitter holding a folder tree, a filtered shell file
 * list and an image preview, with a menu bar, toolbar, status bar and a zoom popup on the preview.
 * The constructor builds components, menus, toolbar, status bar, panes and popup in that order,
 * then the preview loader, and OnCreate later runs LoadControlsAndCreate, which restores the
 * filter, view style, splitters and last folder. A click or step key in the list asks the loader
 * for the selected file; its answer comes back through ShowPreview, which sets the zoom, the
 * current file and the menu states. zoom_ (a percentage) and currentFile_ are shared by the zoom,
 * view-menu and viewer-launch handlers. On the way out the loader is deleted first, and
 * DeleteControls unhooks every callback before the client widget and its controls go.
 */
#include "browser/BrowserForm.h"

#include "browser/BrowserGlyphs.h"
#include "browser/BrowserRules.h"
#include "kit/framed/FrComboBox.h"
#include "kit/framed/FrCustomPanel.h"
#include "kit/framed/FrStatusPane.h"
#include "browser/kit/Kit3PaneSplitCtrl.h"
#include "browser/kit/KitApplicationCtrl.h"
#include "browser/kit/MessageBoxSettings.h"
#include "browser/kit/SendKeys.h"
#include "image/qt/PGClipboard.h"
#include "imageui/FullScreenForm.h"
#include "imageui/PGImage.h"
#include "kit/IniOut.h"
#include "kit/base/KitForm.h"
#include "kit/base/KitIniCtrl.h"
#include "kit/base/KitUtils.h"
#include "kit/base/AboutDialog.h"
#include "platform/ExeVersion.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/Keys.h"
#include "platform/qt/ProcessStart.h"
#include "platform/qt/Registry.h"
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QButtonGroup>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// The key that holds LastDir and the two splitter positions, opened with every registry read and
// write below.
const QString kSettingsKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser\\");
// Index i of both tables matches the menu item captioned by ZoomCaption(i): index 1 is "3:1" at
// 300 percent and "1:3" at 33 percent.
constexpr int kZoomInPercents[] = {200, 300, 400, 500, 600, 700, 800, 900, 1000};
constexpr int kZoomOutPercents[] = {50, 33, 25, 20, 16, 14, 12, 11, 10};

// The hourglass for the length of a scope, also when it ends by an exception.
[[nodiscard]] auto HourGlass() {
    // The cursor stays set until the returned guard is destroyed, which restores it once at the
    // end of the caller's scope.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}

// QFile::encodeName gives the local 8-bit bytes of the name, so non-ASCII file names reach the
// file system unchanged and come back through decodeName.
std::filesystem::path LocalPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }
QString FromLocalPath(const std::filesystem::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

// A file that loading cannot block on: a regular file, links followed.
bool IsRegularFile(const QString& path) {
    std::error_code ec;
    // The error_code overload does not throw: a missing file, a folder or an unreadable entry
    // gives false, and an empty path is refused before any look-up.
    return !path.isEmpty() && std::filesystem::is_regular_file(LocalPath(path), ec);
}

// The keys the preview follows in the list.
bool IsStepKey(int vk) {
    using namespace platform;
    // Up, down, left, right, page up and page down are the keys that move the list's selection.
    return vk == VK_UP || vk == VK_DOWN || vk == VK_RIGHT || vk == VK_LEFT || vk == VK_PRIOR || vk == VK_NEXT;
}

QAction* AddItem(QMenu* menu, const QString& caption, const QString& hint, QKeySequence shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setStatusTip(hint);
    action->setShortcut(shortcut);
    return action;
}

// "2:1" .. "10:1" for zooming in, "1:2" .. "1:10" for zooming out.
QString ZoomCaption(int index, bool in) {
    // Index 0 gives "2:1" or "1:2", index 8 gives "10:1" or "1:10", matching the nine entries of
    // each zoom table.
    return in ? QStringLiteral("%1:1").arg(index + 2) : QStringLiteral("1:%1").arg(index + 2);
}

// A flat button that takes every release of a mouse button over it, so that a right click on it
// never counts as one on the toolbar behind.
class TSpeedButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QToolButton::mouseReleaseEvent(event);
        // Accepted after the button's own handling, so the release never propagates to the toolbar
        // behind it.
        event->accept();
    }
};

} // namespace

TQvBrowser::TQvBrowser(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("QvBrowser"));
    SetCaption(QStringLiteral("QvBrowser"));
    // The window's start position and size are set before the layout is built, so the controls are
    // sized to them when the layout is activated.
    move(126, 184);
    resize(849, 531);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The single-instance component comes first: a second copy ends before the others do anything.
    CreateComponents();
    // The menus are made before the client widget so the layout can take the menu bar above it.
    CreateMenus();
    layout->setMenuBar(MainMenu1);
    client_ = new QWidget(this);
    layout->addWidget(client_);
    // The controls are placed in the form's size from the start: the splitter keeps positions
    // that fit the size it has when they are set.
    layout->activate();
    // The popup menu is made after the panes because it is attached to Image1, which CreatePanes
    // makes.
    CreateToolbar();
    CreateStatusBar();
    CreatePanes();
    CreatePopupMenu();
    loader_ = new TPreviewLoader(this);
    // The loader is made after the panes so it can take the preview control's background colour.
    loader_->SetBackGroundColor(Image1->BackGroundColor());
    // Results arrive through this callback; ShowPreview may rethrow a loader error, so it runs
    // inside platform::Guarded.
    loader_->OnResult = [this](TPreviewResult& result) { platform::Guarded([&] { ShowPreview(result); }); };
    OnCreate = [this](QObject*) { LoadControlsAndCreate(); };
    OnDestroy = [this](QObject*) { FormDestroy(); };
    try {
        // Loaded runs the form's loading step, where a second copy ends.
        Loaded();
    } catch (...) {
        // A second copy ends here (the halt of the single-instance component), without our destructor.
        DeleteControls();
        // The exception passes on after the controls are unhooked and deleted, since the
        // destructor does not run for a constructor that throws.
        throw;
    }
}

TQvBrowser::~TQvBrowser() {
    // The worker stops before anything else.
    delete loader_;
    // Nulled so that DeleteControls' own delete of the loader does nothing; deleting a null
    // pointer is harmless.
    loader_ = nullptr;
    DoDestroy();
    DeleteControls();
}

void TQvBrowser::DeleteControls() {
    // Covers the constructor's failure path, where the destructor never ran to delete the loader.
    delete loader_;
    loader_ = nullptr;
    // The controls go while the form is still whole, and tell it nothing on their way out: a tree
    // losing its nodes changes its selection, which would otherwise call into a half-destroyed form.
    if (auto* app = platform::Application::Instance()) app->OnHint = nullptr;
    DirTree1->OnChange = nullptr;
    FrFileListBox1->OnClick = nullptr;
    Edit2->OnClick = nullptr;
    Edit2->OnKeyDown = nullptr;
    // findChildren searches recursively, so the list views watched by WatchListKeys and their
    // selection connections to this form are cut too.
    for (QObject* child : client_->findChildren<QObject*>()) {
        child->removeEventFilter(this);
        QObject::disconnect(child, nullptr, this, nullptr);
    }
    // Deleting the client widget takes the toolbar, status bar, splitter and every control inside
    // them with it.
    delete client_;
}

// ---- Building the form ----

void TQvBrowser::CreateComponents() {
    KitOneInstance1 = new TKitOneInstance(this);
    KitOneInstance1->SetName(QStringLiteral("KitOneInstance1"));

    KitApplicationCtrl1 = new TKitApplicationCtrl(this);
    KitApplicationCtrl1->SetName(QStringLiteral("KitApplicationCtrl1"));
    // A hint pause of 0.
    KitApplicationCtrl1->SetHintShortPause(0);
    KitApplicationCtrl1->SetIcon(BrowserGlyph("browser"));
    // The placement stays under the start-up title, whatever the caption shows later.
    KitApplicationCtrl1->SetRegPath(QStringLiteral("Software\\QvBrowser"));
    // FormCreate later copies this callback to the application, so every hint ends up in the
    // status pane.
    KitApplicationCtrl1->OnHint = [this](QObject*) { platform::Guarded([this] { KitApplicationCtrl1Hint(); }); };

    KitIniCtrl1 = new TKitIniCtrl(this);
    KitIniCtrl1->SetName(QStringLiteral("KitIniCtrl1"));
    KitIniCtrl1->SetRegPath(QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser"));
    KitIniCtrl1->SetRegRoot(TKitRegRootKey::rpLocalMachine);
    KitIniCtrl1->SetTarget(TKitIniTarget::itRegistry);

    KitForm1 = new TKitForm(this);
    KitForm1->SetName(QStringLiteral("KitForm1"));
    KitForm1->SetIniKey(QStringLiteral("FrameForm"));
    KitForm1->SetIniLink(KitIniCtrl1);
    KitForm1->SetIniUse(TKitIniUse::ioUseGlobal);
    KitForm1->SetOptions(foAutoCenter | foAutoShow | foTryAdaptRes | foRestoreOnce);

    IniOut1 = new TIniOut(this);
    IniOut1->SetName(QStringLiteral("IniOut1"));
    IniOut1->SetRegistryRoot(TIniOut::LOCAL_MACHINE);
    // The three entries tie the splitter place, the list's view style and the filter text to
    // values under the browser's registry key; IniOut1 restores them in FormCreate and stores them
    // in FormDestroy.
    IniOut1->SetItems({
        QStringLiteral("Kit3PaneSplitCtrl1;SplitterPlace;ossOdd;SOFTWARE\\QvViewer\\QvBrowser;SplitterPlace;1;0"),
        QStringLiteral("FrFileListBox1;ViewStyle;vsReport;SOFTWARE\\QvViewer\\QvBrowser;ViewStyle;1;0"),
        QStringLiteral("Edit2;Text;;SOFTWARE\\QvViewer\\QvBrowser;FilterText;1;0"),
    });

    KitAboutDlg1 = new TKitAboutDlg(this);
    KitAboutDlg1->SetName(QStringLiteral("KitAboutDlg1"));
    KitAboutDlg1->SetAppname(QStringLiteral("QvBrowser"));
    KitAboutDlg1->SetCaptionTitle(QStringLiteral("QvViewer"));
    KitAboutDlg1->SetEffect(TKitDlgEffect::deExplodeExt);
    KitAboutDlg1->SetDescription(QStringLiteral("Image browser"));
    KitAboutDlg1->SetVersion(QStringLiteral(QV_VERSION));
    KitAboutDlg1->SetJump(QStringLiteral(QV_HOME_PAGE));
    KitAboutDlg1->SetIcon(BrowserGlyph("browser"));

    MessageDialog1 = new TKitMessageBoxDlg(this);
    MessageDialog1->SetName(QStringLiteral("MessageDialog1"));
    MessageDialog1->SetCaptionTitle(QStringLiteral("System Error"));
    // The error dialog offers Abort and Retry.
    MessageDialog1->SetButtons(MsgDlgButtons({mbAbort, mbRetry}));
    MessageDialog1->SetDlgType(mtError);

    FrFrameController1 = new TFrFrameController(this);
    FrFrameController1->setObjectName(QStringLiteral("FrFrameController1"));
    FrFrameController1->SetFlatButtons(false);
    FrFrameController1->SetFrameFlat(true);
    FrFrameController1->SetFrameStyle(fsStatus);
    FrFrameController1->SetFrameVisible(true);
}

void TQvBrowser::CreateMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    QvViewer1 = AddItem(File1, QStringLiteral("QvViewer"), QStringLiteral("Open QvViewer..."), Qt::Key_F9);
    File1->addSeparator();
    Exit1 = AddItem(File1, QStringLiteral("&Exit"), QStringLiteral("Exit QvBrowser"));

    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Cut1 = AddItem(Edit1, QStringLiteral("Cu&t"), QStringLiteral("Remove the selected items and copy them to the clipboard"),
                   Qt::CTRL | Qt::Key_X);
    Copy1 = AddItem(Edit1, QStringLiteral("&Copy"), QStringLiteral("Copy the selected item to the clipboard."),
                    Qt::CTRL | Qt::Key_C);
    Paste1 = AddItem(Edit1, QStringLiteral("&Paste"),
                     QStringLiteral("Insert the items you have cut or copied into the selected location."),
                     Qt::CTRL | Qt::Key_V);
    Edit1->addSeparator();
    Copy3 = AddItem(Edit1, QStringLiteral("Copy &Image"), QStringLiteral("Copy image to clipboard"), Qt::CTRL | Qt::Key_I);

    View1 = MainMenu1->addMenu(QStringLiteral("&View"));
    FullScreenPreview1 = AddItem(View1, QStringLiteral("Full Screen Preview..."), QStringLiteral("Show image in full screen"));
    View1->addSeparator();
    ZoomIn1 = View1->addMenu(QStringLiteral("Zoom &In"));
    ZoomIn1->menuAction()->setStatusTip(QStringLiteral("Zoom in"));
    ZoomOut1 = View1->addMenu(QStringLiteral("Zoom &Out"));
    ZoomOut1->menuAction()->setStatusTip(QStringLiteral("Zoom out"));
    // Nine entries per submenu, one per table index; each lambda captures its own index by value.
    for (int i = 0; i < 9; ++i) {
        ZoomInItems[i] = ZoomIn1->addAction(ZoomCaption(i, true));
        platform::OnTriggered(ZoomInItems[i], this, [this, i] { ZoomPercent(kZoomInPercents[i]); });
        ZoomOutItems[i] = ZoomOut1->addAction(ZoomCaption(i, false));
        platform::OnTriggered(ZoomOutItems[i], this, [this, i] { ZoomPercent(kZoomOutPercents[i]); });
    }
    ActualView111 = AddItem(View1, QStringLiteral("&Actual View (1:1)"), QStringLiteral("Use actual view (1:1)"));
    FittoWindow1 = AddItem(View1, QStringLiteral("Fit to Window"), QStringLiteral("Fit image to window"));
    FittoWindow1->setCheckable(true);
    View1->addSeparator();
    LargeIcons1 = AddItem(View1, QStringLiteral("Large Icons"), QStringLiteral("Display items by showing large icons"));
    SmallIcons1 = AddItem(View1, QStringLiteral("Small Icons"), QStringLiteral("Display items by showing small icons"));
    List1 = AddItem(View1, QStringLiteral("List"), QStringLiteral("Displays items in a list"));
    Detail1 = AddItem(View1, QStringLiteral("Details"), QStringLiteral("Displays information About each item"));
    // The four view-style items are checkable; SetViewStyle keeps exactly one checked, Details to
    // start with.
    for (QAction* a : {LargeIcons1, SmallIcons1, List1, Detail1}) a->setCheckable(true);
    Detail1->setChecked(true);

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    UsingQvBrowser1 = AddItem(Help1, QStringLiteral("Using QvBrowser"), QStringLiteral("Using QvBrowser..."), Qt::Key_F1);
    QvBrowserHomePage1 = AddItem(Help1, QStringLiteral("QvBrowser Home Page..."), QStringLiteral("QvBrowser home page..."));
    Help1->addSeparator();
    About1 = AddItem(Help1, QStringLiteral("&About..."), QStringLiteral("About QvBrowser..."));

    // Before each menu opens, its items are enabled or disabled for the current selection and
    // preview.
    platform::OnAboutToShow(Edit1, this, [this] { Edit1Click(); });
    platform::OnAboutToShow(View1, this, [this] { View1Click(); });
    // Each action is paired with the member function it runs; the loop below connects them all in
    // one go.
    const std::pair<QAction*, void (TQvBrowser::*)()> handlers[] = {
        {QvViewer1, &TQvBrowser::QvViewer1Click},
        {Exit1, &TQvBrowser::Exit1Click},
        {Cut1, &TQvBrowser::Cut1Click},
        {Copy1, &TQvBrowser::Copy1Click},
        {Paste1, &TQvBrowser::Paste1Click},
        {Copy3, &TQvBrowser::Copy3Click},
        {FullScreenPreview1, &TQvBrowser::FullScreenPreview1Click},
        {ActualView111, &TQvBrowser::ActualView111Click},
        {LargeIcons1, &TQvBrowser::LargeIcons1Click},
        {SmallIcons1, &TQvBrowser::SmallIcons1Click},
        {List1, &TQvBrowser::List1Click},
        {Detail1, &TQvBrowser::Detail1Click},
        {UsingQvBrowser1, &TQvBrowser::UsingQvBrowser1Click},
        {QvBrowserHomePage1, &TQvBrowser::QvBrowserHomePage1Click},
        {About1, &TQvBrowser::About1Click},
    };
    for (const auto& [action, handler] : handlers) platform::OnTriggered(action, this, [this, handler] { (this->*handler)(); });
    // The handler toggles the check itself (as a menu item's click does), so Qt's own toggle is undone first.
    platform::OnTriggered(FittoWindow1, this, [this] {
        // Qt has already toggled the check when triggered fires; setting it back first leaves the
        // net effect to the handler's single toggle: unchecked, Qt checks, this unchecks, the
        // handler checks.
        FittoWindow1->setChecked(!FittoWindow1->isChecked());
        FittoWindow1Click();
    });
}

void TQvBrowser::CreatePopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The popup carries the same zoom tables and captions as the View menu, plus Actual View, but
    // no Fit to Window.
    QMenu* in = PopupMenu1->addMenu(QStringLiteral("Zoom In"));
    QMenu* out = PopupMenu1->addMenu(QStringLiteral("Zoom Out"));
    for (int i = 0; i < 9; ++i) {
        platform::OnTriggered(in->addAction(ZoomCaption(i, true)), this, [this, i] { ZoomPercent(kZoomInPercents[i]); });
        platform::OnTriggered(out->addAction(ZoomCaption(i, false)), this, [this, i] { ZoomPercent(kZoomOutPercents[i]); });
    }
    platform::OnTriggered(PopupMenu1->addAction(QStringLiteral("Actual View (1:1)")), this, [this] { ActualView111Click(); });
    Image1->SetPopupMenu(PopupMenu1);
}

void TQvBrowser::CreateToolbar() {
    FrToolbar1 = new TFrToolbar(client_);
    FrToolbar1->setObjectName(QStringLiteral("FrToolbar1"));
    // The toolbar is 31 pixels high with a top margin of 4.
    FrToolbar1->resize(FrToolbar1->width(), 31);
    FrToolbar1->SetTopMargin(4);
    FrToolbar1->SetBorderOuter(fsGroove);
    FrToolbar1->SetBorderSides(TSides(sdTop));
    // The form watches the toolbar's events so FilterEvent sees mouse releases on it.
    FrToolbar1->installEventFilter(this);

    // Makes a 25 by 25 auto-raised button with a 16 by 16 glyph, the hint as tooltip and status
    // tip, and a click that runs the given member function.
    const auto button = [this](const char* name, const char* glyph, const QString& hint, void (TQvBrowser::*click)()) {
        auto* b = new TSpeedButton(FrToolbar1);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        // Speed buttons take no focus: a simulated key must reach the list, not the button.
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(BrowserGlyph(glyph));
        b->setIconSize(QSize(16, 16));
        b->resize(25, 25);
        b->setToolTip(hint);
        b->setStatusTip(hint);
        platform::OnClicked(b, this, [this, click] { (this->*click)(); });
        return b;
    };
    SpeedButton1 = button("SpeedButton1", "largeicons", QStringLiteral("Large Icons"), &TQvBrowser::LargeIcons1Click);
    SpeedButton2 = button("SpeedButton2", "smallicons", QStringLiteral("Small Icons"), &TQvBrowser::SmallIcons1Click);
    SpeedButton3 = button("SpeedButton3", "list", QStringLiteral("List"), &TQvBrowser::List1Click);
    SpeedButton4 = button("SpeedButton4", "details", QStringLiteral("Details"), &TQvBrowser::Detail1Click);
    // A QButtonGroup is exclusive by default, so checking one style button unchecks the other
    // three.
    auto* styles = new QButtonGroup(FrToolbar1);
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) {
        b->setCheckable(true);
        styles->addButton(b);
    }
    FrSpacer1 = new TFrSpacer(FrToolbar1);
    FrSpacer1->setObjectName(QStringLiteral("FrSpacer1"));
    SpeedButton6 = button("SpeedButton6", "previous", QStringLiteral("Previous"), &TQvBrowser::SpeedButton6Click);
    SpeedButton7 = button("SpeedButton7", "next", QStringLiteral("Next"), &TQvBrowser::SpeedButton7Click);
    FrSpacer2 = new TFrSpacer(FrToolbar1);
    FrSpacer2->setObjectName(QStringLiteral("FrSpacer2"));
    SpeedButton9 = button("SpeedButton9", "zoomout", QStringLiteral("Zoom Out"), &TQvBrowser::SpeedButton9Click);
    SpeedButton10 = button("SpeedButton10", "zoomin", QStringLiteral("Zoom In"), &TQvBrowser::SpeedButton10Click);
    // The toolbar lays out its controls in this order: the four view styles, spacer, previous and
    // next, spacer, zoom out and zoom in.
    FrToolbar1->SetToolbarControlNames({"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4", "FrSpacer1",
                                        "SpeedButton6", "SpeedButton7", "FrSpacer2", "SpeedButton9", "SpeedButton10"});
}

void TQvBrowser::CreateStatusBar() {
    FrStatusBar1 = new TFrStatusBar(client_);
    FrStatusBar1->setObjectName(QStringLiteral("FrStatusBar1"));
    FrStatusPane1 = new TFrStatusPane(FrStatusBar1);
    FrStatusPane1->setObjectName(QStringLiteral("FrStatusPane1"));
    FrStatusPane1->SetBorderWidth(1);
    // The pane fills the status bar.
    platform::SetAlign(*FrStatusPane1, alClient);
}

void TQvBrowser::CreatePanes() {
    Kit3PaneSplitCtrl1 = new TKit3PaneSplitCtrl(client_);
    Kit3PaneSplitCtrl1->setObjectName(QStringLiteral("Kit3PaneSplitCtrl1"));
    Kit3PaneSplitCtrl1->SetAlign(alClient);
    Kit3PaneSplitCtrl1->SetBorderStyle(lsRaisedspb);
    Kit3PaneSplitCtrl1->SplitterMain().SetDirection(sdHorizontal);
    // Starting positions of 156 and 160 pixels; ReadRegistrySettings replaces them when the stored
    // values can be read.
    Kit3PaneSplitCtrl1->SplitterMain().SetPosition(156);
    Kit3PaneSplitCtrl1->Splitter2().SetPosition(160);
    Kit3PaneSplitCtrl1->SetSplitterPlace(ossOdd);

    DirTree1 = new TNsShellTree(Kit3PaneSplitCtrl1->Pane(0)->Content());
    DirTree1->setObjectName(QStringLiteral("DirTree1"));
    DirTree1->SetShowRoot(false);
    DirTree1->SetIndent(19);
    platform::SetAlign(*DirTree1, alClient);

    QWidget* listPane = Kit3PaneSplitCtrl1->Pane(1)->Content();
    Panel1 = new TFrCustomPanel(listPane);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->SetBorderOuter(fsNone);
    Panel1->resize(Panel1->width(), 25);
    Panel1->SetAlign(alTop);
    // The form watches the filter panel so each resize of it resizes the filter box through
    // Panel1Resize.
    Panel1->installEventFilter(this);
    Edit2 = new TFrComboBox(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->move(2, 2);
    Edit2->SetFrameFlat(true);
    Edit2->SetFrameStyle(fsStatus);
    Edit2->SetFrameVisible(true);
    Edit2->SetFlatButtons(false);
    Edit2->OnClick = [this](QObject*) { platform::Guarded([this] { Edit2Click(); }); };
    Edit2->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers) {
        // The Qt key is turned into a virtual-key code before Edit2KeyDown compares it with
        // VK_RETURN.
        platform::Guarded([&] { Edit2KeyDown(platform::QtKeyToVirtualKey(key)); });
    };

    Panel2 = new TFrCustomPanel(listPane);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->SetAlign(alClient);
    FrFileListBox1 = new TNsShellList(Panel2);
    FrFileListBox1->setObjectName(QStringLiteral("FrFileListBox1"));
    FrFileListBox1->SetReadOnly(false);
    FrFileListBox1->SetHideSelection(false);
    FrFileListBox1->SetAutoArrange(true);
    FrFileListBox1->SetMultiSelect(true);
    FrFileListBox1->SetViewStyle(platform::vsReport);
    // A click in the list asks for a preview of the selected item.
    FrFileListBox1->OnClick = [this] { platform::Guarded([this] { FrFileListBox1Click(); }); };
    platform::SetAlign(*FrFileListBox1, alClient);
    // The tree drives the list: selecting a folder in the tree lists that folder.
    DirTree1->SetShellList(FrFileListBox1);
    DirTree1->OnChange = [this](platform::TTreeNode*) { platform::Guarded([this] { TreeViewChange(); }); };
    // Called once the list exists; only the item views it holds at this moment are watched.
    WatchListKeys();

    Image1 = new TPGImage(Kit3PaneSplitCtrl1->Pane(2)->Content());
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->SetPicBoxColor(clBtnFace);
    // sZoomKAR stretch with a zoom factor of 1.
    Image1->SetStretch(sZoomKAR);
    Image1->SetZoomFactor(1.0L);
    Image1->SetAlign(alClient);
}

void TQvBrowser::WatchListKeys() {
    // Ahead of the list's own filter, so key down sees the item selected before the list moves.
    for (QAbstractItemView* view : FrFileListBox1->findChildren<QAbstractItemView*>()) {
        // FilterEvent matches the watched object against this vector to tell list keys from
        // others.
        listViews_.push_back(view);
        view->installEventFilter(this);
        // Each change of selection refreshes the Edit menu's enabled items, so Cut and Copy follow
        // the selection.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { platform::Guarded([this] { Edit1Click(); }); });
    }
}

void TQvBrowser::LoadControlsAndCreate() {
    // Each control finishes its own loading before FormCreate reads and applies the stored
    // settings.
    FrToolbar1->Loaded();
    FrStatusBar1->Loaded();
    Panel1->Loaded();
    Panel2->Loaded();
    FrFileListBox1->Loaded();
    DirTree1->Loaded();
    FrFrameController1->Loaded();
    FormCreate();
}

// ---- Creation and destruction ----

void TQvBrowser::FormCreate() {
    defaultFilter_ = QString::fromLatin1(kDefaultFilter);
    // From here on the application's hints go to the status pane through KitApplicationCtrl1Hint.
    if (auto* app = platform::Application::Instance()) app->OnHint = KitApplicationCtrl1->OnHint;
    // Restores the splitter place, the view style and the filter text.
    IniOut1->Restore();
    // A filter that is blank after trimming, including one never stored, falls back to the default
    // filter.
    if (KitTrim(Edit2->Text()).isEmpty()) Edit2->SetText(defaultFilter_);
    // Brings the menu checks, style buttons and stepping buttons in line with the restored view
    // style.
    switch (FrFileListBox1->ViewStyle()) {
    case platform::vsIcon: LargeIcons1Click(); break;
    case platform::vsSmallIcon: SmallIcons1Click(); break;
    case platform::vsList: List1Click(); break;
    case platform::vsReport: Detail1Click(); break;
    }
    // The filter box's drop-down list is built from the default filter and the restored text.
    Edit2->SetItems(InitialFilterList(defaultFilter_, Edit2->Text()));
    // The preview starts at 100 percent.
    zoom_ = 100;
    FrFileListBox1->SetFileFilter(Edit2->Text());
    // Selecting the stored folder in the tree also fills the list with it; the splitter positions
    // come after.
    ReadRegistrySettings();
    // Sizes the filter box to the panel as it is now, before any resize event has come.
    Panel1Resize();
    zoom_ = 100;
    // With no file previewed yet, the zoom items start disabled; Edit1Click sets Cut, Copy and
    // Copy Image the same way.
    View1Click();
    Edit1Click();
}

void TQvBrowser::FormDestroy() {
    // Settings are stored from the form's OnDestroy callback.
    IniOut1->Store();
    WriteRegistrySettings();
}

namespace {
// The fallback when the folder and splitter values cannot be read or written; it may fail too.
void WriteBlankLastDir() {
    try {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        // A single blank is written as LastDir; any exception from opening or writing is
        // swallowed.
        if (reg.OpenKey(kSettingsKey, true)) reg.WriteString(QStringLiteral("LastDir"), QStringLiteral(" "));
    } catch (const std::exception&) {
    }
}
} // namespace

void TQvBrowser::ReadRegistrySettings() {
    try {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        // A key that cannot be opened is handled like a failed read, through the catch below.
        if (!reg.OpenKey(kSettingsKey, true)) throw platform::Exception("Failed to open " + kSettingsKey.toStdString());
        // An exception here skips the two splitter reads as well, leaving the built-in positions
        // 156 and 160.
        DirTree1->SelectPath(LocalPath(reg.ReadString(QStringLiteral("LastDir"))));
        Kit3PaneSplitCtrl1->SplitterMain().SetPosition(reg.ReadInteger(QStringLiteral("SplitterMain")));
        Kit3PaneSplitCtrl1->Splitter2().SetPosition(reg.ReadInteger(QStringLiteral("Splitter2")));
    } catch (const std::exception&) {
        WriteBlankLastDir();
    }
}

void TQvBrowser::WriteRegistrySettings() {
    try {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(kSettingsKey, true)) throw platform::Exception("Failed to open " + kSettingsKey.toStdString());
        // A node without a folder (Computer, Trash, a desktop without its folder) or a folder gone
        // meanwhile would be read back as no folder at all: the last real folder stays.
        const std::filesystem::path folder = DirTree1->SelectedPath();
        std::error_code ec;
        // The error_code overload returns false instead of throwing for a folder that is gone.
        if (!folder.empty() && std::filesystem::is_directory(folder, ec))
            reg.WriteString(QStringLiteral("LastDir"), FromLocalPath(folder));
        // The splitter positions are written even when LastDir is left as it was.
        reg.WriteInteger(QStringLiteral("SplitterMain"), Kit3PaneSplitCtrl1->SplitterMain().Position());
        reg.WriteInteger(QStringLiteral("Splitter2"), Kit3PaneSplitCtrl1->Splitter2().Position());
    } catch (const std::exception&) {
        WriteBlankLastDir();
    }
}

// ---- Events of the controls ----

bool TQvBrowser::eventFilter(QObject* watched, QEvent* event) {
    platform::Guarded([&] { FilterEvent(watched, event); });
    // The event always goes on to the base filter: this filter only watches and never consumes an
    // event.
    return TForm::eventFilter(watched, event);
}

void TQvBrowser::FilterEvent(QObject* watched, QEvent* event) {
    // Only the release of a mouse button over the toolbar matters; FrToolbar1MouseUp checks for
    // Shift and the right button.
    if (watched == FrToolbar1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        FrToolbar1MouseUp(e->button(), e->modifiers());
    } else if (watched == Panel1 && event->type() == QEvent::Resize) {
        Panel1Resize();
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Only the list's own item views count; a press calls the key-down handler and a release
        // the key-up one, so a step key asks for the item selected before the move on press and
        // for the new one on release.
        if (std::find(listViews_.begin(), listViews_.end(), watched) != listViews_.end()) {
            const int vk = platform::QtKeyToVirtualKey(static_cast<QKeyEvent*>(event)->key());
            if (event->type() == QEvent::KeyPress) FrFileListBox1KeyDown(vk);
            else FrFileListBox1KeyUp(vk);
        }
    }
}

// The box is kept 7 pixels narrower than the panel: a 300-pixel panel gives a 293-pixel box.
void TQvBrowser::Panel1Resize() { Edit2->resize(Panel1->width() - 7, Edit2->height()); }

void TQvBrowser::TreeViewChange() {
    TNsShTreeData* data = DirTree1->SelectedData();
    // Nothing is selected in the tree, so the caption stays as it is.
    if (!data) return;
    QString path;
    try {
        // Path throws platform::Exception for a node without a file-system path; path then stays
        // empty and FolderCaption gets an empty string.
        path = FromLocalPath(data->Path());
    } catch (const platform::Exception&) {
        // A node without a file-system path.
    }
    const QString caption = FolderCaption(path);
    SetCaption(caption);
    // The application's title follows the window caption.
    if (auto* app = platform::Application::Instance()) app->SetTitle(caption);
}

void TQvBrowser::KitApplicationCtrl1Hint() {
    // Shows the application's current hint in the status pane.
    if (auto* app = platform::Application::Instance()) FrStatusPane1->SetCaption(app->Hint());
}

// ---- The preview ----

void TQvBrowser::FrFileListBox1Click() {
    TNsShListData* item = FrFileListBox1->SelectedData();
    // With no selected item no preview is asked for and the current one stays.
    if (!item) return;
    // The item's own path: right even while the list has not yet followed a new tree selection.
    loader_->Request(FromLocalPath(item->FullPath()));
}

void TQvBrowser::FrFileListBox1KeyDown(int vk) {
    // Non-step keys leave the preview alone.
    if (IsStepKey(vk)) FrFileListBox1Click();
}

void TQvBrowser::FrFileListBox1KeyUp(int vk) {
    if (IsStepKey(vk)) FrFileListBox1Click();
}

void TQvBrowser::ShowPreview(TPreviewResult& result) {
    switch (result.Kind) {
    case TPreviewResult::prImage: {
        // A new picture turns Fit to Window off, so it is shown at the current zoom.
        FittoWindow1->setChecked(false);
        // Zoom and stretch mode are set on an empty control, so the new picture is laid out once.
        Image1->SetPixelGraphic(nullptr);
        // The stretch mode is chosen from the new picture's size before the picture is set.
        ApplyZoom(result.Image->GetWidth(), result.Image->GetHeight());
        Image1->SetPixelGraphic(std::move(result.Image));
        // The loader is told which file is now shown.
        loader_->SetShown(result.File);
        SetCurrentFile(result.Path);
        break;
    }
    case TPreviewResult::prUnchanged:
        SetCurrentFile(result.Path);
        // The shown picture is kept; only the current file and the zoom are applied again.
        ZoomPercent(zoom_);
        break;
    case TPreviewResult::prNotAFile:
    case TPreviewResult::prFailed:
        ClearPreview();
        break;
    case TPreviewResult::prError:
        ClearPreview();
        // The preview is cleared first; the rethrow leaves before Edit1Click below, so the Edit
        // menu is not refreshed for this case.
        std::rethrow_exception(result.Error);
    }
    Edit1Click();
}

void TQvBrowser::ClearPreview() {
    Image1->LoadFromFile(QString());
    // The loader forgets the shown file along with the cleared preview.
    loader_->ClearShown();
}

void TQvBrowser::SetCurrentFile(const QString& path) {
    currentFile_ = path;
    // The zoom items are enabled only while currentFile_ is not empty.
    View1Click();
}

// ---- Zoom ----

void TQvBrowser::ZoomPercent(int Percent) {
    // The wait cursor shows until this method returns, also if ApplyZoom throws.
    const auto hourGlass = HourGlass();
    zoom_ = Percent;
    // Any chosen zoom turns Fit to Window off.
    FittoWindow1->setChecked(false);
    ApplyZoom(Image1->GetImageWidth(), Image1->GetImageHeight());
}

void TQvBrowser::ApplyZoom(int imageWidth, int imageHeight) {
    // The stretch mode depends on the image's size, as chosen by StretchModeFor.
    Image1->SetStretchMode(StretchModeFor(imageWidth, imageHeight));
    // The percentage becomes a factor: 100 gives 1.0, 33 gives 0.33.
    Image1->SetZoomFactor(zoom_ / 100.0L);
}

// Calls the free ZoomIndex with the current percentage.
int TQvBrowser::ZoomIndex() const { return ::ZoomIndex(zoom_); }

// Zoom out moves to the next smaller percentage that ZoomStepDown gives; zoom in below uses
// ZoomStepUp the same way.
void TQvBrowser::SpeedButton9Click() { ZoomPercent(ZoomStepDown(zoom_)); }

void TQvBrowser::SpeedButton10Click() { ZoomPercent(ZoomStepUp(zoom_)); }

// Actual view is a zoom of 100 percent, which also unchecks Fit to Window.
void TQvBrowser::ActualView111Click() { ZoomPercent(100); }

void TQvBrowser::FittoWindow1Click() {
    // The check is toggled here, which is why the menu's trigger undoes Qt's own toggle first.
    FittoWindow1->setChecked(!FittoWindow1->isChecked());
    const int w = Image1->GetImageWidth();
    const int h = Image1->GetImageHeight();
    if (FittoWindow1->isChecked()) {
        // Nothing to fit in an empty preview: only the check changes.
        if (w > 0 && h > 0) Image1->SetZoomFactor(FitZoomFactor(Image1->width(), Image1->height(), w, h));
    } else {
        // Turning fit off returns to the last chosen zoom percentage.
        Image1->SetZoomFactor(zoom_ / 100.0L);
    }
    // The control is moved back to the top-left corner of its pane.
    Image1->move(0, 0);
}

// ---- Menus ----

void TQvBrowser::Edit1Click() {
    // Copy Image is enabled only while the preview holds a graphic; Cut and Copy only while the
    // list has a selected item.
    Copy3->setEnabled(Image1->PeekPixelGraphic() != nullptr);
    const bool selected = FrFileListBox1->SelectedData() != nullptr;
    Cut1->setEnabled(selected);
    Copy1->setEnabled(selected);
}

void TQvBrowser::View1Click() {
    // An empty current file means nothing is previewed, so the zoom items and Actual View are
    // disabled.
    const bool previewed = !currentFile_.isEmpty();
    ZoomIn1->menuAction()->setEnabled(previewed);
    ZoomOut1->menuAction()->setEnabled(previewed);
    ActualView111->setEnabled(previewed);
}

// Cut, copy and paste are passed to the shell list as verbs: on the selection for cut and copy, on
// the listed folder for paste.
void TQvBrowser::Cut1Click() { FrFileListBox1->InvokeVerbOnSelection(QStringLiteral("cut")); }

void TQvBrowser::Copy1Click() { FrFileListBox1->InvokeVerbOnSelection(QStringLiteral("copy")); }

void TQvBrowser::Paste1Click() { FrFileListBox1->InvokeVerbOnFolder(QStringLiteral("paste")); }

void TQvBrowser::Copy3Click() {
    // With no graphic in the preview nothing is copied.
    if (TPixelGraphic* graphic = Image1->GetPixelGraphic()) CopyToClipboard(*graphic);
}

void TQvBrowser::Exit1Click() { close(); }

// ---- View styles ----

void TQvBrowser::SetViewStyle(int style, QAction* item, QToolButton* button) {
    // The style button is checked through the exclusive group; the menu items are set by hand,
    // only the given item checked.
    button->setChecked(true);
    for (QAction* a : {LargeIcons1, SmallIcons1, List1, Detail1}) a->setChecked(a == item);
    // The int style is cast back to the list's TViewStyle.
    FrFileListBox1->SetViewStyle(static_cast<platform::TViewStyle>(style));
    // Stepping is for the one-column views only.
    const bool stepping = style == platform::vsList || style == platform::vsReport;
    SpeedButton6->setVisible(stepping);
    SpeedButton7->setVisible(stepping);
    FrSpacer1->setVisible(stepping);
}

void TQvBrowser::LargeIcons1Click() { SetViewStyle(platform::vsIcon, LargeIcons1, SpeedButton1); }

void TQvBrowser::SmallIcons1Click() { SetViewStyle(platform::vsSmallIcon, SmallIcons1, SpeedButton2); }

void TQvBrowser::List1Click() { SetViewStyle(platform::vsList, List1, SpeedButton3); }

void TQvBrowser::Detail1Click() { SetViewStyle(platform::vsReport, Detail1, SpeedButton4); }

// ---- Stepping ----

namespace {
void Step(TNsShellList& list, bool forward) {
    using namespace platform;
    // In List and Details the items run in rows, so down and up step; in the icon views right and
    // left do.
    const bool rows = list.ViewStyle() == vsReport || list.ViewStyle() == vsList;
    const int vk = rows ? (forward ? VK_DOWN : VK_UP) : (forward ? VK_RIGHT : VK_LEFT);
    // The keystroke goes to the focused widget: that must be the list, not the filter box or the tree.
    list.CurrentView()->setFocus(Qt::OtherFocusReason);
    TCBSendKeys keys;
    // The simulated keystroke moves the selection as a real key would.
    keys.SimulateKeystroke(vk, 0);
}
} // namespace

void TQvBrowser::SpeedButton6Click() {
    Step(*FrFileListBox1, false);
    // After the step, the preview is asked for the now selected item.
    FrFileListBox1Click();
}

void TQvBrowser::SpeedButton7Click() {
    Step(*FrFileListBox1, true);
    FrFileListBox1Click();
}

void TQvBrowser::FrToolbar1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift) {
    // Only a release of the right button with Shift held counts.
    if (button != Qt::RightButton || !(shift & Qt::ShiftModifier)) return;
    // Swaps the splitter place between ossOdd and ossEven.
    Kit3PaneSplitCtrl1->SetSplitterPlace(Kit3PaneSplitCtrl1->SplitterPlace() == ossOdd ? ossEven : ossOdd);
}

// ---- Filter ----

void TQvBrowser::Edit2KeyDown(int vk) {
    // Only Enter applies the typed filter and records it in the drop-down list.
    if (vk != platform::VK_RETURN) return;
    FrFileListBox1->SetFileFilter(Edit2->Text());
    // FilterListAfterEnter gives the new drop-down items from the old ones and the applied text.
    Edit2->SetItems(FilterListAfterEnter(Edit2->Items(), Edit2->Text()));
}

// Picking from the drop-down applies the filter at once.
void TQvBrowser::Edit2Click() { FrFileListBox1->SetFileFilter(Edit2->Text()); }

// ---- Other programs and windows ----

void TQvBrowser::QvViewer1Click() {
    // An argument list, never a command line: blanks and shell characters in names stay as they are.
    const QString program = QString::fromStdString(platform::ProgramFolder()) + QStringLiteral("qvview");
    QStringList args;
    // With no file previewed, the viewer starts with no argument.
    if (!currentFile_.isEmpty()) args << currentFile_;
    // A failed start is only reported on stderr; the browser carries on.
    if (!platform::StartProgram(program, args))
        std::fprintf(stderr, "qvbrowse: could not start %s\n", QFile::encodeName(program).constData());
}

void TQvBrowser::FullScreenPreview1Click() {
    // A window with no parent, deleted by the unique_ptr when this method returns.
    auto form = std::make_unique<TAllScrFrm>(nullptr);
    {
        const auto hourGlass = HourGlass();
        // The image is hidden while it loads and shown again when done.
        form->Image1->hide();
        // Only a regular file is loaded, so a folder, a missing path or an empty name leaves the
        // full-screen image empty.
        if (IsRegularFile(currentFile_)) form->Image1->LoadFromFile(currentFile_);
        // The browser's caption becomes the previewed file's path.
        SetCaption(currentFile_);
        form->Image1->show();
    }
    // The full-screen window runs modally; the wait cursor is already gone since its scope has
    // closed.
    form->exec();
}

void TQvBrowser::UsingQvBrowser1Click() {
    // The help page is looked for in the program's folder.
    platform::OpenDocument(QString::fromStdString(platform::ProgramFolder()) + QStringLiteral("qvview.html"));
}

void TQvBrowser::QvBrowserHomePage1Click() {
    const QString page = QStringLiteral(QV_HOME_PAGE);
    // An empty home page address opens nothing.
    if (!page.isEmpty()) platform::OpenDocument(page);
}

// The About dialog is shown for this window.
void TQvBrowser::About1Click() { KitAboutDlg1->ExecuteFor(this); }

void RegisterBrowserVersionInfo() {
    // These entries form the program's version information, with both version fields set to
    // QV_VERSION.
    platform::SetExeVersionInfo({{"CompanyName", "The QvViewer developers"},
                                 {"ProductName", "QvBrowser"},
                                 {"ProductVersion", QV_VERSION},
                                 {"FileVersion", QV_VERSION},
                                 {"FileDescription", "Image browser"},
                                 {"LegalCopyright", "Copyright (c) the QvViewer developers"},
                                 {"OriginalFilename", "qvbrowse"}});
}
