// Drop targets of folders, the Trash and application entries.
#include "platform/shell/DropTarget.h"

#include "platform/shell/Ask.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/Launch.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Shortcuts.h"
#include "platform/shell/Trash.h"

#include <QMimeData>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

// The first allowed of copy, move, link.
std::uint32_t FirstAllowed(std::uint32_t allowed) {
    // The list order sets the preference: with allowed = MOVE|LINK (6), the result is MOVE.
    for (std::uint32_t e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK})
        if (allowed & e) return e;
    return DROPEFFECT_NONE;
}

class FolderTarget : public DropTarget {
public:
    FolderTarget(std::string folder, QWidget* window) : DropTarget(window), folder_(std::move(folder)) {}

protected:
    // The Windows shell's rule: Ctrl+Shift or Alt link, Ctrl copy, Shift move, none move on the
    // same volume and copy across volumes.
    std::uint32_t Choose(std::uint32_t keys, std::uint32_t allowed) const override {
        // A folder dropped onto itself or into a folder below it: no drop.
        if (DropsIntoItself()) return DROPEFFECT_NONE;
        std::uint32_t want;
        // Alt, or Ctrl and Shift together, means link; this is tested first so that Ctrl+Shift
        // does not fall into the Ctrl copy branch.
        if ((keys & MK_ALT) || ((keys & MK_CONTROL) && (keys & MK_SHIFT))) want = DROPEFFECT_LINK;
        else if (keys & MK_CONTROL) want = DROPEFFECT_COPY;
        else if (keys & MK_SHIFT) want = DROPEFFECT_MOVE;
        else want = SameVolume() ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        // A wanted effect the source forbids falls back to the first allowed one, so an unmodified
        // same-volume move from a copy-only source becomes a copy.
        return (allowed & want) ? want : FirstAllowed(allowed);
    }

    HResult Perform(std::uint32_t keys, std::uint32_t& effect) override {
        // A right-button drop replaces the chosen effect with the menu's choice; Cancel gives
        // DROPEFFECT_NONE, which the default case turns into S_OK with nothing done.
        if (keys & MK_RBUTTON) effect = AskRightDrop(effect);
        FileOp op;
        switch (effect) {
        case DROPEFFECT_COPY: op = FileOp::Copy; break;
        case DROPEFFECT_MOVE: op = FileOp::Move; break;
        case DROPEFFECT_LINK: op = FileOp::Link; break;
        default: return S_OK;
        }
        auto responder = NewDialogResponder(window_);
        const HResult hr = RunFileOperation(op, paths_, folder_, *responder);
        if (Failed(hr)) ShowError(window_, QString::fromStdString(HResultText(hr)));
        return hr;
    }

private:
    // By the names first, then by where the folders really are (a link to the folder, or a path
    // through one, is the same folder); worked out once per drag, not at every move.
    bool DropsIntoItself() const {
        // The cache is keyed on the whole path list, so the DragOver calls of one drag reuse it,
        // and a drag with other paths recomputes it.
        if (paths_ == checked_) return intoItself_;
        const auto inside = [](const std::string& folder, const std::string& p) {
            // p holds folder when the two are equal or p + "/" is a prefix of folder, so /a/bc is
            // not inside /a/b.
            return folder == p || folder.compare(0, p.size() + 1, p + "/") == 0;
        };
        const std::string real = RealPath(folder_);
        intoItself_ = std::any_of(paths_.begin(), paths_.end(), [&](const std::string& p) {
            if (inside(folder_, p)) return true;
            struct stat st {};
            // Because lstat is used, only a source that is itself a directory is resolved through
            // RealPath; a symbolic link gets the lexical check only.
            return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && inside(real, RealPath(p));
        });
        checked_ = paths_;
        return intoItself_;
    }

    bool SameVolume() const {
        struct stat a {}, b {};
        // Only the first source is compared, through lstat, against the folder's device; an empty
        // list counts as another volume.
        return !paths_.empty() && ::lstat(paths_[0].c_str(), &a) == 0 && ::stat(folder_.c_str(), &b) == 0 &&
               a.st_dev == b.st_dev;
    }

    // The right-button drop's menu of the allowed effects; the left drop's choice is the default.
    std::uint32_t AskRightDrop(std::uint32_t leftChoice) const {
        QStringList items;
        std::vector<std::uint32_t> effects;
        const std::pair<std::uint32_t, const char*> choices[] = {
            {DROPEFFECT_COPY, "&Copy Here"}, {DROPEFFECT_MOVE, "&Move Here"}, {DROPEFFECT_LINK, "&Link Here"}};
        // def stays -1 when the left-drop choice is not among the allowed effects.
        int def = -1;
        for (const auto& [e, text] : choices) {
            if (!(allowed_ & e)) continue;
            if (e == leftChoice) def = static_cast<int>(items.size());
            items << text;
            effects.push_back(e);
        }
        // The separator and Cancel get indexes past effects, so choosing either one yields
        // DROPEFFECT_NONE.
        items << QString() << "Cancel";
        const int chosen = AskPopup(window_, items, def);
        return chosen >= 0 && chosen < static_cast<int>(effects.size()) ? effects[static_cast<std::size_t>(chosen)]
                                                                        : DROPEFFECT_NONE;
    }

    std::string folder_;
    // Mutable because the const Choose fills this cache through DropsIntoItself.
    mutable std::vector<std::string> checked_; // the paths intoItself_ was worked out for
    mutable bool intoItself_ = false;
};

class TrashTarget : public DropTarget {
public:
    explicit TrashTarget(QWidget* window) : DropTarget(window) {}

protected:
    // Only a move is possible; a source that does not allow moving yields 0, so there is no drop.
    std::uint32_t Choose(std::uint32_t, std::uint32_t allowed) const override { return allowed & DROPEFFECT_MOVE; }
    HResult Perform(std::uint32_t, std::uint32_t& effect) override {
        // Each path is trashed on its own; a failure is shown, the rest still go, and the result
        // is always S_OK.
        if (effect != DROPEFFECT_MOVE) return S_OK;
        for (const std::string& p : paths_) {
            std::string why;
            if (const HResult hr = MoveToTrash(p, &why); Failed(hr))
                ShowError(window_, QString("Cannot move “%1” to the Trash: %2.")
                                       .arg(DecodeName(p), QString::fromStdString(why.empty() ? HResultText(hr) : why)));
        }
        return S_OK;
    }
};

class AppTarget : public DropTarget {
public:
    AppTarget(std::string entry, QWidget* window) : DropTarget(window), entry_(std::move(entry)) {}

protected:
    // Only a copy is offered; the application is started with the dropped paths.
    std::uint32_t Choose(std::uint32_t, std::uint32_t allowed) const override { return allowed & DROPEFFECT_COPY; }
    HResult Perform(std::uint32_t, std::uint32_t& effect) override {
        if (effect == DROPEFFECT_COPY && !LaunchApplication(DecodeName(entry_), paths_))
            ShowError(window_, QString("Cannot start “%1”.").arg(DecodeName(entry_)));
        return S_OK;
    }

private:
    std::string entry_;
};

bool IsApplicationEntry(const std::string& path) {
    ShortcutInfo info;
    // The entry must be a desktop entry name, be executable itself, and resolve to a nonempty,
    // executable target whose targetAttributes is 0.
    return IsDesktopEntryName(path) && ::access(path.c_str(), X_OK) == 0 && Succeeded(ResolveShortcut(path, info, false)) &&
           info.targetAttributes == 0 && !info.targetPath.empty() && ::access(info.targetPath.c_str(), X_OK) == 0;
}

} // namespace

std::vector<std::string> DroppedPaths(const QMimeData* data) {
    // Only the uri-list is read, so a drag carrying just the item ID array gives no paths.
    if (!data || !data->hasFormat(kUriListMime)) return {};
    return ParseUriList(data->data(kUriListMime));
}

HResult DropTarget::DragEnter(const QMimeData* data, std::uint32_t keyState, QPoint, std::uint32_t& effect) {
    // The paths are read only here; DragOver keeps using them until DragLeave or Drop clears them.
    paths_ = DroppedPaths(data);
    // Kept so that AskRightDrop can offer only the effects the source allows.
    allowed_ = effect;
    // Without a local file the target refuses the drop, whatever keys are down.
    effect = paths_.empty() ? DROPEFFECT_NONE : Choose(keyState, effect);
    return S_OK;
}

HResult DropTarget::DragOver(std::uint32_t keyState, QPoint, std::uint32_t& effect) {
    allowed_ = effect;
    effect = paths_.empty() ? DROPEFFECT_NONE : Choose(keyState, effect);
    return S_OK;
}

HResult DropTarget::DragLeave() {
    paths_.clear();
    return S_OK;
}

HResult DropTarget::Drop(const QMimeData* data, std::uint32_t keyState, QPoint point, std::uint32_t& effect) {
    // Drop re-reads the data and reruns the choice, so it does not depend on an earlier DragEnter;
    // on entry, effect is still the allowed set.
    DragEnter(data, keyState, point, effect);
    if (effect == DROPEFFECT_NONE) return S_OK;
    const HResult hr = Perform(keyState, effect);
    // Cleared so that a DragOver arriving without a new DragEnter refuses the drop.
    paths_.clear();
    return hr;
}

std::unique_ptr<DropTarget> CreateDropTarget(const ShellFolder& folder, const ItemIdList& item, QWidget* window) {
    if (item.IsNil()) return nullptr;
    const ItemIdList absolute = folder.Pidl().Concat(item);
    // An empty absolute list has no last item, so the Trash checks are skipped for it.
    if (!absolute.IsEmpty()) {
        const ShellItem last = absolute.LastItem();
        // Entries that are already in the Trash take no drops.
        if (last.kind == ItemKind::TrashEntry) return nullptr;
        if (last.kind == ItemKind::Virtual && last.folder == VirtualFolder::Trash) return std::make_unique<TrashTarget>(window);
    }
    const std::string path = ItemPath(absolute);
    // An item with no file system path takes no drops.
    if (path.empty()) return nullptr;
    struct stat st {};
    // stat follows links, so a link to a folder becomes a FolderTarget under the link's own path.
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode)) return std::make_unique<FolderTarget>(path, window);
    if (IsApplicationEntry(path)) return std::make_unique<AppTarget>(path, window);
    return nullptr;
}

} // namespace platform::shell
