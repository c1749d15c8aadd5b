#pragma once
// TKitGlobalHotKey: one system-wide hot key that raises OnKeyDown when pressed, even while
// another program has the focus.
#include "kit/base/KitComponent.h"

#include "platform/qt/Keys.h"

#include <cstdint>
#include <functional>

class TKitGlobalHotKey : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(int HotKey READ HotKey WRITE SetHotKeyValue)
public:
    explicit TKitGlobalHotKey(QObject* owner = nullptr);
    ~TKitGlobalHotKey() override;

    // Registered with the system while true (default true). Set it false before HotKey to keep
    // a component from registering at once.
    bool Active() const { return active_; }
    void SetActive(bool on);
    // Short-cut value: virtual key in the low byte, Shift 0x2000, Ctrl 0x4000, Alt 0x8000; 0 = none.
    // A new key replaces the old one's registration.
    std::uint16_t HotKey() const { return hotKey_; }
    void SetHotKey(std::uint16_t key);
    // True while the key is held by this component; false when the system refused it.
    bool Registered() const { return registered_; }

    std::function<void(QObject* Sender, int Key, platform::TShiftState Shift)> OnKeyDown;

private:
    void SetHotKeyValue(int key) { SetHotKey(static_cast<std::uint16_t>(key)); }
    void Register(std::uint16_t key);
    void Unregister();
    void Pressed();
    bool active_ = true;
    std::uint16_t hotKey_ = 0;
    bool registered_ = false;
    int id_;
};

// The MOD_* modifiers of a short-cut's shift state: Shift 4, Alt 1, Ctrl 2.
unsigned KitHotKeyModifiers(platform::TShiftState shift);
