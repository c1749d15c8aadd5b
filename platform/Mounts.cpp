/*
 * Lists mount points from this process's mount table, undoing the table's octal escapes, and finds
 * the first one at or below a path by comparing string prefixes.
 */
#include "platform/Mounts.h"

#include <fstream>
#include <sstream>

namespace platform {

namespace {
// The table writes a space, a tab, a newline and a backslash in a path as octal escapes ("\040").
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Three octal digits make one byte: "\040" gives (0<<6)|(4<<3)|0 = 32, a space. A
            // backslash not followed by three octal digits is copied as it is.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}
} // namespace

std::vector<std::string> MountPoints() {
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mountinfo");
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT ...
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // Lines with fewer than five fields are skipped; only the fifth field is kept.
        if (fields >> id >> parent >> device >> root >> point) points.push_back(Unescaped(point));
    }
    return points;
}

std::string MountAtOrBelow(const std::string& path) {
    std::string prefix = path;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // The added "/" lets "/mnt" match "/mnt/a" but not "/mnt2". The root stays "/", so every mount
    // point counts as lying below it.
    const std::string folder = prefix == "/" ? prefix : prefix + "/";
    for (const std::string& point : MountPoints())
        if (point == prefix || (point.size() > folder.size() && point.compare(0, folder.size(), folder) == 0)) return point;
    return std::string();
}

} // namespace platform
