// The global hot key: the component's rules on a fake backend, and real X11 grabs under Xvfb.
#include "kit/base/HotKey.h"

#include "platform/qt/Application.h"
#include "platform/qt/GlobalHotKey.h"

#include "tests/common/XSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

// Records grabs; refuses keys listed as taken by "another program".
class FakeBackend : public platform::HotKeyBackend {
public:
    // State lives in the fixture, so it outlives the backend object that the platform owns. grabs
    // maps id to (modifiers, key), calls logs every attempt in order, and taken lists the keys to
    // refuse.
    struct State {
        std::map<int, std::pair<unsigned, int>> grabs;
        std::vector<std::string> calls;
        std::vector<int> taken;
    };
    explicit FakeBackend(State* s) : s_(s) {}
    // The attempt is logged before the taken check, so refused grabs still show up in calls; a
    // refusal leaves grabs unchanged.
    bool Grab(int id, unsigned mods, int vk) override {
        s_->calls.push_back("grab " + std::to_string(vk) + "/" + std::to_string(mods));
        if (std::find(s_->taken.begin(), s_->taken.end(), vk) != s_->taken.end()) return false;
        s_->grabs[id] = {mods, vk};
        return true;
    }
    void Ungrab(int id) override {
        // operator[] inserts an empty entry for an unknown id, which erase then removes; such an
        // id logs "ungrab 0" and leaves grabs as it was.
        s_->calls.push_back("ungrab " + std::to_string(s_->grabs[id].second));
        s_->grabs.erase(id);
    }

private:
    State* s_;
};

struct HotKeyFixture : ::testing::Test {
    FakeBackend::State state;
    std::unique_ptr<platform::HotKeyBackend> previous;
    // SetHotKeyBackend returns the backend it replaces; that backend is kept and reinstalled in
    // TearDown, so later tests see the one installed before.
    void SetUp() override { previous = platform::SetHotKeyBackend(std::make_unique<FakeBackend>(&state)); }
    void TearDown() override { platform::SetHotKeyBackend(std::move(previous)); }
    // The id a component's key went under.
    int IdOf(int vk) {
        for (const auto& [id, g] : state.grabs) {
            if (g.second == vk) return id;
        }
        return -1;
    }
};

TEST_F(HotKeyFixture, RegistersChangesAndReleases) {
    TKitGlobalHotKey key;
    key.SetActive(false);
    key.SetActive(true); // HotKey 0: nothing to register
    EXPECT_TRUE(state.calls.empty());
    // The fake logs this as key 121 with modifiers 2, in the backend's format.
    key.SetHotKey(16505); // Ctrl+F10
    EXPECT_EQ(state.calls, std::vector<std::string>{"grab 121/2"});
    EXPECT_TRUE(key.Registered());
    key.SetHotKey(122); // another key: the old one is released first
    EXPECT_EQ(state.calls.back(), "grab 122/0");
    // The ungrab comes between the two grabs, so the old key is released before the new one is
    // grabbed.
    EXPECT_EQ(state.calls[1], "ungrab 121");
    EXPECT_EQ(state.grabs.size(), 1u);
    key.SetHotKey(0); // unregisters; Active stays True
    EXPECT_TRUE(state.grabs.empty());
    EXPECT_TRUE(key.Active());
    const auto before = state.calls.size();
    key.SetActive(false); // HotKey 0: calls nothing
    EXPECT_EQ(state.calls.size(), before);
}

TEST_F(HotKeyFixture, ModifierTranslationAndKeyEvent) {
    // Each shift-state flag maps to its own backend MOD_ flag, and combined flags map bitwise.
    EXPECT_EQ(KitHotKeyModifiers(platform::ssShift), platform::MOD_SHIFT);
    EXPECT_EQ(KitHotKeyModifiers(platform::ssAlt | platform::ssCtrl), platform::MOD_ALT | platform::MOD_CONTROL);
    TKitGlobalHotKey key;
    int gotKey = 0;
    platform::TShiftState gotShift = 0;
    // The handler gets the component as sender, the key without modifiers, and the shift state.
    key.OnKeyDown = [&](QObject* sender, int k, platform::TShiftState s) {
        EXPECT_EQ(sender, &key);
        gotKey = k;
        gotShift = s;
    };
    key.SetHotKey(platform::scShift | platform::scAlt | 'A');
    // The key part arrives as 65 ('A') and the Shift and Alt bits together as 5.
    EXPECT_EQ(state.calls.back(), "grab 65/5");
    // DispatchHotKey plays the platform reporting a press under that id; the component turns it
    // back into a key and a shift state.
    platform::DispatchHotKey(IdOf('A'));
    EXPECT_EQ(gotKey, 'A');
    EXPECT_EQ(gotShift, platform::ssShift | platform::ssAlt);
}

TEST_F(HotKeyFixture, OnlyTheFirstOfTwoComponentsWithOneKeyGetsIt) {
    TKitGlobalHotKey first, second;
    first.SetHotKey(120);
    second.SetHotKey(120);
    EXPECT_TRUE(first.Registered());
    // The second component reports no registration, and the fake holds only one grab.
    EXPECT_FALSE(second.Registered());
    EXPECT_EQ(state.grabs.size(), 1u);
    state.taken.push_back(123); // another program holds F12
    TKitGlobalHotKey third;
    // A grab refused by the backend leaves Registered false.
    third.SetHotKey(123);
    EXPECT_FALSE(third.Registered());
}

TEST_F(HotKeyFixture, AnExceptionInTheHandlerReachesTheErrorBox) {
    QStringList shown;
    // The hook receives each error box's title; the previous hook is saved and put back at the
    // end.
    auto previousHook = platform::Application::SetErrorBoxHook([&](const QString& t, const QString&) { shown << t; });
    TKitGlobalHotKey key;
    key.OnKeyDown = [](QObject*, int, platform::TShiftState) { throw std::runtime_error("capture failed"); };
    key.SetHotKey(120);
    platform::DispatchHotKey(IdOf(120));
    // The exception's message arrives with a full stop appended.
    EXPECT_EQ(shown, QStringList{"capture failed."});
    platform::Application::SetErrorBoxHook(previousHook);
}

// A program with one hot key: prints whether it got the key, then "fired" at each press.
const bool registered = qvtest::RegisterHelper("hotkey", [](const std::vector<std::string>& args) {
    // Runs in a child process; args.at(0) is the key number as text, and at and stoi throw when it
    // is missing or not a number.
    int argc = 1;
    char name[] = "hotkey";
    char* argv[] = {name, nullptr};
    // The child needs its own application and event loop to receive presses.
    platform::Application app(argc, argv);
    TKitGlobalHotKey key;
    key.SetActive(true);
    key.OnKeyDown = [](QObject*, int k, platform::TShiftState) {
        // Each line is flushed at once, so the parent sees it while the child keeps running.
        std::printf("fired %d\n", k);
        std::fflush(stdout);
    };
    key.SetHotKey(static_cast<std::uint16_t>(std::stoi(args.at(0))));
    // Printed once, after SetHotKey; the parent waits for this line before sending any key.
    std::printf("registered=%d\n", key.Registered() ? 1 : 0);
    std::fflush(stdout);
    // The event loop runs until the session ends the process.
    return app.exec();
});

// The search resumes one character past each match, so overlapping matches are counted too; "fired
// 120\nfired 120" gives 2.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(KitHotKeyX11, FiresOnceAPressAlsoWithNumAndCapsLock) {
    qvtest::XSession x;
    auto& p = x.Start(qvtest::HelperCommand("hotkey", {"120"}));
    // Waiting for the registration line first ensures no key is sent before the grab exists.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return p.Output().find("registered=") != std::string::npos; }, 60000)) << p.Output();
    ASSERT_NE(p.Output().find("registered=1"), std::string::npos) << p.Output();
    // The helper grabbed key number 120, which the test presses as F9.
    x.Xdotool({"key", "F9"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Count(p.Output(), "fired 120") == 1; }, 30000)) << p.Output();
    // Num_Lock is now on, so F9 must still fire with the lock modifier set.
    x.Xdotool({"key", "Num_Lock", "F9"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Count(p.Output(), "fired 120") == 2; }, 30000)) << p.Output();
    // F9 is pressed with both Caps Lock and Num Lock on, then both are turned off again.
    x.Xdotool({"key", "Caps_Lock", "F9", "Num_Lock", "Caps_Lock"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Count(p.Output(), "fired 120") == 3; }, 30000)) << p.Output();
    // Another key, and F9 with Shift, do not fire.
    x.Xdotool({"key", "F8", "shift+F9", "F9"});
    // The plain F9 is sent after F8 and Shift+F9, so once it has fired the count of 4 shows those
    // two did not.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Count(p.Output(), "fired 120") == 4; }, 30000)) << p.Output();
    EXPECT_EQ(Count(p.Output(), "fired"), 4);
}

TEST(KitHotKeyX11, AKeyAnotherProgramHoldsIsRefusedAndNeverFires) {
    qvtest::XSession x;
    // The holder must report registered=1 before the second helper starts, so it is always the
    // first to grab.
    auto& holder = x.Start(qvtest::HelperCommand("hotkey", {"121"}));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return holder.Output().find("registered=1") != std::string::npos; }, 60000))
        << holder.Output();
    auto& ours = x.Start(qvtest::HelperCommand("hotkey", {"121"}));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return ours.Output().find("registered=") != std::string::npos; }, 60000)) << ours.Output();
    EXPECT_NE(ours.Output().find("registered=0"), std::string::npos) << ours.Output();
    // F10 is the key number 121 both helpers asked for.
    x.Xdotool({"key", "F10"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Count(holder.Output(), "fired 121") == 1; }, 30000)) << holder.Output();
    // Checked only after the holder has fired, so the press has already been delivered.
    EXPECT_EQ(Count(ours.Output(), "fired"), 0);
}

} // namespace
