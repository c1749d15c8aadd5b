#pragma once
// The viewer's text and number rules, free of widgets so they can be checked as tables: how
// command lines are joined, which dropped names open, the zoom steps, which pictures fit on
// opening, captions and the recent-file list.
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Characters below 33 trimmed at both ends.
QString TrimControl(const QString& text);
// A second instance's hand-over text: each argument followed by one blank, up to the first empty one.
QString JoinHandOver(const QStringList& args);
// The first instance's own command line, which names one file: a blank before every argument,
// then trimmed.
QString JoinCommandLine(const QStringList& args);
// A name that does not start with "/" is taken from workingFolder (the folder it was typed in).
QString AbsoluteFrom(const QString& name, const QString& workingFolder);
// The file the frame opens when it is first shown; none when the first argument is missing or empty.
std::optional<QString> CommandLineFile(const QStringList& args, const QString& workingFolder);
// Raises what reading the file would ("Cannot open file NAME") when name exists but is no regular
// file this process can read (a FIFO, a device, a folder, a dangling link, one it may not read),
// without opening it in a way that could wait (a FIFO waits for a writer). A name that does not
// exist passes: it opens as an empty untitled child.
void CheckCommandLineFile(const QString& name);

// Whether a dropped file is opened: its upper-cased name holds one of the eight extensions anywhere.
bool AcceptsDroppedName(const QString& name);

// The zoom steps in percent.
constexpr std::array<int, 19> kZoomSteps = {10,  11,  12,  14,  16,  20,  25,  33,  50, 100,
                                            200, 300, 400, 500, 600, 700, 800, 900, 1000};
// One step in or out from percent; from a value between steps, the nearest step that way; the
// ends stay.
int ZoomStepIn(int percent);
int ZoomStepOut(int percent);
// Images wider or taller than this are fitted on opening when the preference says so.
constexpr int kAutoFitLimit = 2000;
bool NeedsAutoFit(int imageWidth, int imageHeight);

// Captions of children that have no file: "Untitled" and a number.
constexpr char kUntitled[] = "Untitled";
bool IsUntitled(const QString& caption);

// The five recent files, newest first; blank when unused.
using TRecentFiles = std::array<QString, 5>;
// Whether a child's caption goes into the list (untitled children and the "Error" path never do).
bool EntersRecentList(const QString& caption);
// path moves (or comes) to the front; the others keep their order; the fifth drops out.
TRecentFiles UpdateRecentList(const TRecentFiles& list, const QString& path);
