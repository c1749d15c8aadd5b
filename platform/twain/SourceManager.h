#pragma once
// A TWAIN source manager over SANE: the program speaks TWAIN triplets to DSM_Entry as the
// standard has them; the manager keeps TWAIN's states and answers with SANE's devices as the
// sources. "The source's own dialog" is a dialog built from the device's options; the source
// list is SANE's devices; the default source is kept in the settings store. SANE is started at
// the first MSG_OPENDSM and ended by EndSourceManager, once a process: its backends are made for
// one start and one end a load.
#include "platform/twain/TwainTypes.h"

#include <QEvent>

namespace twain {

// The manager's entry, or null when libsane cannot be loaded.
DSMENTRYPROC LoadSourceManager();
// Ends SANE, when it was started, closing any source left open: after the program's last
// window and before main returns, while the backends' own statics still stand. From then on the
// manager opens no more.
void EndSourceManager();
// The event type of the messages a source posts to the application (MSG_XFERREADY,
// MSG_CLOSEDSREQ); DAT_EVENT/MSG_PROCESSEVENT recognises them.
QEvent::Type SourceEventType();

} // namespace twain
