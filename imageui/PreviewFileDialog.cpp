/*
 * Builds the dialog by embedding a non-native QFileDialog as a plain widget beside an optional
 * panel, and forwards its signals to the hook callbacks through Notify. The setters change the
 * embedded dialog's file mode and options, some only in certain accept or file modes. Getters read
 * back from the embedded dialog, several through its child widgets found by object name, with
 * fallbacks when those are absent. OnInitDone fires once after the first show; OnDestroy fires
 * once on the first done().
 */
#include "imageui/PreviewFileDialog.h"

#include "imageui/PGFileDialogRules.h"
#include "platform/Numbers.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

namespace {

// UTF-8 conversions between the std::string interface and Qt's strings.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

} // namespace

TPreviewFileDialog::TPreviewFileDialog(TMode mode, QWidget* parent) : QDialog(parent) {
    files_ = new QFileDialog(this, Qt::Widget);
    // Only the non-native dialog is built from widgets, so only it can sit in this layout and have
    // its children found by name below.
    files_->setOption(QFileDialog::DontUseNativeDialog);
    files_->setOption(QFileDialog::HideNameFilterDetails);
    files_->setWindowFlags(Qt::Widget);
    files_->setSizeGripEnabled(false);
    files_->setAcceptMode(mode == dmSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile is the starting mode; SetMultiSelect and SetFileMustExist switch away from it.
    files_->setFileMode(QFileDialog::AnyFile);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(files_, 1);
    // The embedded dialog's OK and Cancel end this dialog.
    connect(files_, &QDialog::finished, this, [this](int result) { done(result); });
    // The list and the detail view share one selection model.
    if (auto* list = files_->findChild<QListView*>("listView"))
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Notify(OnSelChange); });
    connect(files_, &QFileDialog::filterSelected, this, [this](const QString&) { Notify(OnTypeChange); });
}

void TPreviewFileDialog::SetPanel(QWidget* panel) {
    panel_ = panel;
    panel->setParent(this);
    // layout() is the QHBoxLayout made in the constructor; stretch 0 against the file dialog's 1
    // gives all spare width to the file list.
    static_cast<QHBoxLayout*>(layout())->addWidget(panel, 0, Qt::AlignTop);
}

void TPreviewFileDialog::SetFilter(const std::string& filter, int index) {
    QStringList names;
    masks_.clear();
    for (const TFilterEntry& e : ParseFilter(filter)) {
        QStringList patterns;
        for (const std::string& m : SplitMasks(e.Masks)) patterns << Q(m);
        // Each entry shows its masks, for example "Bitmaps (*.bmp *.dib)"; masks_ keeps the raw
        // masks in the same order as the names.
        names << Q(e.Description) + " (" + patterns.join(' ') + ")";
        masks_.push_back(e.Masks);
    }
    files_->setNameFilters(names);
    // Index 2 selects names[1]; 0 or a value past the end leaves the current filter selected.
    if (index >= 1 && index <= names.size()) files_->selectNameFilter(names[index - 1]);
}

int TPreviewFileDialog::FilterIndex() const {
    // The type box lists the filters in order; its text hides the masks.
    if (auto* types = files_->findChild<QComboBox*>("fileTypeCombo")) return types->currentIndex() + 1;
    // Without the combo box, a selected filter that is not in the list gives -1 + 1 = 0.
    return int(files_->nameFilters().indexOf(files_->selectedNameFilter())) + 1;
}

void TPreviewFileDialog::SetMultiSelect(bool on) {
    // Multi-select applies only when opening. Turning it off returns to AnyFile only from
    // ExistingFiles, so a must-exist setting has to be made again after it.
    if (files_->acceptMode() == QFileDialog::AcceptOpen && on) files_->setFileMode(QFileDialog::ExistingFiles);
    else if (files_->fileMode() == QFileDialog::ExistingFiles) files_->setFileMode(QFileDialog::AnyFile);
}

void TPreviewFileDialog::SetFileMustExist(bool on) {
    // Ignored when saving and while multi-select is on.
    if (files_->acceptMode() != QFileDialog::AcceptOpen || files_->fileMode() == QFileDialog::ExistingFiles) return;
    files_->setFileMode(on ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
}

void TPreviewFileDialog::SetOverwritePrompt(bool on) { files_->setOption(QFileDialog::DontConfirmOverwrite, !on); }

void TPreviewFileDialog::SetInitialDir(const std::string& folder) {
    // An empty folder keeps the embedded dialog's current directory.
    if (!folder.empty()) files_->setDirectory(Q(folder));
}

void TPreviewFileDialog::SetFileNameText(const std::string& text) {
    // Writing the edit directly keeps the text exactly as given; selectFile is used only when that
    // edit cannot be found.
    if (auto* edit = files_->findChild<QLineEdit*>("fileNameEdit")) edit->setText(Q(text));
    else files_->selectFile(Q(text));
}

std::string TPreviewFileDialog::FileNameText() const {
    // Empty when the edit cannot be found.
    if (auto* edit = files_->findChild<QLineEdit*>("fileNameEdit")) return S(edit->text());
    return {};
}

std::string TPreviewFileDialog::FilePath() const {
    const QStringList files = files_->selectedFiles();
    return files.isEmpty() ? std::string() : S(files.first());
}

std::string TPreviewFileDialog::FolderPath() const { return S(files_->directory().absolutePath()); }

std::vector<std::string> TPreviewFileDialog::SelectedFiles() const {
    std::vector<std::string> out;
    for (const QString& f : files_->selectedFiles()) out.push_back(S(f));
    return out;
}

QSize TPreviewFileDialog::DialogUnits(int x, int y) const {
    // The dialog base units of the font: average letter width and line height.
    const QFontMetrics fm(font());
    // For example, if the 52 letters are 364 pixels wide: 364 / 26 = 14 and (14 + 1) / 2 = 7, so 4
    // horizontal units become 7 pixels and 8 vertical units one line height.
    const int baseX = (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    const int baseY = fm.height();
    return QSize(platform::MulDiv(x, baseX, 4), platform::MulDiv(y, baseY, 8));
}

QPoint TPreviewFileDialog::DialogUnitsPoint(int x, int y) const {
    const QSize s = DialogUnits(x, y);
    return QPoint(s.width(), s.height());
}

void TPreviewFileDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later shows do not send the notification again.
    if (initDone_) return;
    initDone_ = true;
    // After the window has its final size, as the platform's init-done notification.
    QTimer::singleShot(0, this, [this] { Notify(OnInitDone); });
}

void TPreviewFileDialog::done(int result) {
    QDialog::done(result);
    // The flag lets OnDestroy fire on the first done() only, however many calls follow.
    if (destroyed_) return;
    destroyed_ = true;
    Notify(OnDestroy);
}
