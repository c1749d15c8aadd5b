/*
 * Builds the fixtures the fault tests share: pictures drawn by ImageMagick's convert, lists of
 * hostile inputs from the fuzz corpus and the PNG suite, a settings store rebuilt broken in a
 * named way, and keyboard steps that drive the viewer in an X session the caller owns. The helpers
 * that assert use gtest's ASSERT macros, so a failure ends the helper itself, not the calling
 * test. SaveAs needs the frame that StartViewer returned.
 */
#include "FaultSupport.h"

#include "platform/qt/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace faulttest {

// Called before each use, so the folder exists even after a test has cleared the test folder.
fs::path PictureDir() {
    const fs::path dir = qvtest::TestDir() / "pictures";
    fs::create_directories(dir);
    return dir;
}

void MakeNoise(const fs::path& file, int w, int h) {
    // The fixed seed gives the same noise on every run.
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:",
                                "+noise", "Random", "-seed", "1", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

void MakePlain(const fs::path& file, const std::string& colour, int w, int h) {
    const auto r = qvtest::Run(
        {"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:" + colour, file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

std::vector<fs::path> SaveTemporaries(const fs::path& target) {
    // For target "/d/pic.png" the prefix is ".pic.png.", which matches ".pic.png.AB12CD"; an
    // unreadable parent yields an empty list through ec instead of throwing.
    const std::string prefix = "." + target.filename().string() + ".";
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(target.parent_path(), ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

bool SweepAll() {
    const char* sweep = std::getenv("QV_FAULT_SWEEP");
    return sweep && std::string(sweep) == "all";
}

std::vector<fs::path> HostileFiles(bool all) {
    std::vector<fs::path> files, corrupt;
    // Directory order is unspecified; the sorts below make the order of cases the same on every
    // run.
    for (const auto& format : fs::directory_iterator(qvtest::SourceDir() / "fuzz" / "corpus"))
        for (const auto& e : fs::directory_iterator(format.path()))
            if (e.path().filename().string().rfind("regression-", 0) == 0) files.push_back(e.path());
    // Without the public suite the regression inputs still run.
    if (const std::string missing = qvtest::MissingTestData("pngsuite"); !missing.empty())
        std::printf("%s\n", missing.c_str());
    else
        for (const auto& e : fs::directory_iterator(qvtest::TestDataDir() / "pngsuite"))
            if (e.path().filename().string()[0] == 'x') corrupt.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::sort(corrupt.begin(), corrupt.end());
    // Without all, only the corrupt files at indexes 0, 3, 6 and so on stay: of 10 corrupt files,
    // 4 are kept, always after every regression input.
    for (std::size_t i = 0; i < corrupt.size(); ++i)
        if (all || i % 3 == 0) files.push_back(corrupt[i]);
    return files;
}

bool LibraryRefuses(const fs::path& file, TPGWarningAction warnings) {
    try {
        // Any std::exception from loading counts as a refusal; warnings is set as the read warning
        // action before the load.
        TPixelGraphic graphic;
        graphic.SetReadWarningAction(warnings);
        graphic.LoadFromFile(file);
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

fs::path StoreFolder() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "qvviewer" / "registry"; }

namespace {
const char* const kRootFiles[] = {"HKEY_CURRENT_USER.reg", "HKEY_LOCAL_MACHINE.reg"};

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> Garbage() {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 3)));
    return bytes;
}
} // namespace

void BreakStore(const std::string& how) {
    std::error_code ec;
    // Removing the whole parent, with errors ignored, lets each break start from nothing, so no
    // leftover of the previous case is mixed in.
    fs::remove_all(StoreFolder().parent_path(), ec);
    fs::create_directories(StoreFolder().parent_path());
    if (how == "folder is a file") {
        // A plain file where the store folder belongs, so nothing can be created under it.
        qvtest::WriteFileBytes(StoreFolder(), Text("not a folder"));
        return;
    }
    fs::create_directories(StoreFolder());
    for (const char* name : kRootFiles) {
        const fs::path file = StoreFolder() / name;
        if (how == "unreadable") {
            // Root reads through any mode bits: a folder in the file's place cannot be read by anyone.
            fs::create_directories(file / "x");
        } else if (how == "truncated") {
            // The text stops inside the LastDir string, with no closing quote.
            qvtest::WriteFileBytes(file, Text("; QvViewer settings\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QvViewer]\n"
                                              "\"Toolbar\"=dword:0000\n\"LastDir\"=\"/tm"));
        } else {
            // Any other how, "garbage" among them, gets 4096 fixed bytes.
            qvtest::WriteFileBytes(file, Garbage());
        }
    }
}

void SkipAssociationOffer() {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Morlane\\QvZip", true));
    reg.WriteString("ShowAssocDialog", "1");
}

Viewer StartViewer(qvtest::XSession& session, const std::vector<std::string>& argv) {
    Viewer viewer;
    viewer.process = &session.Start(argv);
    viewer.frame = session.WaitForMainWindow("^QvViewer");
    // A missing frame fails the expectation, but the Viewer is still returned with frame 0, so the
    // caller must check it.
    EXPECT_NE(viewer.frame, 0u) << viewer.process->Output();
    return viewer;
}

std::vector<qvtest::WindowId> ViewerBoxes(qvtest::XSession& session) { return session.Windows("^QvViewer$"); }

void SaveAs(qvtest::XSession& session, const Viewer& viewer, const fs::path& target) {
    session.Activate(viewer.frame);
    session.Key({"ctrl+s"});
    const qvtest::WindowId dialog = session.WaitForWindow("^Save As", 30000);
    ASSERT_NE(dialog, 0u);
    // On a loaded machine the dialog can put its own name in the field after the first typing:
    // the name is typed again over whatever the field holds until the dialog takes it.
    bool taken = false;
    for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
        session.Activate(dialog);
        session.Key({"ctrl+a"});
        session.Type(target.string());
        session.Key({"Return"});
        // Replacing a file is asked first, in a box with the dialog's title.
        qvtest::WaitUntil([&] { return session.Windows("^Save As").size() != 1; }, 20000);
        // Every Save As window other than the dialog is taken for the replace question and
        // answered with alt+y.
        for (const qvtest::WindowId w : session.Windows("^Save As"))
            if (w != dialog) {
                session.Activate(w);
                session.Key({"alt+y"});
            }
        // The name counts as taken only when no Save As window is left; otherwise the name is
        // typed again, up to three times.
        taken = session.WaitForNoWindow("^Save As", 20000);
    }
    ASSERT_TRUE(taken);
}

} // namespace faulttest
