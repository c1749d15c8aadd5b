// Context menus of the shell controls: building, invoking verbs, Send To, menu hints.
#include "shell/ShellItems.h"

#include "shell/ShellDragDrop.h"

#include "platform/qt/Guarded.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/SpecialFolders.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QObject>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

using namespace platform::shell;

namespace {

// These are the answer codes of MenuChar. SendToKeys closes the menu on MNC_CLOSE, only highlights
// on MNC_SELECT, and triggers the entry on anything else.
constexpr int MNC_CLOSE = 1, MNC_EXECUTE = 2, MNC_SELECT = 3;

// Splits an absolute list into its parent folder and its last item (the desktop folder's own
// parsing path for an empty list).
HResult SplitForUIObject(ItemIdList absolute, ShellFolderPtr& parent, ItemIdList& child) {
    // A nil or empty list means the desktop: it is replaced by the list parsed from the desktop
    // folder's path, and a missing path fails with ENOENT.
    if (absolute.IsNilOrEmpty()) {
        const std::string desktop = DesktopFolderPath();
        if (desktop.empty()) return FromErrno(ENOENT);
        if (const HResult hr = ParsePath(desktop, absolute); Failed(hr)) return hr;
    }
    const int count = absolute.Count();
    child = absolute.Last();
    // A single-item list lies directly under the desktop root, so no folder needs binding.
    if (count == 1) {
        parent = ShellFolder::Desktop();
        return S_OK;
    }
    // A longer list binds the folder one level above the item and returns that binding's result.
    TNsIdListArray array(absolute);
    return PidlBindToFolder(array.Parent(1), parent);
}

} // namespace

HResult BuildContextMenu(QWidget*, const ShellFolderPtr& folder, const std::vector<ItemIdList>& items,
                         std::unique_ptr<ContextMenu>& menu, std::unique_ptr<QMenu>& popup, unsigned flags, int first) {
    // Both outputs are cleared first and are set together only after QueryContextMenu succeeds.
    // CheckShell throws on failure, and the unique_ptrs then free the half-built pair, so the
    // caller holds neither.
    menu.reset();
    popup.reset();
    if (!folder || items.empty()) return E_FAIL;
    auto made = std::make_unique<ContextMenu>(folder, items);
    auto shown = std::make_unique<QMenu>();
    CheckShell(made->QueryContextMenu(shown.get(), first, kLastMenuCommand, flags));
    menu = std::move(made);
    popup = std::move(shown);
    return S_OK;
}

HResult InvokeVerb(QWidget* window, ContextMenu& menu, const QString& verb) {
    // The verb is looked for among the commands of a menu filled as the controls fill theirs.
    QMenu scratch;
    menu.QueryContextMenu(&scratch, kFirstMenuCommand, kLastMenuCommand, CMF_EXPLORE);
    std::vector<QAction*> actions;
    // Walks submenus recursively and keeps only actions whose data is a positive command id.
    std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu()) collect(a->menu());
            else if (a->data().toInt() > 0) actions.push_back(a);
        }
    };
    collect(&scratch);
    for (QAction* a : actions) {
        QString name;
        // Ids are turned into offsets from kFirstMenuCommand, and the first action whose verb
        // matches case-insensitively is invoked.
        if (Succeeded(menu.GetCommandString(a->data().toInt() - kFirstMenuCommand, GCS_VERBA, name)) &&
            name.compare(verb, Qt::CaseInsensitive) == 0)
            return InvokeVerb(window, menu, a->data().toInt() - kFirstMenuCommand);
    }
    // Returns S_FALSE, not a failure code, when no command carries the verb.
    return S_FALSE;
}

HResult InvokeVerb(QWidget* window, ContextMenu& menu, int offset) { return menu.InvokeCommand(offset, window); }

void CarryOutMenuChoice(QWidget* window, const ShellFolderPtr& folder, ContextMenu& menu, int id) {
    if (id < 1) return;
    // The menu was open for as long as the user liked: items gone meanwhile are not acted on.
    std::uint32_t attributes = SFGAO_VALIDATE;
    if (Failed(folder->GetAttributesOf(menu.Items(), attributes))) return;
    // Ids from kFirstMenuCommand up are shell commands. Smaller positive ids are Send To entries
    // numbered from 1 by TNsMenuDriver::Prepare, so id 3 becomes entry index 2.
    if (id >= kFirstMenuCommand) {
        InvokeVerb(window, menu, id - kFirstMenuCommand);
        return;
    }
    const std::unique_ptr<QMimeData> data(NewShellDataObject(folder, menu.Items()));
    SendTo(id - 1, data.get(), window);
}

HResult ItemContextMenu(const ItemIdList& absolute, std::unique_ptr<ContextMenu>& menu) {
    ShellFolderPtr parent;
    ItemIdList child;
    if (const HResult hr = SplitForUIObject(absolute, parent, child); Failed(hr)) return hr;
    menu = std::make_unique<ContextMenu>(parent, std::vector<ItemIdList>{child});
    return S_OK;
}

HResult ItemDropTarget(const ItemIdList& absolute, QWidget* window, std::unique_ptr<::DropTarget>& target) {
    ShellFolderPtr parent;
    ItemIdList child;
    if (const HResult hr = SplitForUIObject(absolute, parent, child); Failed(hr)) return hr;
    target = CreateDropTarget(*parent, child, window);
    return target ? S_OK : E_NOINTERFACE;
}

// ---- Send To --------------------------------------------------------------------------------

std::vector<TSendToEntry> ScanSendTo() {
    const std::string folder = SendToFolderPath();
    std::vector<std::string> names;
    // If the folder cannot be opened, dir is null, the loop never runs and the result is empty.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    while (dir) {
        const dirent* e = ::readdir(dir.get());
        if (!e) break;
        const std::string name = e->d_name;
        struct stat st {};
        // Skips empty and dot-prefixed names (this covers . and ..), names lstat cannot read, and
        // directories. lstat does not follow links, so a link to a directory is kept.
        if (name.empty() || name[0] == '.' || ::lstat(JoinPath(folder, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        names.push_back(name);
    }
    // Sorting by decoded name happens before the cut to kMaxSendTo, so the first entries in that
    // order are the ones kept.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(DecodeName(a), DecodeName(b), Qt::CaseInsensitive) < 0;
    });
    if (names.size() > static_cast<std::size_t>(kMaxSendTo)) names.resize(kMaxSendTo);
    std::vector<TSendToEntry> out;
    for (const std::string& name : names) {
        const auto dot = name.rfind('.');
        // The caption drops only the last extension, so a.b.c shows as a.b, and a name with no dot
        // keeps its whole text. iconIndex stays -1 when the path does not parse.
        TSendToEntry e{name, DecodeName(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)), -1};
        ItemIdList list;
        if (Succeeded(ParsePath(JoinPath(folder, name), list))) e.iconIndex = PidlIconIndex(list, SHGFI_SMALLICON);
        out.push_back(e);
    }
    return out;
}

void SendTo(int index, const QMimeData* data, QWidget* window) {
    // The folder is rescanned here, and index is taken in the order of this fresh scan.
    const auto entries = ScanSendTo();
    // Every failure below throws, through RaiseShellError or CheckShell, instead of returning.
    if (index < 0 || index >= static_cast<int>(entries.size())) RaiseShellError(E_FAIL);
    ItemIdList folderList;
    CheckShell(SpecialFolderLocation(CSIDL_SENDTO, folderList));
    ShellFolderPtr folder;
    CheckShell(PidlBindToFolder(folderList, folder));
    ShellItem item;
    if (!StatItem(folder->Path(), entries[static_cast<std::size_t>(index)].fileName, item)) RaiseShellError(FromErrno(ENOENT));
    auto target = CreateDropTarget(*folder, ItemIdList::Of(item), window);
    if (!target) RaiseShellError(E_NOINTERFACE);
    // A left-button drag at the origin is played to the entry. effect is reset to copy before each
    // call because each call may overwrite it.
    std::uint32_t effect = DROPEFFECT_COPY;
    CheckShell(target->DragEnter(data, MK_LBUTTON, QPoint(0, 0), effect));
    effect = DROPEFFECT_COPY;
    CheckShell(target->DragOver(MK_LBUTTON, QPoint(0, 0), effect));
    effect = DROPEFFECT_COPY;
    CheckShell(target->Drop(data, MK_LBUTTON, QPoint(0, 0), effect));
}

// ---- menu driver ----------------------------------------------------------------------------

namespace {

// Picks Send To entries by typed letters.
class SendToKeys : public QObject {
public:
    SendToKeys(QMenu* menu, const std::vector<TSendToEntry>* entries) : QObject(menu), menu_(menu), entries_(entries) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only a single printable non-space character is handled; other keys go on to the menu.
        if (text.size() != 1 || !text[0].isPrint() || text[0] == ' ') return false;
        const auto actions = menu_->actions();
        // indexOf gives -1 when no action is active, and MenuChar then starts its search at entry
        // 0.
        const int highlighted = static_cast<int>(actions.indexOf(menu_->activeAction()));
        // index is used on actions directly, so the menu's actions must line up one to one with
        // entries_, as Prepare builds them.
        const auto [index, code] = TNsMenuDriver::MenuChar(*entries_, text[0], highlighted);
        if (code == MNC_CLOSE) menu_->close();
        else if (code == MNC_SELECT) menu_->setActiveAction(actions[index]);
        else actions[index]->trigger(), menu_->close();
        return true;
    }

private:
    QMenu* menu_;
    const std::vector<TSendToEntry>* entries_;
};

} // namespace

std::pair<int, int> TNsMenuDriver::MenuChar(const std::vector<TSendToEntry>& entries, QChar typed, int highlighted) {
    const QChar c = typed.toUpper();
    const int n = static_cast<int>(entries.size());
    int found = -1, matches = 0;
    // Visits each entry once, in a circle that starts just after highlighted, and compares first
    // letters in upper case. With captions Alpha, Bravo and Apple, highlighted 0 and typed a:
    // index 1 misses, index 2 matches first, and index 0 matches too, so the result is {2,
    // MNC_SELECT}. A single match gives MNC_EXECUTE; no match, or no entries at all, gives {0,
    // MNC_CLOSE}.
    for (int k = 1; k <= n; ++k) {
        const int i = (highlighted + k + n) % n;
        if (!entries[static_cast<std::size_t>(i)].caption.isEmpty() && entries[static_cast<std::size_t>(i)].caption[0].toUpper() == c) {
            if (found < 0) found = i;
            ++matches;
        }
    }
    if (found < 0) return {0, MNC_CLOSE};
    return {found, matches > 1 ? MNC_SELECT : MNC_EXECUTE};
}

TNsMenuDriver::TNsMenuDriver(QMenu* popup, ContextMenu* menu, std::function<void(const QString&)> onHint) : menu_(menu) {
    // Recurses through every submenu: each one gets Prepare when it is about to show, and each
    // level reports hovered actions as hints.
    std::function<void(QMenu*)> attach = [&](QMenu* m) {
        for (QAction* a : m->actions())
            if (QMenu* sub = a->menu()) {
                platform::OnAboutToShow(sub, sub, [this, sub] { Prepare(sub); });
                attach(sub);
            }
        // onHint is captured by value because the constructor's parameter no longer exists by the
        // time the menu is hovered.
        QObject::connect(m, &QMenu::hovered, m, [this, onHint](QAction* action) {
            if (!onHint) return;
            const int id = action->data().toInt();
            QString help;
            // Submenus, Send To entries, ids below kFirstMenuCommand and failed lookups all send
            // an empty hint, which clears any earlier one.
            if (action->menu() || id < kFirstMenuCommand || Failed(menu_->GetCommandString(id - kFirstMenuCommand, GCS_HELPTEXTA, help)))
                help.clear();
            platform::Guarded([&] { onHint(help); });
        });
    };
    attach(popup);
}

void TNsMenuDriver::Prepare(QMenu* submenu) {
    const auto actions = submenu->actions();
    // Once the placeholder is replaced, the entries are enabled, so later shows return here and
    // keep the first scan.
    if (actions.size() != 1 || actions[0]->isEnabled()) return;
    // The Send To placeholder: the entries replace it (it stays when there are none).
    sendTo_ = ScanSendTo();
    if (sendTo_.empty()) return;
    submenu->clear();
    for (std::size_t i = 0; i < sendTo_.size(); ++i) {
        QAction* a = submenu->addAction(platform::shell::SystemImageList::Icon(sendTo_[i].iconIndex), sendTo_[i].caption);
        // Data is the index plus 1, which keeps 0 free and matches the id - 1 in
        // CarryOutMenuChoice.
        a->setData(static_cast<int>(i) + 1);
    }
    // The filter holds a pointer to sendTo_, so this driver must stay alive while the submenu
    // takes keys.
    submenu->installEventFilter(new SendToKeys(submenu, &sendTo_));
}
