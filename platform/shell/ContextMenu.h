#pragma once
// The context menu of items of one folder, with the verbs a Linux user has: open (the default
// application), open with, send to, cut, copy, paste, link, move to the trash, rename and
// properties; restore and delete for trash entries; empty for the Trash. Commands are numbered
// from an offset, as the shell views expect; their actions carry the identifiers in data().
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace platform::shell {

class ShellFolder;

constexpr unsigned CMF_EXPLORE = 4;
constexpr int GCS_VERBA = 0;
constexpr int GCS_HELPTEXTA = 1;
// The one disabled entry of the Send To submenu until the views fill it.
constexpr const char* kSendToPlaceholder = "(empty)";

class ContextMenu {
public:
    ContextMenu(std::shared_ptr<ShellFolder> folder, std::vector<ItemIdList> items);

    // Adds the commands to menu with identifiers first + offset (up to last).
    HResult QueryContextMenu(QMenu* menu, int first, int last, unsigned flags);
    // The verb (GCS_VERBA) or help text (GCS_HELPTEXTA) of a command offset.
    HResult GetCommandString(int offset, int kind, QString& text) const;
    HResult InvokeCommand(int offset, QWidget* window);
    // The offset of a verb (without regard to case); -1 when the menu has none.
    int OffsetOfVerb(const QString& verb) const;

    // Asks the view that built the menu to edit the item's label ("rename").
    std::function<void()> OnRename;

    const std::vector<ItemIdList>& Items() const { return items_; }
    std::vector<std::string> Paths() const;

private:
    struct Command {
        QString verb, text, help;
        bool enabled = true;
        bool openWith = false;
        QString icon;
    };
    void Build();
    void Add(const QString& verb, const QString& text, const QString& help, bool enabled = true);
    HResult Run(const QString& verb, QWidget* window);
    HResult Open(QWidget* window);
    HResult Paste(QWidget* window);
    HResult Delete(QWidget* window);
    HResult ShowProperties(QWidget* window);

    std::shared_ptr<ShellFolder> folder_;
    std::vector<ItemIdList> items_;
    std::vector<Command> commands_;
};

} // namespace platform::shell
