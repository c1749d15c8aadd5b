#pragma once
// Keystroke synthesis: key presses and releases posted to this program's focused widget, where they
// arrive as typed keys would, after the caller returns to the event loop. Nothing reaches any
// other program.
#include <QString>

class TCBSendKeys {
public:
    virtual ~TCBSendKeys() = default;
    // Only the low byte of a virtual key is used.
    void SimulateKeyDown(int vk);
    void SimulateKeyUp(int vk);
    // A press then a release, both with scanCode.
    void SimulateKeystroke(int vk, int scanCode);
    // Types text key by key on a US-English layout: Caps Lock is switched off around it, capitals
    // and shifted characters are typed with Shift held; characters without a key, or needing Ctrl
    // or Alt, are skipped.
    void SendKeys(const QString& text);

protected:
    // The Caps Lock toggle state.
    virtual bool CapsLockOn() const;
};
