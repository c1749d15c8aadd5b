#pragma once
// String, path and rectangle helpers shared by the kit. Paths use "/" (registry keys keep "\").
#include "platform/Types.h"

#include <QString>
#include <QStringList>

#include <vector>

// True when s is empty or holds only blanks (character 32; a tab is not blank).
bool KitIsBlank(const QString& s);
// s without leading and trailing characters below 33.
QString KitTrim(const QString& s);
// path with "/" appended, unless it is not blank and already ends in "/".
QString KitAddBackslash(const QString& path);
// path without its trailing "/"; blank paths unchanged.
QString KitRemoveBackslash(const QString& path);
// The emulated Windows folder and system folder (no trailing "/").
QString KitGetWindowsDir();
QString KitGetSystemDir();
// The program's folder, with its trailing "/".
QString KitGetProgramDir();
// mode 0 Windows folder, 1 system folder, 2 program folder, other modes empty; then a trailing
// "/" added (withBackslash) or removed.
QString KitGetPathByPrefix(int mode, bool withBackslash);
// The items (integers in decimal) joined by separator.
QString KitJoinStrings(const QStringList& list, QChar separator);
QString KitJoinIntegers(const std::vector<int>& values, QChar separator);
// list := the fields of text between separators; a trailing separator adds no empty last field;
// an empty text gives no field.
void KitSplitString(const QString& text, QChar separator, QStringList& list);
// Adds the deltas to the rectangle's sides.
void KitAdjustRect(TRect& rect, int dLeft, int dTop, int dRight, int dBottom);
