// Context-menu commands and their verbs.
#include "platform/shell/ContextMenu.h"

#include "platform/shell/Ask.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/Launch.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Shortcuts.h"
#include "platform/shell/Trash.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

// Index 0 is Yes and 1 is No; callers take anything but 0 as a refusal.
const QStringList kYesNo = {"&Yes", "&No"};

// The bytes from FileUri are taken as an already encoded URL.
QUrl UrlOfPath(const std::string& path) { return QUrl::fromEncoded(QByteArray::fromStdString(FileUri(path))); }

bool ClipboardHasFiles() {
    bool cut = false;
    std::vector<std::string> paths;
    // Only whether the clipboard holds files matters; the cut flag and paths are thrown away.
    return ReadClipboardFiles(QApplication::clipboard()->mimeData(), cut, paths);
}

QString PermissionsText(mode_t m) {
    QString s;
    const char* letters = "rwxrwxrwx";
    // Bits are tested from 0400 (owner read) down to 01 (others execute), e.g. mode 0754 gives
    // rwxr-xr--.
    for (int i = 0; i < 9; ++i) s += (m & (0400 >> i)) ? QChar(letters[i]) : QChar('-');
    return s;
}

// A small read-only dialog for when no file manager answers the properties request.
void ShowPropertiesDialog(QWidget* window, const ShellFolder& folder, const ShellItem& item) {
    const std::string path = folder.ChildPath(item);
    struct stat st {};
    // An empty path or a failed stat leaves only name, type and location in the dialog.
    const bool known = !path.empty() && ::stat(path.c_str(), &st) == 0;
    auto* dialog = new QDialog(window);
    // Deleted when closed; the dialog is modeless and this returns as soon as it is shown.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(folder.ItemName(item) + " Properties");
    auto* form = new QFormLayout(dialog);
    form->addRow("Name:", new QLabel(folder.ItemName(item)));
    form->addRow("Type:", new QLabel(item.kind == ItemKind::File || item.kind == ItemKind::TrashEntry ? FileTypeText(item) : QString("System Folder")));
    form->addRow("Location:", new QLabel(DecodeName(DirName(path))));
    if (known) {
        if (!S_ISDIR(st.st_mode)) form->addRow("Size:", new QLabel(QLocale::system().formattedDataSize(st.st_size)));
        form->addRow("Modified:", new QLabel(QLocale::system().toString(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec), QLocale::ShortFormat)));
        form->addRow("Permissions:", new QLabel(PermissionsText(st.st_mode)));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    form->addRow(buttons);
    dialog->show();
}

// What a failed call gives as its reason: its own line when it has one (a trash folder passed
// over), else the system's text of its code.
QString ReasonText(HResult hr, const std::string& why) {
    return QString::fromStdString(why.empty() ? HResultText(hr) : why);
}

// Why a file did not go to the Trash, in words for the user where the system's would puzzle.
QString TrashRefusalText(HResult hr, const std::string& why) {
    // Only without a reason of its own do EXDEV and EINVAL get these words.
    if (why.empty() && hr == FromErrno(EXDEV)) return "no trash folder can be used or made on its disk";
    if (why.empty() && hr == FromErrno(EINVAL)) return "it is, holds or lies in a trash folder";
    return ReasonText(hr, why);
}

} // namespace

ContextMenu::ContextMenu(std::shared_ptr<ShellFolder> folder, std::vector<ItemIdList> items)
    : folder_(std::move(folder)), items_(std::move(items)) {
    // Built once, so offsets stay valid for the menu's whole life.
    Build();
}

std::vector<std::string> ContextMenu::Paths() const {
    std::vector<std::string> out;
    for (const ItemIdList& item : items_) {
        // Items with no path are skipped, so Paths can be shorter than items_ and its indices need
        // not match.
        const std::string p = ItemPath(folder_->Pidl().Concat(item));
        if (!p.empty()) out.push_back(p);
    }
    return out;
}

void ContextMenu::Add(const QString& verb, const QString& text, const QString& help, bool enabled) {
    commands_.push_back({verb, text, help, enabled, false, {}});
}

// The kind of the first item decides the whole menu; offsets are positions in commands_, so the
// order of Add is the menu order and offset 0 becomes the bold default. Virtual folders other than
// Trash and Home get Open alone.
void ContextMenu::Build() {
    if (items_.empty() || !folder_) return;
    const ShellItem first = items_[0].LastItem();
    const bool one = items_.size() == 1;
    switch (first.kind) {
    case ItemKind::Virtual:
        Add("open", "&Open", "Opens the folder.");
        if (first.folder == VirtualFolder::Trash) {
            Add("empty", "&Empty Trash", "Deletes every item in the Trash.");
        } else if (first.folder == VirtualFolder::Home) {
            Add("paste", "&Paste", "Puts the files on the clipboard into this folder.", ClipboardHasFiles());
            Add("link", "Create &Link", "Makes a link to the folder.");
            Add("properties", "P&roperties", "Shows the folder's properties.");
        }
        return;
    case ItemKind::Mount:
        Add("open", "&Open", "Opens the volume.");
        Add("paste", "&Paste", "Puts the files on the clipboard onto this volume.", ClipboardHasFiles());
        Add("link", "Create &Link", "Makes a link to the volume.");
        Add("properties", "P&roperties", "Shows the volume's properties.");
        return;
    case ItemKind::TrashEntry:
        Add("undelete", "&Restore", "Puts the items back where they were.");
        Add("copy", "&Copy", "Copies the items to the clipboard.");
        Add("delete", "&Delete Permanently", "Deletes the items for good.");
        Add("properties", "P&roperties", "Shows the item's properties.");
        return;
    case ItemKind::File:
        break;
    }
    Add("open", "&Open", "Opens the items with their default applications.");
    bool sameType = true;
    for (const ItemIdList& i : items_) {
        const ShellItem s = i.LastItem();
        sameType = sameType && !s.IsDirectory() && MimeTypeForName(s.bytes) == MimeTypeForName(first.bytes);
    }
    // Open With entries only when every item is a non-directory of the first item's MIME type.
    if (sameType)
        for (const AppEntry& app : ApplicationsFor(MimeTypeForName(first.bytes)))
            commands_.push_back({"openwith:" + app.id, app.name, "Opens the items with " + app.name + ".", true, true, app.icon});
    Add("cut", "Cu&t", "Moves the items to the clipboard.");
    Add("copy", "&Copy", "Copies the items to the clipboard.");
    // For files, Paste is enabled only for a single directory, which becomes the target.
    Add("paste", "&Paste", "Puts the files on the clipboard into this folder.", one && first.IsDirectory() && ClipboardHasFiles());
    Add("link", "Create &Link", "Makes links to the items beside them.");
    Add("delete", "Move to &Trash", "Moves the items to the Trash.");
    if (one) Add("rename", "Rena&me", "Renames the item.");
    Add("properties", "P&roperties", "Shows the item's properties.");
}

// Identifiers are first + offset and stop past last. For file items Send To goes before the first
// non-Open-With command after offset 0, which gives Open, Open With, Send To, Cut; all Open With
// entries share one submenu made at the first; flags are not used.
HResult ContextMenu::QueryContextMenu(QMenu* menu, int first, int last, unsigned) {
    QMenu* openWith = nullptr;
    const bool sendTo = !items_.empty() && items_[0].LastItem().kind == ItemKind::File;
    bool sendToAdded = false;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        const int id = first + static_cast<int>(i);
        if (id > last) break;
        const Command& c = commands_[i];
        if (sendTo && !sendToAdded && i > 0 && !c.openWith) {
            QMenu* sub = menu->addMenu("Se&nd To");
            sub->addAction(kSendToPlaceholder)->setEnabled(false);
            sendToAdded = true;
        }
        QAction* action;
        if (c.openWith) {
            if (!openWith) openWith = menu->addMenu("Open &With");
            action = openWith->addAction(QIcon::fromTheme(c.icon), c.text);
        } else {
            action = menu->addAction(c.text);
        }
        action->setData(id);
        action->setEnabled(c.enabled);
        if (i == 0) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            menu->setDefaultAction(action);
        }
    }
    return S_OK;
}

HResult ContextMenu::GetCommandString(int offset, int kind, QString& text) const {
    text.clear();
    if (offset < 0 || offset >= static_cast<int>(commands_.size())) return E_FAIL;
    const Command& c = commands_[static_cast<std::size_t>(offset)];
    // Any kind other than GCS_HELPTEXTA gives the verb.
    text = kind == GCS_HELPTEXTA ? c.help : c.verb;
    return S_OK;
}

int ContextMenu::OffsetOfVerb(const QString& verb) const {
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i].verb.compare(verb, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

HResult ContextMenu::InvokeCommand(int offset, QWidget* window) {
    if (offset < 0 || offset >= static_cast<int>(commands_.size())) return E_FAIL;
    return Run(commands_[static_cast<std::size_t>(offset)].verb, window);
}

HResult ContextMenu::Run(const QString& verb, QWidget* window) {
    // Unknown verbs give S_FALSE; the other verbs return S_OK even when they report a failure.
    const std::vector<std::string> paths = Paths();
    if (verb == "open") return Open(window);
    if (verb.startsWith("openwith:")) {
        // mid(9) skips the nine characters of "openwith:", leaving the application id.
        if (!LaunchApplication(verb.mid(9), paths)) ShowError(window, "Cannot start the application.");
        return S_OK;
    }
    if (verb == "cut" || verb == "copy") {
        // The cut flag and the id lists go with the files, so Paste knows to move.
        QApplication::clipboard()->setMimeData(NewClipboardData(verb == "cut", paths, BuildIdListArray(folder_->Pidl(), items_)));
        return S_OK;
    }
    if (verb == "paste") return Paste(window);
    if (verb == "link") {
        auto responder = NewDialogResponder(window);
        // One operation per path, each link made beside its item, all answered through one
        // responder.
        for (const std::string& p : paths) RunFileOperation(FileOp::Link, {p}, DirName(p), *responder);
        return S_OK;
    }
    if (verb == "delete") return Delete(window);
    if (verb == "rename") {
        // Renaming is left to the view; nothing happens when OnRename is unset.
        if (OnRename) OnRename();
        return S_OK;
    }
    if (verb == "properties") return ShowProperties(window);
    if (verb == "undelete") {
        for (const std::string& p : paths) {
            std::string why;
            const HResult hr = RestoreFromTrash(p, &why);
            // Each item is reported on its own and the loop goes on; a name clash gets its own
            // message.
            if (hr == FromErrno(EEXIST))
                ShowError(window, QString("“%1” was not restored: an item of that name is at its old place.").arg(folder_->ItemName(ShellItem::Trash(p, 0))));
            else if (Failed(hr))
                ShowError(window, ReasonText(hr, why));
        }
        return S_OK;
    }
    if (verb == "empty") {
        // The default is No, and anything but Yes, including closing, cancels.
        if (Ask(window, "Empty the Trash? Every item in it will be deleted permanently.", kYesNo, 1) != 0) return S_OK;
        std::string why;
        if (const HResult hr = EmptyTrash(&why); Failed(hr))
            ShowError(window, "The Trash was not emptied completely: " + ReasonText(hr, why) + ".");
        return S_OK;
    }
    return S_FALSE;
}

HResult ContextMenu::Open(QWidget* window) {
    for (const ItemIdList& item : items_) {
        const ShellItem s = item.LastItem();
        // Virtual folders other than Home open a URL: Computer its own, every other one the Trash.
        if (s.kind == ItemKind::Virtual && s.folder != VirtualFolder::Home) {
            OpenUrl(QUrl(s.folder == VirtualFolder::Computer ? "computer:///" : "trash:///"));
            continue;
        }
        const std::string path = ItemPath(folder_->Pidl().Concat(item));
        ShortcutInfo link;
        bool ok;
        // A desktop entry is launched as an application only when it resolves, is executable
        // itself and its target has no attributes and is executable; otherwise an entry with a
        // known target opens that target, and anything else opens its own path.
        if (IsDesktopEntryName(path) && Succeeded(ResolveShortcut(path, link, false)) && ::access(path.c_str(), X_OK) == 0 &&
            link.targetAttributes == 0 && ::access(link.targetPath.c_str(), X_OK) == 0)
            ok = LaunchApplication(DecodeName(path), {});
        else if (IsDesktopEntryName(path) && !link.targetPath.empty())
            ok = OpenUrl(UrlOfPath(link.targetPath));
        else
            ok = OpenUrl(UrlOfPath(path));
        if (!ok) ShowError(window, QString("Cannot open “%1”.").arg(folder_->ItemName(s)));
    }
    return S_OK;
}

HResult ContextMenu::Paste(QWidget* window) {
    const std::vector<std::string> targets = Paths();
    bool cut = false;
    std::vector<std::string> files;
    // Only the first path is the target; nothing happens without a target or files on the
    // clipboard.
    if (targets.empty() || !ReadClipboardFiles(QApplication::clipboard()->mimeData(), cut, files)) return S_OK;
    auto responder = NewDialogResponder(window);
    const HResult hr = RunFileOperation(cut ? FileOp::Move : FileOp::Copy, files, targets[0], *responder);
    if (Failed(hr)) ShowError(window, QString::fromStdString(HResultText(hr)));
    else if (cut && hr == S_OK) QApplication::clipboard()->clear();
    return S_OK;
}

HResult ContextMenu::Delete(QWidget* window) {
    const std::vector<std::string> paths = Paths();
    if (paths.empty()) return S_OK;
    // The first item decides whether this deletes from the Trash or moves to it.
    const bool fromTrash = items_[0].LastItem().kind == ItemKind::TrashEntry;
    const QString name = folder_->ItemName(items_[0].LastItem());
    const QString question = fromTrash ? (paths.size() == 1 ? QString("Delete “%1” permanently?").arg(name)
                                                            : QString("Delete these %1 items permanently?").arg(paths.size()))
                                       : (paths.size() == 1 ? QString("Move “%1” to the Trash?").arg(name)
                                                            : QString("Move these %1 items to the Trash?").arg(paths.size()));
    // Here the default is Yes, unlike Empty Trash.
    if (Ask(window, question, kYesNo, 0) != 0) return S_OK;
    for (const std::string& p : paths) {
        std::string why;
        HResult hr = fromTrash ? DeleteFromTrash(p, &why) : MoveToTrash(p, &why);
        // Only a failed move to the Trash offers permanent deletion, with No as default; No skips
        // the item without an error.
        if (Failed(hr) && !fromTrash) {
            const QString question = QString("Cannot move “%1” to the Trash: %2. Delete it permanently?");
            if (Ask(window, question.arg(DecodeName(BaseName(p)), TrashRefusalText(hr, why)), kYesNo, 1) != 0) continue;
            // Cleared so the reason shown comes from the removal, not from the refused trash move.
            why.clear();
            hr = RemoveRecursively(p, &why);
        }
        if (Failed(hr)) ShowError(window, QString("Cannot delete “%1”: %2.").arg(DecodeName(BaseName(p)), ReasonText(hr, why)));
    }
    return S_OK;
}

HResult ContextMenu::ShowProperties(QWidget* window) {
    QStringList uris;
    for (const std::string& p : Paths()) uris << QString::fromLatin1(FileUri(p));
    const std::shared_ptr<ShellFolder> folder = folder_;
    // The fallback dialog shows the first item only.
    const ShellItem item = items_.empty() ? ShellItem() : items_[0].LastItem();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (uris.isEmpty() || !bus.isConnected()) {
        ShowPropertiesDialog(window, *folder, item);
        return S_OK;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItemProperties");
    // The file URIs and an empty startup id are the call's arguments.
    call << uris << QString();
    // The watcher has no parent; the handler deletes it with deleteLater, and a call lasting over
    // 5 s ends as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QPointer<QWidget> guard(window);
    // The folder and item are captured by value, so the fallback dialog can still use them after
    // the menu is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [guard, window, folder, item](QDBusPendingCallWatcher* w) {
        // On error the dialog is shown only if the window still exists or none was given; a null
        // window makes it parentless.
        if (w->isError() && (guard || !window)) ShowPropertiesDialog(guard, *folder, item);
        w->deleteLater();
    });
    return S_OK;
}

} // namespace platform::shell
