#pragma once
// Helpers of the fault tests: the real programs under a private X display, pictures made by
// ImageMagick, and the files an atomic save leaves beside its target.
#include "../common/XSession.h"
#include "image/PGraphic.h"

#include <filesystem>
#include <string>
#include <vector>

namespace faulttest {

// A folder of the test's own for pictures (the test folder also holds the programs' logs).
std::filesystem::path PictureDir();
// A w x h picture of random noise (slow to compress, so a save takes a while).
void MakeNoise(const std::filesystem::path& file, int w, int h);
// A picture of one colour (small unless told otherwise).
void MakePlain(const std::filesystem::path& file, const std::string& colour, int w = 8, int h = 8);
// Temporary files of an atomic save of target: ".NAME.XXXXXX" beside it.
std::vector<std::filesystem::path> SaveTemporaries(const std::filesystem::path& target);

// True when the long run asks for every case (QV_FAULT_SWEEP=all).
bool SweepAll();
// The fuzzers' regression inputs and the corrupt files ("x*") of the PNG suite: all of them, or
// (the suite run) every regression input and every third corrupt file.
std::vector<std::filesystem::path> HostileFiles(bool all);
// True when the image library refuses the file (reading it throws).
bool LibraryRefuses(const std::filesystem::path& file, TPGWarningAction warnings = pgwaOKCancelBox);

// The settings store's folder, and the store made afresh and broken in one of the ways below.
std::filesystem::path StoreFolder();
void BreakStore(const std::string& how);
struct StoreBreak {
    const char* how;
    bool writable; // the first write replaces the broken file
};
inline constexpr StoreBreak kStoreBreaks[] = {
    {"truncated", true}, {"garbage", true}, {"unreadable", false}, {"folder is a file", false}};

// The viewer's first start offers file associations; the fault tests want no such box.
void SkipAssociationOffer();

// qvview started in a session, with its frame window shown.
struct Viewer {
    qvtest::XProcess* process = nullptr;
    qvtest::WindowId frame = 0;
};
// Starts argv (qvview and its arguments, or a wrapper in front of it) and waits for the frame.
Viewer StartViewer(qvtest::XSession& session, const std::vector<std::string>& argv);
// The viewer's windows titled exactly "QvViewer": the frame, and the message boxes over it.
std::vector<qvtest::WindowId> ViewerBoxes(qvtest::XSession& session);
// Saves the active child through Save As (Ctrl+S) under target, replacing a file that is there;
// returns when the dialog has taken the name.
void SaveAs(qvtest::XSession& session, const Viewer& viewer, const std::filesystem::path& target);

} // namespace faulttest
