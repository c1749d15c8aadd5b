#pragma once
// One table of Windows virtual keys for everything that speaks them: the global hot key (X keysyms),
// short-cut texts, Qt key events and keystroke synthesis. A short-cut is the class library's Word:
// the virtual key in the low byte plus Shift 0x2000, Ctrl 0x4000 and Alt 0x8000.
#include <QString>

#include <cstdint>

namespace platform {

enum : int {
    VK_LBUTTON = 1, VK_RBUTTON = 2, VK_CANCEL = 3, VK_MBUTTON = 4,
    VK_BACK = 8, VK_TAB = 9, VK_CLEAR = 12, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
    VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
    VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_SELECT = 41, VK_PRINT = 42,
    VK_EXECUTE = 43, VK_SNAPSHOT = 44, VK_INSERT = 45, VK_DELETE = 46, VK_HELP = 47,
    VK_LWIN = 91, VK_RWIN = 92, VK_APPS = 93,
    VK_NUMPAD0 = 96, VK_NUMPAD9 = 105, VK_MULTIPLY = 106, VK_ADD = 107, VK_SEPARATOR = 108, VK_SUBTRACT = 109,
    VK_DECIMAL = 110, VK_DIVIDE = 111,
    VK_F1 = 112, VK_F9 = 120, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123, VK_F24 = 135,
    VK_NUMLOCK = 144, VK_SCROLL = 145,
    // The punctuation keys of a US-English keyboard: ; = , - . / ` [ \ ] '
    VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

// The class library's TShiftState members as bits.
enum TShiftStateBit : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;

constexpr std::uint16_t scShift = 0x2000;
constexpr std::uint16_t scCtrl = 0x4000;
constexpr std::uint16_t scAlt = 0x8000;

// ShortCut(key, shift): key in the low byte, the shift bits above.
std::uint16_t ShortCut(int key, TShiftState shift);
// ShortCutToKey: the key and the shift state of a short-cut.
void ShortCutToKey(std::uint16_t shortCut, int& key, TShiftState& shift);
// "Ctrl+F10", "Shift+Alt+A", "" for 0; the class library's texts (Shift+, Ctrl+, Alt+; BkSp, Esc, PgUp…).
QString ShortCutToText(std::uint16_t shortCut);
// The text of a key alone ("F9", "A", "Enter"); empty for keys without a name.
QString KeyToText(int vk);

// The X keysym of a virtual key (letters as lower-case keysyms); 0 when the key has none.
std::uint32_t VirtualKeyToKeysym(int vk);
// The virtual key of an X keysym (upper- and lower-case letters alike); 0 when none.
int KeysymToVirtualKey(std::uint32_t keysym);
// The Qt key of a virtual key; 0 when none.
int VirtualKeyToQtKey(int vk);
// The virtual key of a Qt key (Qt::Key); 0 when none.
int QtKeyToVirtualKey(int qtKey);
// The shift state of Qt keyboard modifiers.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// VkKeyScanA on a US-English layout (synthesised keys never pass through the X layout): the virtual
// key in the low byte and the shift state in the high byte (1 Shift, 2 Ctrl); -1 when the character
// has no key.
std::int16_t VkKeyScanUS(QChar character);
// The character a key types on that layout, with or without Shift; null when it types none.
QChar KeyCharUS(int vk, bool shift);
// Synthesised input: a key press or release posted to this application's focus widget (nothing
// without one), as if typed. Presses and releases of Shift, Ctrl and Alt posted here are held as
// the modifiers of the keys posted after them; the text follows the US layout and held Shift.
void PostKeyToFocus(bool down, int vk, int scanCode);

} // namespace platform
