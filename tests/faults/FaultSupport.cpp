#include "FaultSupport.h"

#include "platform/qt/Registry.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace faulttest {

fs::path PictureDir() {
    const fs::path dir = qvtest::TestDir() / "pictures";
    fs::create_directories(dir);
    return dir;
}

void MakeNoise(const fs::path& file, int w, int h) {
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:",
                                "+noise", "Random", "-seed", "1", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

void MakePlain(const fs::path& file, const std::string& colour) {
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", "8x8", "xc:" + colour, file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

std::vector<fs::path> SaveTemporaries(const fs::path& target) {
    const std::string prefix = "." + target.filename().string() + ".";
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(target.parent_path(), ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
    return found;
}

void SkipAssociationOffer() {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Morlane\\QvZip", true));
    reg.WriteString("ShowAssocDialog", "1");
}

Viewer StartViewer(qvtest::XSession& session, const std::vector<std::string>& argv) {
    Viewer viewer;
    viewer.process = &session.Start(argv);
    viewer.frame = session.WaitForWindow("^QvViewer", 60000);
    EXPECT_NE(viewer.frame, 0u) << viewer.process->Output();
    return viewer;
}

std::vector<qvtest::WindowId> ViewerBoxes(qvtest::XSession& session) { return session.Windows("^QvViewer$"); }

void SaveAs(qvtest::XSession& session, const Viewer& viewer, const fs::path& target) {
    session.Activate(viewer.frame);
    session.Key({"ctrl+s"});
    const qvtest::WindowId dialog = session.WaitForWindow("^Save As", 30000);
    ASSERT_NE(dialog, 0u);
    session.Activate(dialog);
    session.Type(target.string());
    session.Key({"Return"});
    ASSERT_TRUE(session.WaitForNoWindow("^Save As", 30000));
}

} // namespace faulttest
