#pragma once
// Facts about the running system from their Linux sources (passwd, uname, /proc, X server).
#include <QString>

namespace platform {

// The login name of the effective user (passwd entry); empty when there is none.
QString CurrentUserName();

} // namespace platform
