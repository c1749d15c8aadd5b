// The application control: what its Loaded pushes into the application and the kit's application
// object, when the exception hook goes in, the help file, the icon, hints and events.
#include "browser/kit/KitApplicationCtrl.h"

#include "kit/base/KitIniCtrl.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPixmap>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolTip>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

class KitApplicationCtrlTest : public ::testing::Test {
protected:
    // Runs before each test so that Loaded has a fresh kit object to write into, and so that the
    // settings Loaded changes can be put back afterwards.
    void SetUp() override {
        kit_ = std::make_unique<TKitApplication>();
        // Loaded writes into whatever KitApplication() returns, so the checks on kit_ only mean
        // something if that is the object just made.
        ASSERT_EQ(KitApplication(), kit_.get());
        saved_.title = app().Title();
        saved_.helpFile = app().HelpFile();
        saved_.toolTips = QToolTip::palette();
        // The hook stores each error box's text in boxes_ instead of showing a dialog, so tests
        // can compare what a user would have seen; the old hook is kept for TearDown.
        saved_.errorBox = platform::Application::SetErrorBoxHook(
            [this](const QString& text, const QString&) { boxes_.push_back(text.toStdString()); });
    }
    // Puts back every application setting and event that Loaded may have set, because the
    // application instance lives across tests and a leftover OnException or OnHint would fire in
    // later ones.
    void TearDown() override {
        platform::Application& a = app();
        a.SetTitle(saved_.title);
        a.SetHelpFile(saved_.helpFile);
        // Show hint and short pause go back to fixed values, not to saved ones.
        a.SetShowHint(true);
        a.SetHintShortPause(50);
        a.OnException = nullptr;
        a.OnHint = nullptr;
        a.OnShowHint = nullptr;
        a.OnActivate = nullptr;
        QToolTip::setPalette(saved_.toolTips);
        QApplication::setWindowIcon(QIcon());
        platform::Application::SetErrorBoxHook(saved_.errorBox);
        kit_.reset();
    }
    // Dereferences Instance() without a check, so an application object must exist for the whole
    // test run.
    static platform::Application& app() { return *platform::Application::Instance(); }
    // A form holding a control set up by setup, loaded.
    std::unique_ptr<platform::TForm> Load(const std::function<void(TKitApplicationCtrl&)>& setup) {
        auto form = std::make_unique<platform::TForm>();
        // The control is created with a raw new, handed the form, and never deleted here; setup
        // configures it before the form is loaded.
        setup(*new TKitApplicationCtrl(form.get()));
        // Loaded comes after setup, so whatever setup set is what the control pushes out.
        form->Loaded();
        return form;
    }

    std::unique_ptr<TKitApplication> kit_;
    std::vector<std::string> boxes_;

private:
    struct {
        QString title, helpFile;
        QPalette toolTips;
        platform::Application::ErrorBoxHook errorBox;
    } saved_;
};

// Checks defaults on a control with no owner and no Loaded call.
TEST(KitApplicationCtrl, DefaultsAndLogName) {
    TKitApplicationCtrl c;
    EXPECT_EQ(c.Options(), 0x36u);
    EXPECT_EQ(c.LogMaxsize(), -1);
    EXPECT_EQ(c.LogMaxAction(), laNone);
    EXPECT_EQ(c.LogPrefix(), TKitPathPrefix::ppProgram);
    EXPECT_EQ(c.DlgEffectDelay(), 3);
    EXPECT_EQ(c.IniPrefix(), TKitPathPrefix::ppWindows);
    EXPECT_EQ(c.RegRoot(), TKitRegRootKey::rpCurrentUser);
    EXPECT_EQ(c.IniTarget(), TKitIniTarget::itAuto);
    // The control's hint pause starts as the application's current value, not as a fixed number.
    EXPECT_EQ(c.HintShortPause(), platform::Application::Instance()->HintShortPause());
    // An empty or blank name is kept as it is, and a name that has an extension is kept too; only
    // a bare name gains ".LOG", so "trace" becomes "trace.LOG".
    const std::pair<QString, QString> names[] = {{"", ""}, {"  ", "  "}, {"trace", "trace.LOG"}, {"trace.txt", "trace.txt"}};
    for (const auto& [in, out] : names) {
        c.SetLogName(in);
        EXPECT_EQ(c.LogName(), out) << in.toStdString();
    }
}

// One Loaded call has to spread every setting over the kit object, its log, its ini control and
// the application itself.
TEST_F(KitApplicationCtrlTest, LoadedPushesItsSettings) {
    auto form = Load([](TKitApplicationCtrl& c) {
        c.SetCompany("Acme");
        c.SetVersion("1.2");
        c.SetOptions(aoLogNr | aoLogDate);
        c.SetLogName("trace");
        c.SetLogMaxsize(5000);
        c.SetLogMaxAction(laBackupLog);
        c.SetDlgEffectDelay(7);
        c.SetIniFile("qv");
        c.SetRegPath("Software\\QvBrowser");
        c.SetIniPrefix(TKitPathPrefix::ppSystem);
        c.SetRegRoot(TKitRegRootKey::rpLocalMachine);
        c.SetIniTarget(TKitIniTarget::itIniFile);
        c.SetHintShortPause(0);
        c.SetTitle("QvBrowser");
    });
    EXPECT_EQ(kit_->CompanyName(), "Acme");
    EXPECT_EQ(kit_->VersionText(), "1.2");
    EXPECT_EQ(kit_->Options(), unsigned(aoLogNr | aoLogDate));
    EXPECT_EQ(kit_->EffectDelay(), 7);
    // The log name gains ".LOG" as in SetLogName, and the file lands in LogFolder().
    EXPECT_EQ(kit_->LogFile().toStdString(), platform::LogFolder() + "/trace.LOG");
    EXPECT_EQ(KitApplicationLog()->LogMaxsize(), 5000);
    EXPECT_EQ(KitApplicationLog()->LogMaxAction(), laBackupLog);
    TKitIniCtrl* ini = kit_->IniCtrl();
    // The ini file name is extended the same way, so "qv" becomes "qv.INI".
    EXPECT_EQ(ini->IniFile(), "qv.INI");
    EXPECT_EQ(ini->RegPath(), "Software\\QvBrowser");
    EXPECT_EQ(ini->IniPrefix(), TKitPathPrefix::ppSystem);
    EXPECT_EQ(ini->RegRoot(), TKitRegRootKey::rpLocalMachine);
    EXPECT_EQ(ini->Target(), TKitIniTarget::itIniFile);
    EXPECT_EQ(app().HintShortPause(), 0);
    EXPECT_EQ(app().Title(), "QvBrowser");
    EXPECT_FALSE(app().OnException) << "without logging or a handler the exception hook stays off";
}

// aoLogException alone is enough for Loaded to install the hook, unlike the case above.
TEST_F(KitApplicationCtrlTest, ExceptionHookWithLogging) {
    auto form = Load([](TKitApplicationCtrl& c) {
        c.SetOptions(aoLogException);
        c.SetLogName("errors");
    });
    ASSERT_TRUE(app().OnException);
    QObject sender;
    sender.setObjectName("FileList");
    app().HandleException(&sender, std::runtime_error("no such folder"));
    // The box shows the message with a full stop added.
    EXPECT_EQ(boxes_, std::vector<std::string>{"no such folder."});
    const auto bytes = qvtest::ReadFileBytes(platform::LogFolder() + "/errors.LOG");
    // The entry gives the sender's class, its object name and the message; a std::runtime_error
    // carries no address, so sixteen zeros are written.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "QObject (Name: FileList): no such folder, Address: " + std::string(16, '0') + "\n");
}

// Setting a handler is enough to install the hook without any logging option, and setting cancel
// stops the error box.
TEST_F(KitApplicationCtrlTest, ExceptionHandlerCanCancel) {
    std::vector<std::string> seen;
    auto form = Load([&](TKitApplicationCtrl& c) {
        c.OnException = [&](QObject*, const std::exception& e, bool& cancel) {
            seen.push_back(e.what());
            cancel = true;
        };
    });
    // A null sender is accepted.
    app().HandleException(nullptr, platform::Exception("handled"));
    EXPECT_EQ(seen, std::vector<std::string>{"handled"});
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KitApplicationCtrlTest, HelpFileIconAndTitle) {
    const std::filesystem::path help = qvtest::TestDir() / "qvview.html";
    std::ofstream(help) << "<html></html>";
    app().SetTitle("Before");
    auto form = Load([&](TKitApplicationCtrl& c) { c.SetHelpFile(QString::fromStdString(help.string())); });
    EXPECT_EQ(app().HelpFile().toStdString(), help.string());
    EXPECT_EQ(app().Title(), "Before") << "an empty title is not applied";

    // A second form is loaded with a help path under a folder that does not exist, and with an
    // icon.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    TKitApplicationCtrl* ctrl = nullptr;
    // ctrl is captured only so the test can inspect the control after its form has been loaded.
    auto second = Load([&](TKitApplicationCtrl& c) {
        ctrl = &c;
        c.SetHelpFile("/no/such/folder/qvview.hlp");
        c.SetIcon(QIcon(pixmap));
    });
    EXPECT_EQ(app().HelpFile(), "qvview.html") << "a missing file cuts the application's help file to its name";
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(ctrl->Icon().isNull()) << "the control lets its icon go";
}

TEST_F(KitApplicationCtrlTest, HintsAndEvents) {
    std::vector<QString> hints;
    bool activated = false;
    // Set before Load, to show that Loaded does not clear events the control leaves empty.
    app().OnActivate = [&](QObject*) { activated = true; };
    auto form = Load([&](TKitApplicationCtrl& c) {
        c.OnHint = [&](QObject* sender) {
            EXPECT_EQ(sender, &app());
            hints.push_back(app().Hint());
        };
        // The text is wrapped first and checked afterwards, so the refusal test sees "[secret]".
        c.OnShowHint = [](QString& text, bool& canShow, QHelpEvent&) {
            text = "[" + text + "]";
            canShow = !text.contains("secret");
        };
    });
    ASSERT_TRUE(app().OnActivate) << "events the control has not set are left as they are";
    app().OnActivate(&app());
    EXPECT_TRUE(activated);

    // Status tips become the application's hint; the same tip twice fires once.
    QWidget window;
    window.resize(200, 100);
    window.show();
    QStatusTipEvent tip("Copy the selected item to the clipboard.");
    QApplication::sendEvent(&window, &tip);
    // The same tip is sent twice but yields one hint, so a hint fires only when the text changes;
    // the empty tip that follows is a change and yields "".
    QApplication::sendEvent(&window, &tip);
    QStatusTipEvent none("");
    QApplication::sendEvent(&window, &none);
    EXPECT_EQ(hints, (std::vector<QString>{"Copy the selected item to the clipboard.", ""}));

    // Tool tips pass OnShowHint, which may change or refuse them; ShowHint off shows none.
    window.setToolTip("Zoom in");
    // One help event, at a point inside the 200 by 100 window, is reused for each tool tip below.
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), window.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&window, &help);
    EXPECT_EQ(QToolTip::text(), "[Zoom in]");
    window.setToolTip("secret");
    QApplication::sendEvent(&window, &help);
    EXPECT_NE(QToolTip::text(), "[secret]");
    // qWaitFor polls, since the earlier "[Zoom in]" tip need not be hidden by the time sendEvent
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); })) << "a refused tip hides the one shown";
    window.setToolTip("Zoom out");
    // TearDown turns show hint back on.
    app().SetShowHint(false);
    QApplication::sendEvent(&window, &help);
    EXPECT_FALSE(QToolTip::isVisible());
}

} // namespace
