/*
 * Maps the class library's cursor identifiers to Qt cursors. A process-wide map of installed
 * cursors is checked first, then a fixed table that pairs each standard identifier with its name
 * and a Qt shape. The same fixed table turns identifiers into names and back. The wait cursor
 * pushes the hourglass's cursor onto Qt's override-cursor stack for its lifetime.
 */
#include "platform/qt/Cursors.h"

#include <QGuiApplication>
#include <QMap>

namespace platform {

namespace {
struct StdCursor {
    const char* name;
    int id;
    Qt::CursorShape shape;
};

// Several identifiers share a shape: crDefault and crArrow both give the arrow, crDrag and
// crMultiDrag the copy-drag cursor, and crHourGlass and crSQLWait the wait cursor.
constexpr StdCursor kCursors[] = {
    {"crDefault", 0, Qt::ArrowCursor}, {"crNone", -1, Qt::BlankCursor}, {"crArrow", -2, Qt::ArrowCursor},
    {"crCross", -3, Qt::CrossCursor}, {"crIBeam", -4, Qt::IBeamCursor}, {"crSize", -5, Qt::SizeAllCursor},
    {"crSizeNESW", -6, Qt::SizeBDiagCursor}, {"crSizeNS", -7, Qt::SizeVerCursor}, {"crSizeNWSE", -8, Qt::SizeFDiagCursor},
    {"crSizeWE", -9, Qt::SizeHorCursor}, {"crUpArrow", -10, Qt::UpArrowCursor}, {"crHourGlass", -11, Qt::WaitCursor},
    {"crDrag", -12, Qt::DragCopyCursor}, {"crNoDrop", -13, Qt::ForbiddenCursor}, {"crHSplit", -14, Qt::SplitHCursor},
    {"crVSplit", -15, Qt::SplitVCursor}, {"crMultiDrag", -16, Qt::DragCopyCursor}, {"crSQLWait", -17, Qt::WaitCursor},
    {"crNo", -18, Qt::ForbiddenCursor}, {"crAppStart", -19, Qt::BusyCursor}, {"crHelp", -20, Qt::WhatsThisCursor},
    {"crHandPoint", -21, Qt::PointingHandCursor}, {"crSizeAll", -22, Qt::SizeAllCursor},
};

// A function-local static, so the map is built on first use by any caller.
QMap<int, QCursor>& Installed() {
    static QMap<int, QCursor> map;
    return map;
}
} // namespace

void SetScreenCursor(TCursor id, const QCursor& cursor) { Installed()[static_cast<int>(id)] = cursor; }

QCursor ScreenCursor(TCursor id) {
    const int n = static_cast<int>(id);
    // An installed cursor wins even under a standard identifier: after
    // SetScreenCursor(crHourGlass, c), TWaitCursor shows c.
    if (auto it = Installed().constFind(n); it != Installed().constEnd()) return *it;
    for (const auto& c : kCursors) {
        if (c.id == n) return QCursor(c.shape);
    }
    // An id that is neither installed nor standard, such as 5 with nothing installed, gives the
    // arrow.
    return QCursor(Qt::ArrowCursor);
}

// Without a GUI application there is no screen to show it on.
TWaitCursor::TWaitCursor() : set_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    // set_ records whether a cursor was pushed, so the destructor pops only the one pushed here.
    if (set_) QGuiApplication::setOverrideCursor(ScreenCursor(crHourGlass));
}

TWaitCursor::~TWaitCursor() {
    if (set_) QGuiApplication::restoreOverrideCursor();
}

bool CursorToIdent(TCursor cursor, QString& ident) {
    for (const auto& c : kCursors) {
        if (c.id == static_cast<int>(cursor)) {
            // The name comes from the fixed table only, so a custom cursor installed under a
            // standard id still reports the standard name.
            ident = QString::fromLatin1(c.name);
            return true;
        }
    }
    return false;
}

bool IdentToCursor(const QString& ident, TCursor& cursor) {
    for (const auto& c : kCursors) {
        // Only the standard names parse: "CRARROW" gives crArrow (-2). Any other name returns
        // false and leaves cursor untouched.
        if (ident.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            cursor = TCursor(c.id);
            return true;
        }
    }
    return false;
}

} // namespace platform
