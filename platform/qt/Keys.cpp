/*
 * Converts Windows virtual keys to and from X keysyms, Qt keys, short-cut words and short-cut
 * texts, and synthesises key events for the focus widget. Letters, digits, F keys and numeric-pad
 * keys are computed from contiguous ranges; every other key comes from kKeys, searched linearly,
 * and reverse lookups take the first matching entry in table order. The US-English table kCharKeys
 * serves both VkKeyScanUS and KeyCharUS. PostKeyToFocus keeps Shift, Ctrl and Alt in one file-wide
 * variable, so a modifier's press must be posted before the keys it modifies and its release after
 * them.
 */
#include "platform/qt/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <array>

namespace platform {

namespace {
// One row per key: its virtual key, its X keysym, its Qt key and its short-cut name; the same row
// answers lookups from any of the three codes.
struct KeyEntry {
    int vk;
    std::uint32_t keysym;
    int qtKey;
    const char* text; // the class library's short-cut name, or null
};

// Keys whose codes are not computed from a range below.
constexpr KeyEntry kKeys[] = {
    {VK_BACK, 0xFF08, Qt::Key_Backspace, "BkSp"}, {VK_TAB, 0xFF09, Qt::Key_Tab, "Tab"},
    {VK_CLEAR, 0xFF0B, Qt::Key_Clear, nullptr}, {VK_RETURN, 0xFF0D, Qt::Key_Return, "Enter"},
    {VK_SHIFT, 0xFFE1, Qt::Key_Shift, nullptr}, {VK_CONTROL, 0xFFE3, Qt::Key_Control, nullptr},
    {VK_MENU, 0xFFE9, Qt::Key_Alt, nullptr}, {VK_PAUSE, 0xFF13, Qt::Key_Pause, nullptr},
    {VK_CAPITAL, 0xFFE5, Qt::Key_CapsLock, nullptr}, {VK_ESCAPE, 0xFF1B, Qt::Key_Escape, "Esc"},
    {VK_SPACE, 0x0020, Qt::Key_Space, "Space"}, {VK_PRIOR, 0xFF55, Qt::Key_PageUp, "PgUp"},
    {VK_NEXT, 0xFF56, Qt::Key_PageDown, "PgDn"}, {VK_END, 0xFF57, Qt::Key_End, "End"},
    {VK_HOME, 0xFF50, Qt::Key_Home, "Home"}, {VK_LEFT, 0xFF51, Qt::Key_Left, "Left"},
    {VK_UP, 0xFF52, Qt::Key_Up, "Up"}, {VK_RIGHT, 0xFF53, Qt::Key_Right, "Right"},
    {VK_DOWN, 0xFF54, Qt::Key_Down, "Down"}, {VK_SELECT, 0xFF60, Qt::Key_Select, nullptr},
    {VK_PRINT, 0xFF61, Qt::Key_Print, nullptr}, {VK_EXECUTE, 0xFF62, Qt::Key_Execute, nullptr},
    {VK_SNAPSHOT, 0xFF61, Qt::Key_Print, nullptr}, {VK_INSERT, 0xFF63, Qt::Key_Insert, "Ins"},
    {VK_DELETE, 0xFFFF, Qt::Key_Delete, "Del"}, {VK_HELP, 0xFF6A, Qt::Key_Help, nullptr},
    {VK_LWIN, 0xFFEB, Qt::Key_Meta, nullptr}, {VK_RWIN, 0xFFEC, Qt::Key_Meta, nullptr},
    {VK_APPS, 0xFF67, Qt::Key_Menu, nullptr},
    {VK_MULTIPLY, 0xFFAA, Qt::Key_Asterisk, nullptr}, {VK_ADD, 0xFFAB, Qt::Key_Plus, nullptr},
    {VK_SEPARATOR, 0xFFAC, Qt::Key_Comma, nullptr}, {VK_SUBTRACT, 0xFFAD, Qt::Key_Minus, nullptr},
    {VK_DECIMAL, 0xFFAE, Qt::Key_Period, nullptr}, {VK_DIVIDE, 0xFFAF, Qt::Key_Slash, nullptr},
    {VK_NUMLOCK, 0xFF7F, Qt::Key_NumLock, nullptr}, {VK_SCROLL, 0xFF14, Qt::Key_ScrollLock, nullptr},
    {VK_OEM_1, ';', Qt::Key_Semicolon, nullptr}, {VK_OEM_PLUS, '=', Qt::Key_Equal, nullptr},
    {VK_OEM_COMMA, ',', Qt::Key_Comma, nullptr}, {VK_OEM_MINUS, '-', Qt::Key_Minus, nullptr},
    {VK_OEM_PERIOD, '.', Qt::Key_Period, nullptr}, {VK_OEM_2, '/', Qt::Key_Slash, nullptr},
    {VK_OEM_3, '`', Qt::Key_QuoteLeft, nullptr}, {VK_OEM_4, '[', Qt::Key_BracketLeft, nullptr},
    {VK_OEM_5, '\\', Qt::Key_Backslash, nullptr}, {VK_OEM_6, ']', Qt::Key_BracketRight, nullptr},
    {VK_OEM_7, '\'', Qt::Key_Apostrophe, nullptr},
};

// Linear search by virtual key; nullptr for a key not in the table, which callers turn into 0 or
// an empty text.
const KeyEntry* Find(int vk) {
    for (const auto& k : kKeys) {
        if (k.vk == vk) return &k;
    }
    return nullptr;
}

bool IsLetter(int vk) { return vk >= 'A' && vk <= 'Z'; }
bool IsDigit(int vk) { return vk >= '0' && vk <= '9'; }
bool IsFKey(int vk) { return vk >= VK_F1 && vk <= VK_F24; }
bool IsNumpad(int vk) { return vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9; }
} // namespace

// Only the low byte of key is kept, so a key above 255 loses its high bits. Example:
// ShortCut(VK_F10, ssCtrl) gives 0x4000 | 121 = 0x4079.
std::uint16_t ShortCut(int key, TShiftState shift) {
    std::uint16_t sc = static_cast<std::uint16_t>(key & 0xFF);
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

// Inverse of ShortCut: 0x4079 gives key 121 and shift ssCtrl. Any other shift bits are cleared.
void ShortCutToKey(std::uint16_t shortCut, int& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = 0;
    if (shortCut & scShift) shift |= ssShift;
    if (shortCut & scCtrl) shift |= ssCtrl;
    if (shortCut & scAlt) shift |= ssAlt;
}

// Letters and digits are their own characters, F keys are numbered from the VK_F1 offset (VK_F1 +
// 2 gives "F3"), and table keys use their text when it is not null.
QString KeyToText(int vk) {
    if (IsLetter(vk) || IsDigit(vk)) return QString(QChar(vk));
    if (IsFKey(vk)) return QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    const KeyEntry* k = Find(vk);
    return k && k->text ? QString::fromLatin1(k->text) : QString();
}

// An unnamed key yields an empty text even when modifier bits are set. Prefixes always come in
// Shift, Ctrl, Alt order, so 0xA000 | 'A' gives "Shift+Alt+A".
QString ShortCutToText(std::uint16_t shortCut) {
    const QString name = KeyToText(shortCut & 0xFF);
    if (name.isEmpty()) return QString();
    QString text;
    if (shortCut & scShift) text += QLatin1String("Shift+");
    if (shortCut & scCtrl) text += QLatin1String("Ctrl+");
    if (shortCut & scAlt) text += QLatin1String("Alt+");
    return text + name;
}

// F keys run up from 0xFFBE and numeric-pad digits up from 0xFFB0: VK_F1 + 2 gives 0xFFC0,
// VK_NUMPAD0 + 3 gives 0xFFB3.
std::uint32_t VirtualKeyToKeysym(int vk) {
    if (IsLetter(vk)) return static_cast<std::uint32_t>(vk - 'A' + 'a');
    if (IsDigit(vk)) return static_cast<std::uint32_t>(vk);
    if (IsFKey(vk)) return 0xFFBEu + static_cast<std::uint32_t>(vk - VK_F1);
    if (IsNumpad(vk)) return 0xFFB0u + static_cast<std::uint32_t>(vk - VK_NUMPAD0);
    const KeyEntry* k = Find(vk);
    return k ? k->keysym : 0;
}

// Both letter cases give the upper-case virtual key. The ranges are checked before the table, and
// VK_PRINT and VK_SNAPSHOT share a keysym, so that keysym comes back as VK_PRINT, the earlier
// entry.
int KeysymToVirtualKey(std::uint32_t keysym) {
    if (keysym >= 'a' && keysym <= 'z') return static_cast<int>(keysym - 'a' + 'A');
    if (keysym >= 'A' && keysym <= 'Z') return static_cast<int>(keysym);
    if (keysym >= '0' && keysym <= '9') return static_cast<int>(keysym);
    if (keysym >= 0xFFBE && keysym <= 0xFFD5) return VK_F1 + static_cast<int>(keysym - 0xFFBE);
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return VK_NUMPAD0 + static_cast<int>(keysym - 0xFFB0);
    for (const auto& k : kKeys) {
        if (k.keysym == keysym) return k.vk;
    }
    return 0;
}

// Numeric-pad keys become Qt::Key_0 to Key_9, the same Qt keys as the digit row.
int VirtualKeyToQtKey(int vk) {
    if (IsLetter(vk) || IsDigit(vk)) return vk; // Qt::Key_A.. and Qt::Key_0.. share the codes
    if (IsFKey(vk)) return Qt::Key_F1 + (vk - VK_F1);
    if (IsNumpad(vk)) return Qt::Key_0 + (vk - VK_NUMPAD0);
    const KeyEntry* k = Find(vk);
    return k ? k->qtKey : 0;
}

// Key_Enter and Key_Backtab are not in the table, so they are mapped by hand onto Return and Tab.
// Shared Qt keys, such as Key_Comma for VK_SEPARATOR and VK_OEM_COMMA, return the first table
// entry.
int QtKeyToVirtualKey(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Enter) return VK_RETURN;
    if (qtKey == Qt::Key_Backtab) return VK_TAB;
    for (const auto& k : kKeys) {
        if (k.qtKey == qtKey) return k.vk;
    }
    return 0;
}

// Only Shift, Ctrl and Alt are carried over; Meta and keypad flags are dropped.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    return s;
}

namespace {
// The characters of a US-English keyboard besides letters and digits: the key and whether Shift
// (1) or Ctrl (2) goes with it.
struct CharKey {
    char16_t character;
    std::uint8_t vk;
    std::uint8_t shift;
};
constexpr CharKey kCharKeys[] = {
    {' ', VK_SPACE, 0}, {'\t', VK_TAB, 0}, {'\r', VK_RETURN, 0}, {'\b', VK_BACK, 0}, {0x1B, VK_ESCAPE, 0},
    {')', '0', 1}, {'!', '1', 1}, {'@', '2', 1}, {'#', '3', 1}, {'$', '4', 1},
    {'%', '5', 1}, {'^', '6', 1}, {'&', '7', 1}, {'*', '8', 1}, {'(', '9', 1},
    {';', VK_OEM_1, 0}, {':', VK_OEM_1, 1}, {'=', VK_OEM_PLUS, 0}, {'+', VK_OEM_PLUS, 1},
    {',', VK_OEM_COMMA, 0}, {'<', VK_OEM_COMMA, 1}, {'-', VK_OEM_MINUS, 0}, {'_', VK_OEM_MINUS, 1},
    {'.', VK_OEM_PERIOD, 0}, {'>', VK_OEM_PERIOD, 1}, {'/', VK_OEM_2, 0}, {'?', VK_OEM_2, 1},
    {'`', VK_OEM_3, 0}, {'~', VK_OEM_3, 1}, {'[', VK_OEM_4, 0}, {'{', VK_OEM_4, 1},
    {'\\', VK_OEM_5, 0}, {'|', VK_OEM_5, 1}, {']', VK_OEM_6, 0}, {'}', VK_OEM_6, 1},
    {'\'', VK_OEM_7, 0}, {'"', VK_OEM_7, 1},
    // Control characters are Ctrl with a key, as the layout types them.
    {'\n', VK_RETURN, 2}, {0x1C, VK_OEM_5, 2}, {0x1D, VK_OEM_6, 2}, {0x1E, '6', 3}, {0x1F, VK_OEM_MINUS, 3},
    {0x7F, VK_BACK, 2},
};

// The characters that Shift types on digits '0' to '9', indexed by digit: '1' gives '!'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// Modifier keys held down by synthesised input.
Qt::KeyboardModifiers g_heldModifiers;

// Only the generic VK_SHIFT, VK_CONTROL and VK_MENU are tracked as modifiers; every other key
// gives NoModifier.
Qt::KeyboardModifier ModifierOfKey(int vk) {
    switch (vk) {
    case VK_SHIFT: return Qt::ShiftModifier;
    case VK_CONTROL: return Qt::ControlModifier;
    case VK_MENU: return Qt::AltModifier;
    default: return Qt::NoModifier;
    }
}
} // namespace

// Upper-case letters need Shift (0x100), so 'A' gives 0x141 and 'a' gives 0x41. The table is
// searched before the Ctrl+letter rule, so '\t', '\r', '\n' and '\b', which also fall in 1 to 26,
// keep their own keys; 0x03 falls through and gives 0x200 | 'C' = 0x243.
std::int16_t VkKeyScanUS(QChar character) {
    const char16_t c = character.unicode();
    if (c >= 'a' && c <= 'z') return static_cast<std::int16_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<std::int16_t>(0x100 | c);
    if (c >= '0' && c <= '9') return static_cast<std::int16_t>(c);
    for (const CharKey& k : kCharKeys) {
        if (k.character == c) return static_cast<std::int16_t>(k.shift << 8 | k.vk);
    }
    if (c >= 1 && c <= 26) return static_cast<std::int16_t>(0x200 | (c - 1 + 'A'));
    return -1;
}

// The table search matches shift values 0 and 1 only, so its Ctrl entries (2 and 3) are never
// typed here. Numeric-pad digits ignore Shift.
QChar KeyCharUS(int vk, bool shift) {
    if (IsLetter(vk)) return QChar(shift ? vk : vk - 'A' + 'a');
    if (IsDigit(vk)) return QChar(shift ? kShiftedDigits[vk - '0'] : vk);
    if (IsNumpad(vk)) return QChar('0' + vk - VK_NUMPAD0);
    for (const CharKey& k : kCharKeys) {
        if (k.vk == vk && k.shift == (shift ? 1 : 0)) return QChar(k.character);
    }
    // Space, Tab, Return, Backspace and Escape type the same with Shift.
    if (shift) {
        // The recursion goes one level deep, since it passes shift as false.
        const QChar plain = KeyCharUS(vk, false);
        if (plain.unicode() <= ' ') return plain;
    }
    return QChar();
}

// g_heldModifiers is updated before the focus check, so a modifier posted with no focus widget
// still counts for later keys.
void PostKeyToFocus(bool down, int vk, int scanCode) {
    // A key event carries the modifiers held before it, as on X11 (Qt flips a modifier key's own bit).
    const Qt::KeyboardModifiers held = g_heldModifiers;
    if (const Qt::KeyboardModifier modifier = ModifierOfKey(vk); modifier != Qt::NoModifier)
        g_heldModifiers.setFlag(modifier, down);
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    // With Ctrl or Alt held the event carries no text, as in Ctrl+C.
    const bool typesText = !(held & (Qt::ControlModifier | Qt::AltModifier));
    const QChar character = typesText ? KeyCharUS(vk, held & Qt::ShiftModifier) : QChar();
    // A printable character names its key as Qt does (Shift+1 is Key_Exclam); other keys by the table.
    const int qtKey = character.unicode() >= ' ' ? character.toUpper().unicode() : VirtualKeyToQtKey(vk);
    const QString text = character.isNull() ? QString() : QString(character);
    // postEvent takes ownership of the heap event and delivers it later from the event loop; the
    // virtual key goes in as the native key and the native modifiers as 0.
    QCoreApplication::postEvent(target, new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, held,
                                                      static_cast<quint32>(scanCode), static_cast<quint32>(vk), 0,
                                                      text));
}

} // namespace platform
