#include "platform/qt/SysInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {
// The passwd entry of the effective user, through the reentrant call.
bool OwnPasswd(passwd& pw, std::vector<char>& buffer) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd* result = nullptr;
    return ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result;
}
} // namespace

QString CurrentUserName() {
    passwd pw {};
    std::vector<char> buffer;
    return OwnPasswd(pw, buffer) && pw.pw_name ? QString::fromLocal8Bit(pw.pw_name) : QString();
}

} // namespace platform
