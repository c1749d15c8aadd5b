#include "browser/kit/SendKeys.h"

#include "platform/qt/Keys.h"
#include "platform/qt/SysInfo.h"

namespace {
constexpr int kCapsLockIndicator = 1;
constexpr int kShiftBit = 0x100;
constexpr int kCtrlAltBits = 0x600;

// VkKeyScanA's "no key": 255 in the key byte or in the shift byte.
bool HasKey(int scan) { return (scan & 0xFF) != 0xFF && (scan >> 8 & 0xFF) != 0xFF; }
} // namespace

void TCBSendKeys::SimulateKeyDown(int vk) { platform::PostKeyToFocus(true, vk & 0xFF, 0); }

void TCBSendKeys::SimulateKeyUp(int vk) { platform::PostKeyToFocus(false, vk & 0xFF, 0); }

void TCBSendKeys::SimulateKeystroke(int vk, int scanCode) {
    platform::PostKeyToFocus(true, vk & 0xFF, scanCode);
    platform::PostKeyToFocus(false, vk & 0xFF, scanCode);
}

bool TCBSendKeys::CapsLockOn() const { return platform::LockKeyState(kCapsLockIndicator); }

void TCBSendKeys::SendKeys(const QString& text) {
    const bool capsLock = CapsLockOn();
    if (capsLock) SimulateKeystroke(platform::VK_CAPITAL, 0);
    for (const QChar c : text) {
        const int scan = platform::VkKeyScanUS(c);
        // A control character needs Ctrl held: typing its bare key would put a letter in its place.
        if (!HasKey(scan) || (scan & kCtrlAltBits)) continue;
        const bool shift = scan & kShiftBit;
        if (shift) SimulateKeyDown(platform::VK_SHIFT);
        SimulateKeystroke(scan & 0xFF, 0);
        if (shift) SimulateKeyUp(platform::VK_SHIFT);
    }
    if (capsLock) SimulateKeystroke(platform::VK_CAPITAL, 0);
}
