/*
 * Implements the viewer's main window, which holds image children in an MDI area. The constructor
 * builds the menus, the toolbar, the two status panels, the open dialog and two timers, then
 * FormCreate restores the recent list and the toolbar flag. The first show opens the command-line
 * file. Every new child goes through CreateChild, and on each activation MergeMenus swaps in the
 * active child's menus by group index. Timer1 enables the toolbar buttons every second depending
 * on whether a child is active, and Timer2 polls the stored "ToOpen" value and opens what it
 * finds.
 */
#include "viewer/MDIFrame.h"

#include "image/qt/PGClipboard.h"
#include "imageui/PGOpenDialog.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/ScreenGrab.h"
#include "viewer/Commands.h"
#include "viewer/MDIEdit.h"
#include "viewer/ToolbarGlyphs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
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
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#ifndef QV_HOME_PAGE
// With no build definition the home page is empty, and QvViewerHomePage1Click then opens nothing.
#define QV_HOME_PAGE ""
#endif

namespace {
// Timer1 refreshes the toolbar's enabling and the application title at this interval. Timer2 polls
// the stored "ToOpen" name at the next one.
constexpr int kTimer1Ms = 1000;
constexpr int kTimer2Ms = 750;
// The name of the dynamic property that holds each menu's group index on its menu action.
constexpr char kGroupIndex[] = "qvGroupIndex";
// The Window menu numbers at most this many children, &1 to &9. A tenth or later child is reached
// only through "More Windows...".
constexpr int kWindowListMax = 9;

// Alternates caption and patterns, separated by '|'. The first pair covers every listed format,
// and the last pair covers all files.
constexpr char kOpenFilter[] =
    "Image files|*.bmp; *.dib; *.jif; *.jpeg; *.jpg; *.pbm; *.pcx; *.pgm; *.png; *.ppm; *.rle; *.tga; *.tif; "
    "*.tiff|BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|JIF - JPEG (JFIF compliant)|*.jif|JPEG - JPEG (JFIF "
    "compliant)|*.jpeg|JPG - JPEG (JFIF compliant)|*.jpg|PBM - Portable Bitmap|*.pbm|PCX - Paintbrush|*.pcx|PGM - "
    "Portable Graymap|*.pgm|PNG - Portable Network Graphics|*.png|PPM - Portable Pixelmap|*.ppm|RLE - "
    "Bitmap|*.rle;*.bmp|TGA - Truevision Targa|*.tga|TIF - Tagged Image File Format|*.tif|TIFF - Tagged Image File "
    "Format|*.tiff|All files|*.*";

// Each status tip set here reaches the frame as a status-tip event, which event() shows in the
// first panel.
QAction* AddItem(QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}, const QString& hint = {}) {
    QAction* a = menu->addAction(caption);
    a->setShortcut(shortcut);
    a->setStatusTip(hint);
    return a;
}

// Stores the group index on the menu's action under kGroupIndex.
void SetGroupIndex(QMenu* menu, int index) { menu->menuAction()->setProperty(kGroupIndex, index); }

// The hourglass for the rest of the scope, however it ends.
auto WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The override cursor comes back when the returned guard is destroyed, so callers must keep it
    // in a named variable. An unbound return value would restore the cursor at once.
    return qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
}
} // namespace

TFrameForm::TFrameForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("FrameForm");
    setWindowTitle("QvViewer");
    setToolTip(QString());
    // The MDI area is created before CreateMenus, because ShowWindowList reads its window list
    // while the menus are built.
    mdiArea_ = new QMdiArea(this);
    mdiArea_->setViewMode(QMdiArea::SubWindowView);
    mdiArea_->setBackground(palette().dark());
    setCentralWidget(mdiArea_);
    // Every activation, including the change to no window, goes to SubWindowActivated, which then
    // remerges the menu bar.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* w) { Guarded([this, w] { SubWindowActivated(w); }); });

    CreateMenus();
    CreateToolbar();
    CreateStatusBar();

    openFileDialog_ = std::make_unique<TPGOpenDialog>(this);
    // Multiple selection lets OpenChild open one child per chosen file.
    openFileDialog_->SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofShareAware});
    openFileDialog_->SetFilter(kOpenFilter);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimer1Ms);
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    Timer2 = new QTimer(this);
    Timer2->setInterval(kTimer2Ms);
    connect(Timer2, &QTimer::timeout, this, [this] { Guarded([this] { Timer2Timer(); }); });

    // FormCreate runs after the menus and toolbar exist, because it sets CMBtn2, CMBtn5, Toolbar1
    // and ToolbarX1. The timers start only after this point.
    FormCreate();
    Timer1->start();
    Timer2->start();
}

TFrameForm::~TFrameForm() {
    // Children that are still open go first, while the frame they call on is whole.
    mdiArea_->disconnect(this);
    qDeleteAll(mdiArea_->subWindowList());
}

// Must be called before the first show, because FormShow reads the arguments once.
void TFrameForm::SetCommandLine(const QStringList& args, const QString& workingFolder) {
    commandLine_ = args;
    workingFolder_ = workingFolder;
}

// ---- Form building ----

void TFrameForm::CreateMenus() {
    File1 = new QMenu("&File", this);
    // The frame's own groups are 0, 1, 3, 8 and 8. A child menu with the same index takes the
    // place of the frame's menu in MergeMenus.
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
    Preferences1 = AddItem(File1, "Preferences...", {}, "Select Preferences...");
    // Stays disabled. Nothing in this file enables it again.
    Preferences1->setEnabled(false);
    // The separator above the recent items. ShowRecentItems shows it only when the first recent
    // slot is visible.
    N9 = File1->addSeparator();
    for (std::size_t i = 0; i < RecentItems.size(); ++i) {
        RecentItems[i] = File1->addAction(QString());
        // Each slot captures only its index. OpenRecent reads the slot's caption when the item is
        // triggered, so it opens whatever path ShowRecentItems last put there.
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

    Image1 = new QMenu("Image", this);
    SetGroupIndex(Image1, 3);
    CaptureScreen1 = AddItem(Image1, "Capture Screen...", {}, "Do a Screen Shot...");
    OnTriggered(CaptureScreen1, this, [this] { CaptureScreen1Click(); });

    Window1 = new QMenu("&Window", this);
    SetGroupIndex(Window1, 8);
    OnAboutToShow(Window1, this, [this] { ShowWindowList(); });

    Help1 = new QMenu("Help", this);
    // Window1 and Help1 share group 8. A child menu of group 8 would therefore replace both.
    SetGroupIndex(Help1, 8);
    UsingMorlaneImageViewer1 = AddItem(Help1, "Using QvViewer...", QKeySequence(Qt::Key_F1), "Help Using QvViewer");
    OnTriggered(UsingMorlaneImageViewer1, this, [this] { UsingMorlaneImageViewer1Click(); });
    QvViewerHomePage1 = AddItem(Help1, "QvViewer Home Page...", {}, "QvViewer Home Page on the Internet...");
    OnTriggered(QvViewerHomePage1, this, [this] { QvViewerHomePage1Click(); });
    Help1->addSeparator();
    About1 = AddItem(Help1, "About...", {}, "About QvViewer");
    About1->setEnabled(false); // the kit's about dialog is not there yet

    // Fills Window1 once so it has its Tile, Cascade and Arrange items before the first
    // aboutToShow rebuilds it.
    ShowWindowList();
    // No child exists yet, so the bar gets the frame's own five menus.
    MergeMenus();
}

void TFrameForm::CreateToolbar() {
    ToolbarX1 = new QToolBar("Toolbar", this);
    ToolbarX1->setObjectName("ToolbarX1");
    ToolbarX1->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, ToolbarX1);
    connect(ToolbarX1, &QToolBar::visibilityChanged, this, [this](bool visible) {
        // visibilityChanged(false) also fires when the whole frame hides, for example for a
        // capture. Toolbar1 is unchecked only when the toolbar alone was closed.
        if (!visible && !isHidden()) Toolbar1->setChecked(false);
    });
    // Uses the hint as the button's text and tooltip and also as its status tip. The handler is
    // hooked through OnTriggered.
    const auto button = [this](const char* glyph, const QString& hint, auto handler) {
        QAction* a = ToolbarX1->addAction(ToolbarGlyph(glyph), hint);
        a->setStatusTip(hint);
        OnTriggered(a, this, handler);
        return a;
    };
    CMBtn1 = button("open", "Open Image File...", [this] { OpenChild(); });
    // Commands on a child go through OnActiveChild and do nothing when no child is active.
    Cmbtn7 = button("save", "Save Image File...", [this] { OnActiveChild([](TEditForm& c) { c.Save1Click(); }); });
    // Printing and scanning come with their own commands; until then the buttons do nothing.
    CMBtn2 = button("print", "Print Image File...", [] {});
    CMBtn3 = button("delete", "Delete Image File...", [this] { OnActiveChild([](TEditForm& c) { c.Delete1Click(); }); });
    ToolbarX1->addSeparator();
    CMBtn4 = button("copy", "Copy to Clipboard...", [this] { OnActiveChild([](TEditForm& c) { c.Copy1Click(); }); });
    CMBtn6 = button("paste", "Paste from Clipboard", [this] { Paste1Click(); });
    ToolbarX1->addSeparator();
    CMBtn5 = button("zoomout", "Zoom Out", [this] { OnActiveChild([](TEditForm& c) { c.ZoomStepOut(); }); });
    ToolbarButtonX4 = button("zoomin", "Zoom In", [this] { OnActiveChild([](TEditForm& c) { c.ZoomStepIn(); }); });
    ToolbarX1->addSeparator();
    CMBtn9 = button("acquire", "Acquire Image from TWAIN Device...", [] {});
    CMBtn9->setStatusTip("Acquire an Image from a TWAIN Compatible Device...");
    ToolbarX1->addSeparator();
    ToolbarButtonX1 = button("unselect", "Unselect area", [this] { ToolbarButtonX1Click(); });
    CMBtn8 = button("select", "Select Area...", [this] { CMBtn8Click(); });
    ToolbarButtonX2 = button("moveselection", "Move selection", [this] { ToolbarButtonX2Click(); });
    ToolbarButtonX3 = button("crop", "Crop area", [this] { OnActiveChild([](TEditForm& c) { c.Crop1Click(); }); });
    // The three selection buttons act as toggles. Unselect starts down, matching the children's
    // image-moving mode.
    for (QAction* a : {ToolbarButtonX1, CMBtn8, ToolbarButtonX2}) a->setCheckable(true);
    ToolbarButtonX1->setChecked(true);
    // These buttons start disabled. Timer1Timer enables them, together with the crop, unselect and
    // select buttons, within a second of a child becoming active.
    for (QAction* a : {Cmbtn7, CMBtn2, CMBtn3, CMBtn4, CMBtn5, ToolbarButtonX4}) a->setEnabled(false);
}

void TFrameForm::CreateStatusBar() {
    // The widths are indexed by panel, so panels_ must have no more entries than this array has.
    const int widths[] = {300, 100};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFixedWidth(widths[i]);
        statusBar()->addWidget(panels_[i]);
    }
}

void TFrameForm::FormCreate() {
    setAcceptDrops(true);
    CMBtn2->setEnabled(false);
    CMBtn5->setEnabled(false);
    // Reading the recent list or the toolbar flag may throw platform::Exception. In that case the
    // flag is stored as true and the toolbar is shown docked at the top.
    try {
        ShowRecentItems(ReadRecentFiles());
        const bool toolbar = OpenViewerKey().ReadBool("Toolbar");
        ToolbarX1->setVisible(toolbar);
        Toolbar1->setChecked(toolbar);
    } catch (const platform::Exception&) {
        Guarded([] { OpenViewerKey().WriteBool("Toolbar", true); });
        ToolbarX1->setVisible(true);
        Toolbar1->setChecked(true);
        // Docks the toolbar at the top again, in case it had been moved before the failure.
        addToolBar(Qt::TopToolBarArea, ToolbarX1);
    }
}

void TFrameForm::ShowRecentItems(const TRecentFiles& files) {
    // files must have no more entries than RecentItems. Empty entries hide their slot.
    for (std::size_t i = 0; i < files.size(); ++i) {
        RecentItems[i]->setText(files[i]);
        RecentItems[i]->setVisible(!files[i].isEmpty());
    }
    N9->setVisible(RecentItems[0]->isVisible());
}

// ---- Showing, activation, closing ----

void TFrameForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return; // a capture hides and shows the frame again
    shownOnce_ = true;
    // FormShow runs only on the first show, so a show after a capture does not reopen the
    // command-line file.
    Guarded([this] { FormShow(); });
}

void TFrameForm::FormShow() {
    // The arguments are combined into one name and resolved against the working folder given to
    // SetCommandLine.
    const QString name = AbsoluteFrom(JoinCommandLine(commandLine_), workingFolder_);
    // A file is opened only when there is a first argument and it is not empty.
    if (!commandLine_.isEmpty() && !commandLine_.front().isEmpty()) OpenInNewChild(name);
    RefreshClipboardState();
    // The paste button follows the clipboard as it is when the window first shows.
    CMBtn6->setEnabled(ClipboardHoldsImage());
    ToolbarX1->setVisible(Toolbar1->isChecked());
}

void TFrameForm::FormActivate() {
    // Rereads the stored list on each activation, so entries written since the last read appear in
    // the File menu.
    ShowRecentItems(ReadRecentFiles());
}

void TFrameForm::closeEvent(QCloseEvent* event) {
    // Each child asks its question; the first that stays open keeps the frame open.
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        // close() sends the child its close event, and a false result means the child stayed open.
        // Children earlier in the creation order are already closed at that point.
        if (!w->close()) {
            event->ignore();
            return;
        }
    }
    // The toolbar flag is saved only once every child has closed.
    Guarded([this] { OpenViewerKey().WriteBool("Toolbar", Toolbar1->isChecked()); });
    event->accept();
}

void TFrameForm::SubWindowActivated(QMdiSubWindow* window) {
    // Qt reports no window while another program has the focus; the current child stays.
    if (!window && !mdiArea_->subWindowList().isEmpty()) return;
    // The newly active child is told first, then the menu bar follows it. With no children left,
    // the frame's own menus come back.
    if (TEditForm* child = ActiveChild()) child->FormActivate();
    MergeMenus();
}

void TFrameForm::MergeMenus() {
    // A worked case: a child that gives groups 0 and 1 removes File1 and Edit1. After its two
    // menus are appended, the stable sort yields child 0, child 1, Image1 (3), Window1 (8), Help1
    // (8). Window1 stays before Help1 because their original order is kept.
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
    // When the bar already holds these menus in this order, it is left untouched, so repeated
    // activations do not rebuild it.
    if (menuBar()->actions() == wanted) return;
    menuBar()->clear();
    for (const auto& m : menus) menuBar()->addMenu(m.second);
}

// ---- Children ----

TEditForm* TFrameForm::ActiveChild() const {
    // Gives null when there is no current window or when its widget is not a TEditForm.
    QMdiSubWindow* w = mdiArea_->currentSubWindow();
    return w ? qobject_cast<TEditForm*>(w->widget()) : nullptr;
}

QList<TEditForm*> TFrameForm::Children() const {
    QList<TEditForm*> children;
    // Children come in creation order. The Window menu and SetToolbarShown walk them in this
    // order.
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
        if (auto* c = qobject_cast<TEditForm*>(w->widget())) children.append(c);
    return children;
}

TEditForm* TFrameForm::CreateChild() {
    auto* child = new TEditForm(*this);
    // The window that was current before the new one is added. It sets the cascade position.
    QMdiSubWindow* previous = mdiArea_->currentSubWindow();
    QMdiSubWindow* window = mdiArea_->addSubWindow(child);
    // Three quarters of the area, each new one a title bar's height below and right of the last.
    const QSize area = mdiArea_->viewport()->size();
    const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    QPoint at(0, 0);
    // A maximised previous child, or no previous child, starts the new one at the origin.
    if (previous && !previous->isMaximized()) at = previous->pos() + QPoint(step, step);
    const QSize size(area.width() * 3 / 4, area.height() * 3 / 4);
    // In an 800×600 area with a 24-pixel step, each child is 600×450. After one at (168,144), the
    // next would be at (192,168), and 168+450 exceeds 600, so it goes back to (0,0).
    if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height()) at = QPoint(0, 0);
    window->setGeometry(QRect(at, size));
    window->show();
    return child;
}

TEditForm* TFrameForm::OpenInNewChild(const QString& path) {
    TEditForm* child = CreateChild();
    // The child is created and shown before loading, so it stays in the area whatever Open does.
    // Open's errors are handled by Guarded.
    Guarded([&] { child->Open(path); });
    return child;
}

template <class F>
void TFrameForm::OnActiveChild(F&& f) {
    if (TEditForm* child = ActiveChild()) f(*child);
}

// ---- Commands ----

void TFrameForm::OpenChild() {
    try {
        // The dialog starts in the folder stored by the last successful open.
        openFileDialog_->SetInitialDir(ReadLastDir().toStdString());
        if (!openFileDialog_->Execute()) return;
    } catch (const platform::Exception&) {
        return; // the dialog's failures are not reported
    }
    // The wait cursor covers every load below and comes back on any exit.
    const auto cursor = WaitCursor();
    SetStatusText(0, "Loading...Please Wait");
    const std::vector<std::string> files = openFileDialog_->Files();
    for (const std::string& f : files) OpenInNewChild(QString::fromStdString(f));
    if (!files.empty())
        Guarded([&] { WriteLastDir(QString::fromStdString(platform::ExtractFilePath(files.front()))); });
}

void TFrameForm::OpenRecent(int index) { OpenInNewChild(RecentItems[std::size_t(index)]->text()); }

void TFrameForm::OpenDroppedFiles(const QList<QUrl>& urls) {
    for (const QUrl& url : urls) {
        // Only local files are opened. Each name must also pass AcceptsDroppedName.
        if (!url.isLocalFile()) continue;
        const QString name = url.toLocalFile();
        if (AcceptsDroppedName(name)) OpenInNewChild(name);
    }
}

void TFrameForm::OpenHandedOver(const QString& text) {
    // Nothing happens when TrimControl leaves an empty name. Otherwise the frame is restored from
    // minimised and brought to the front after the file opens.
    const QString name = TrimControl(text);
    if (name.isEmpty()) return;
    OpenInNewChild(name);
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TFrameForm::Paste1Click() {
    // The clipboard is checked afresh, so a stale state from a timer tick cannot start an empty
    // paste.
    RefreshClipboardState();
    if (!ClipboardHoldsImage()) return;
    TEditForm* child = CreateChild();
    // A pasted image has no file behind it. Marking the child modified makes closing it ask the
    // question.
    child->SetModified(true);
    TPixelGraphic pasted;
    PasteFromClipboard(pasted);
    child->ShowBitmap(pasted);
}

void TFrameForm::CaptureScreen1Click() { CaptureScreenNow(); }

TEditForm* TFrameForm::CaptureScreenNow() {
    // When the preference is set, the frame hides during the grab. The guard shows it again on any
    // exit, after the capture child exists. showEvent keeps that second show from running FormShow
    // again.
    const bool hide = preferences_.MinimizeOnCapture;
    if (hide) this->hide();
    const auto showAgain = qScopeGuard([this, hide] {
        if (hide) show();
    });
    // Called before the grab, while the frame is hidden.
    platform::LetScreenRepaint();
    const QImage screen = platform::GrabScreen();
    TEditForm* child = CreateChild();
    child->LoadBitmap(screen);
    return child;
}

// The browser is started detached from the program folder. Whether it starts is not checked.
void TFrameForm::QvBrowser1Click() { QProcess::startDetached(QString::fromStdString(platform::ProgramFolder() + "qvbrowse"), {}); }

void TFrameForm::Exit1Click() { close(); }

void TFrameForm::Toolbar1Click() { SetToolbarShown(Toolbar1->isChecked()); }

void TFrameForm::SetToolbarShown(bool shown) {
    Toolbar1->setChecked(shown);
    ToolbarX1->setVisible(shown);
    // Keeps the frame's check, the toolbar itself and each child's Toolbar1 check in step.
    for (TEditForm* c : Children()) c->Toolbar1->setChecked(shown);
}

void TFrameForm::Tile1Click() { mdiArea_->tileSubWindows(); }

void TFrameForm::Cascade1Click() { mdiArea_->cascadeSubWindows(); }

// Minimised children in a row along the bottom, in the order they were made, wrapping upwards.
void TFrameForm::ArrangeIcons1Click() {
    const QSize area = mdiArea_->viewport()->size();
    int x = 0;
    int bottom = area.height();
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        const QSize s = w->size();
        // Example: a 300-wide area, 160×30 icons and bottom 400. The first icon goes to (0,370)
        // and x becomes 160. The second would reach 320, so it wraps to (0,340). The x>0 test
        // keeps an icon wider than the area from wrapping at the start of a row.
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            bottom -= s.height();
        }
        w->move(x, bottom - s.height());
        x += s.width();
    }
}

void TFrameForm::UsingMorlaneImageViewer1Click() {
    const QString help = QString::fromStdString(platform::ProgramFolder() + "qvview.html");
    // The help page opens only when that file exists.
    if (QFileInfo(help).isFile()) QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void TFrameForm::QvViewerHomePage1Click() {
    const QString page = QV_HOME_PAGE;
    if (!page.isEmpty()) QDesktopServices::openUrl(QUrl(page));
}

// The Window menu: tile, cascade, arrange, then the children.
void TFrameForm::ShowWindowList() {
    // clear() deletes the old items, so Tile1, Cascade1 and ArrangeIcons1 point to new actions
    // after each rebuild.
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
    // With twelve children, &1 to &9 are listed and the other three are reached through "More
    // Windows...".
    for (int i = 0; i < windows.size() && i < kWindowListMax; ++i) {
        QMdiSubWindow* w = windows[i];
        QAction* a = Window1->addAction(QString("&%1 %2").arg(i + 1).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == mdiArea_->currentSubWindow());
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
        // Windows are found by title. With duplicate titles, indexOf picks the first window in
        // creation order that has that title.
        if (ok && titles.contains(chosen)) mdiArea_->setActiveSubWindow(all[titles.indexOf(chosen)]);
    });
}

// ---- Toolbar buttons on the active child ----

void TFrameForm::CMBtn8Click() {
    // Flips the child's selecting state and mirrors it on the Select button, raising Unselect.
    // SelectArea1Click then acts on the new state.
    OnActiveChild([this](TEditForm& c) {
        ToolbarButtonX1->setChecked(false);
        c.SetSelecting(!c.Selecting());
        CMBtn8->setChecked(c.Selecting());
        c.SelectArea1Click();
    });
}

void TFrameForm::ToolbarButtonX1Click() {
    // Returns the child to moving the image with no selection, and sets the three buttons to
    // match.
    OnActiveChild([this](TEditForm& c) {
        ToolbarButtonX2->setChecked(false);
        ToolbarButtonX1->setChecked(true);
        c.Image1->SetActionMode(amMoveImage);
        c.Image1->SetSelection(false);
        c.SetSelecting(false);
        CMBtn8->setChecked(false);
    });
}

void TFrameForm::ToolbarButtonX2Click() {
    OnActiveChild([this](TEditForm& c) {
        // Toggles between moving the image and moving the selection with the image, and shows the
        // toggle on the Move selection button.
        const bool moving = c.Image1->ActionMode() == amMoveSelectionMoveImage;
        c.Image1->SetActionMode(moving ? amMoveImage : amMoveSelectionMoveImage);
        ToolbarButtonX2->setChecked(!moving);
    });
}

// These setters let a child keep the frame's selection buttons in step with its own state.
void TFrameForm::SetSelectAreaDown(bool down) { CMBtn8->setChecked(down); }
bool TFrameForm::SelectAreaDown() const { return CMBtn8->isChecked(); }
void TFrameForm::SetUnselectAreaDown(bool down) { ToolbarButtonX1->setChecked(down); }
void TFrameForm::SetUnselectAreaEnabled(bool enabled) { ToolbarButtonX1->setEnabled(enabled); }
void TFrameForm::SetMoveSelectionDown(bool down) { ToolbarButtonX2->setChecked(down); }
void TFrameForm::SetMoveSelectionEnabled(bool enabled) { ToolbarButtonX2->setEnabled(enabled); }

// ---- Timers and menu enabling ----

void TFrameForm::Timer1Timer() {
    const bool child = ActiveChild() != nullptr;
    // Every button that needs a child follows whether one is active, checked once per tick.
    for (QAction* a : {CMBtn2, CMBtn3, CMBtn5, CMBtn4, Cmbtn7, ToolbarButtonX3, ToolbarButtonX1, ToolbarButtonX4, CMBtn8})
        a->setEnabled(child);
    // Uses the clipboard state as last refreshed. RefreshClipboardState is not called here.
    CMBtn6->setEnabled(ClipboardHoldsImage());
    if (auto* app = platform::Application::Instance()) app->SetTitle(windowTitle());
}

void TFrameForm::Timer2Timer() {
    platform::TRegistry reg = OpenViewerKey();
    // An empty value means nothing is waiting.
    const QString text = reg.ReadString("ToOpen");
    if (text.isEmpty()) return;
    // The value is cleared before the file opens, so each handed-over name is opened once, even if
    // opening fails.
    reg.WriteString("ToOpen", QString());
    OpenHandedOver(text);
}

void TFrameForm::File1Click() {
    // The acquire items are disabled each time the File menu opens.
    AcquireImage1->setEnabled(false);
    SelectSource1->setEnabled(false);
}

void TFrameForm::Edit1Click() {
    // The clipboard is checked afresh each time the Edit menu opens.
    RefreshClipboardState();
    Paste1->setEnabled(ClipboardHoldsImage());
}

// ---- Status bar ----

bool TFrameForm::event(QEvent* event) {
    // Status tips from menus and the toolbar go to panel 0 and are consumed here, so the base
    // class does not also show them in the status bar.
    if (event->type() == QEvent::StatusTip) {
        SetStatusText(0, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// The panel index goes to panels_ without a check.
void TFrameForm::SetStatusText(int panel, const QString& text) { panels_[std::size_t(panel)]->setText(text); }

QString TFrameForm::StatusText(int panel) const { return panels_[std::size_t(panel)]->text(); }

// Reports the toolbar's own hidden flag, which holds even while the frame itself is hidden.
bool TFrameForm::ToolbarVisible() const { return !ToolbarX1->isHidden(); }

// ---- Drops ----

void TFrameForm::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag that carries URLs is accepted. Filtering happens only at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFrameForm::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop is accepted before the files open, so a failure while opening still ends the drag
    // as accepted.
    event->acceptProposedAction();
    Guarded([&] { OpenDroppedFiles(urls); });
}
