#pragma once
// Types and icons of namespace items: MIME types by extension (never by content, so listing
// never opens a file), theme icons, and the process-wide image list the shell views share.
#include "platform/shell/ItemIdList.h"

#include <QIcon>
#include <QMimeType>
#include <QString>

#include <string>

namespace platform::shell {

// The MIME type of a file name by its extension (cached per extension); safe on any thread.
QMimeType MimeTypeForName(const std::string& name);
// The type text of a file-system item: its MIME type's comment (folders: that of inode/directory).
QString FileTypeText(const ShellItem& item);
// The theme icon name of an absolute list; open asks for the open-folder icon.
QString IconName(const ItemIdList& absolute, bool open);

// Icon names mapped to stable indexes, shared by the small and the large list (one QIcon drawn
// at 16 or 32 pixels). Index 0 is the generic file icon, because the views read 0 as "not
// computed yet" and a failed lookup gives 0.
class SystemImageList {
public:
    static constexpr int kSmall = 0;
    static constexpr int kLarge = 1;
    static constexpr int kOverlayShare = 1;
    static constexpr int kOverlayLink = 2;

    static int IndexOf(const QString& iconName);
    // The icon of an index; the generic icon for an unknown index.
    static QIcon Icon(int index);
    static QString Name(int index);
    static int Count();
    static int PixelSize(int kind) { return kind == kSmall ? 16 : 32; }
    // Overlay images 1 (shared) and 2 (symbolic link); a null icon for others.
    static QIcon Overlay(int overlay);
};

// The image-list index of an absolute list's icon (IconName through the SystemImageList).
int IconIndex(const ItemIdList& absolute, bool open);

} // namespace platform::shell
