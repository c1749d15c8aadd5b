/*
 * Keeps one process-wide table of version items. SetExeVersionInfo replaces it whole, and
 * ExeVersionInfo reads single items under the same mutex; an unknown item reads as empty.
 */
#include "platform/ExeVersion.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
std::map<std::string, std::string> g_items;
} // namespace

void SetExeVersionInfo(std::map<std::string, std::string> items) {
    std::lock_guard lock(g_mutex);
    g_items = std::move(items);
}

std::string ExeVersionInfo(const std::string& item) {
    std::lock_guard lock(g_mutex);
    const auto it = g_items.find(item);
    return it == g_items.end() ? std::string() : it->second;
}

} // namespace platform
