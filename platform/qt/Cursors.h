#pragma once
// The class library's cursor identifiers and the screen's cursor table (Screen.Cursors): the
// standard identifiers map to Qt's shapes; programs install their own under other identifiers.
#include <QCursor>
#include <QMetaType>
#include <QString>

enum class TCursor : int {};
Q_DECLARE_METATYPE(TCursor)

constexpr TCursor crDefault = TCursor(0);
constexpr TCursor crNone = TCursor(-1);
constexpr TCursor crArrow = TCursor(-2);
constexpr TCursor crCross = TCursor(-3);
constexpr TCursor crIBeam = TCursor(-4);
constexpr TCursor crSize = TCursor(-5);
constexpr TCursor crSizeNESW = TCursor(-6);
constexpr TCursor crSizeNS = TCursor(-7);
constexpr TCursor crSizeNWSE = TCursor(-8);
constexpr TCursor crSizeWE = TCursor(-9);
constexpr TCursor crUpArrow = TCursor(-10);
constexpr TCursor crHourGlass = TCursor(-11);
constexpr TCursor crDrag = TCursor(-12);
constexpr TCursor crNoDrop = TCursor(-13);
constexpr TCursor crHSplit = TCursor(-14);
constexpr TCursor crVSplit = TCursor(-15);
constexpr TCursor crMultiDrag = TCursor(-16);
constexpr TCursor crSQLWait = TCursor(-17);
constexpr TCursor crNo = TCursor(-18);
constexpr TCursor crAppStart = TCursor(-19);
constexpr TCursor crHelp = TCursor(-20);
constexpr TCursor crHandPoint = TCursor(-21);
constexpr TCursor crSizeAll = TCursor(-22);

namespace platform {

// Installs cursor under id (replacing what was there, standard ones too).
void SetScreenCursor(TCursor id, const QCursor& cursor);
// The cursor of id: an installed one, else the standard shape; unknown ids give the arrow.
QCursor ScreenCursor(TCursor id);
// "crArrow" and the like for the standard identifiers; false for others.
bool CursorToIdent(TCursor cursor, QString& ident);
// A standard identifier's name, case-insensitive.
bool IdentToCursor(const QString& ident, TCursor& cursor);

// The hourglass over every window of the program while the scope lasts (Screen.Cursor set to
// crHourGlass and back), however the scope ends.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool set_;
};

} // namespace platform
