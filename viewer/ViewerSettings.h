#pragma once
// The viewer's values in the settings store, under HKEY_LOCAL_MACHINE "SOFTWARE\QvViewer\". Every
// access opens the key afresh (with creation), so two instances see each other's writes.
#include "platform/qt/Registry.h"
#include "viewer/ViewerRules.h"

#include <QString>

constexpr char kViewerKey[] = "SOFTWARE\\QvViewer\\";

// A registry object on HKEY_LOCAL_MACHINE with the viewer's key open; raises when it cannot be opened.
platform::TRegistry OpenViewerKey();

// "last1".."last5".
TRecentFiles ReadRecentFiles();
void WriteRecentFiles(const TRecentFiles& files);
// "LastDir": the folder of the last Open or Save As.
QString ReadLastDir();
void WriteLastDir(const QString& folder);

// The preferences the frame and the children read, as the preferences dialog keeps them
// (text values: Booleans "1"/"0", choices their index).
struct TViewerPreferences {
    bool AutoFitLargeImages = false;   // "AutoSizeLI"
    bool AddToRecentDocuments = true;  // "AddToMRUDocsSM"
    int ActivateCaptureUsing = 0;      // "ActivateUsing": 0 at once, 1 by hot key
    int CaptureHotKey = 3;             // "HotKey": 0 = F9 .. 3 = F12
    bool MinimizeOnCapture = false;    // "MinimizeOnCapture"
};
TViewerPreferences ReadViewerPreferences();
