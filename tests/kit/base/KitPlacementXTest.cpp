// Form placement with a real window manager: moved, resized and maximised forms come back the same
// after a restart; positions off every screen come back onto the work area.
#include "kit/base/KitApplication.h"
#include "kit/base/KitForm.h"

#include "platform/qt/Application.h"
#include "platform/qt/Registry.h"

#include "tests/common/XSession.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdio>

namespace {

class TPlaceForm : public platform::TForm {
public:
    TPlaceForm() {
        setWindowTitle("qvtest placement");
        resize(400, 300);
        auto* k = new TKitForm(this);
        k->SetIniUse(TKitIniUse::ioUseGlobal);
        k->SetIniKey("FrameForm");
        k->SetOptions(foAutoCenter | foAutoShow | foTryAdaptRes | foRestoreOnce);
        Loaded();
    }
    ~TPlaceForm() override { DoDestroy(); }
};

// Shows the form; prints "state=N" (0 normal, 2 maximized) and its frame position and client
// size once shown; quits when the form is closed (saving as it goes).
const bool registered = qvtest::RegisterHelper("placement", [](const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "placement";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    app.SetTitle("QvPlaceTest");
    TKitApplication kit;
    {
        TPlaceForm form;
        form.show();
        QTimer::singleShot(1500, &form, [&form] {
            std::printf("state=%d pos=%d,%d size=%d,%d\n", form.isMaximized() ? 2 : 0, form.x(), form.y(), form.width(),
                        form.height());
            std::fflush(stdout);
        });
        app.exec();
    }
    return 0;
});

std::string StoredText() {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly("\\Software\\QvPlaceTest\\Common")) return {};
    return reg.ReadString("FrameForm").toStdString();
}

void Store(const std::string& text) {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\QvPlaceTest\\Common", true));
    reg.WriteString("FrameForm", QString::fromStdString(text));
}

// Starts the helper, waits for its report line and returns it.
std::string RunUntilShown(qvtest::XSession& x, qvtest::XProcess*& proc, qvtest::WindowId& win) {
    proc = &x.Start(qvtest::HelperCommand("placement"));
    win = x.WaitForWindow("^qvtest placement$");
    if (!win || !qvtest::WaitUntil([&] { return proc->Output().find("state=") != std::string::npos; }, 30000)) return {};
    const std::string out = proc->Output();
    return out.substr(out.find("state="), out.find('\n', out.find("state=")) - out.find("state="));
}

void Close(qvtest::XSession& x, qvtest::XProcess& proc) {
    x.Run({"wmctrl", "-c", "qvtest placement"});
    EXPECT_EQ(proc.Wait(60000), 0) << proc.Output();
}

TEST(KitPlacementX11, MovedResizedAndMaximisedFormsComeBackAfterARestart) {
    qvtest::XSession x;
    qvtest::XProcess* p = nullptr;
    qvtest::WindowId win = 0;
    ASSERT_FALSE(RunUntilShown(x, p, win).empty()) << (p ? p->Output() : "");
    x.Xdotool({"windowsize", std::to_string(win), "500", "350"});
    x.Xdotool({"windowmove", std::to_string(win), "130", "90"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.Geometry(win).width == 500; }, 30000));
    Close(x, *p);
    const std::string normal = StoredText();
    EXPECT_NE(normal.find("200,0,1,"), std::string::npos) << normal;

    const std::string first = RunUntilShown(x, p, win);
    EXPECT_NE(first.find("state=0"), std::string::npos) << first;
    EXPECT_NE(first.find("size=500,350"), std::string::npos) << first;
    Close(x, *p);
    EXPECT_EQ(StoredText(), normal); // a round trip changes nothing

    ASSERT_FALSE(RunUntilShown(x, p, win).empty());
    x.Run({"wmctrl", "-r", "qvtest placement", "-b", "add,maximized_vert,maximized_horz"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.Geometry(win).width > 600; }, 30000));
    Close(x, *p);
    const std::string maximized = StoredText();
    // Maximized, with the earlier normal rectangle.
    EXPECT_EQ(maximized.substr(0, 6), "200,0,");
    EXPECT_EQ(maximized.substr(6, 1), "3") << maximized;
    EXPECT_EQ(maximized.substr(maximized.find(',', 7)), normal.substr(normal.find(',', 7)));
    const std::string back = RunUntilShown(x, p, win);
    EXPECT_NE(back.find("state=2"), std::string::npos) << back;
    Close(x, *p);
}

TEST(KitPlacementX11, OffEveryScreenComesOntoTheWorkAreaWhileANegativeOnScreenPositionStays) {
    qvtest::XSession x;
    qvtest::XProcess* p = nullptr;
    qvtest::WindowId win = 0;
    Store("200,0,1,5000,4000,5300,4200");
    const std::string off = RunUntilShown(x, p, win);
    ASSERT_FALSE(off.empty());
    // On the screen and mostly visible: the stored rectangle's size is the client's, so its
    // frame may pass the bottom-right edge by its borders.
    const auto g = x.Geometry(win);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width / 2, 1280);
    EXPECT_LE(g.y + g.height / 2, 1024);
    EXPECT_NE(off.find("size=300,200"), std::string::npos) << off;
    Close(x, *p);

    Store("200,0,1,-100,40,200,240");
    const std::string partly = RunUntilShown(x, p, win);
    EXPECT_NE(partly.find("pos=-100,40"), std::string::npos) << partly;
    Close(x, *p);
}

} // namespace
