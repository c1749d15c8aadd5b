// Shared event hooks: registration and slot counts behind a fake installer, guarded fan-out,
// and the Qt events that become each kind.
#include "kit/toolbarx/ThreadHooks.h"

#include <QApplication>
#include <QEvent>
#include <QtGui/qevent.h>
#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace toolbarx;

namespace {

// Takes the place of the real installer, so tests see which slots are installed and removed, and
// in what order.
struct FakeInstaller : THookInstaller {
    std::vector<std::pair<char, int>> log; // '+' slot installed, '-' removed
    void Install(int slot) override { log.push_back({'+', slot}); }
    void Remove(int slot) override { log.push_back({'-', slot}); }
};

// Puts the fake in for each test and restores the installer that was there before. The HookFilter
// test below therefore runs with the real one.
class Hooks : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetHookInstaller(&fake); }
    void TearDown() override { SetHookInstaller(previous_); }
    FakeInstaller fake;

private:
    THookInstaller* previous_ = nullptr;
};

// Shared log of the listeners' calls. Each test clears it before the dispatch it checks.
std::vector<std::string> calls;
// Logs the kind as its number; for example, hkActivateApp appears as "first 0".
void First(THookKind kind, QWidget*, std::intptr_t) { calls.push_back("first " + std::to_string(kind)); }
void Thrower(THookKind, QWidget*, std::intptr_t) {
    calls.push_back("thrower");
    throw std::runtime_error("listener failed");
}
void Last(THookKind kind, QWidget*, std::intptr_t) { calls.push_back("last " + std::to_string(kind)); }
// Removes Last in the middle of a fan-out, so Last must be skipped in that same dispatch.
void RemovesLast(THookKind, QWidget*, std::intptr_t) {
    calls.push_back("removes");
    RemoveThreadHooks(Last);
}
void RemovesItself(THookKind, QWidget*, std::intptr_t) {
    calls.push_back("self");
    RemoveThreadHooks(RemovesItself);
}

// Kinds 0 and 1 use slot 0 and kind 2 uses slot 1. The second registration installs nothing and
// only raises slot 0's count to 2, and the slots come out only at the second removal.
TEST_F(Hooks, SameCallbackTwiceInstallsOnceAndNeedsTwoRemovals) {
    InstallThreadHooks(First, HookKind(hkActivateApp) | HookKind(hkWindowMoved) | HookKind(hkWindowGone));
    InstallThreadHooks(First, HookKind(hkActivateApp) | HookKind(hkWindowMoved) | HookKind(hkWindowGone));
    // kinds 0 and 1 share slot 0
    EXPECT_EQ(fake.log, (std::vector<std::pair<char, int>>{{'+', 0}, {'+', 1}}));
    EXPECT_EQ(HookSlotUseCount(0), 2);
    RemoveThreadHooks(First);
    EXPECT_EQ(fake.log.size(), 2u);
    calls.clear();
    // After one removal, First still hears kind 0.
    DispatchThreadHook(hkActivateApp, nullptr, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 0"}));
    RemoveThreadHooks(First);
    EXPECT_EQ(fake.log, (std::vector<std::pair<char, int>>{{'+', 0}, {'+', 1}, {'-', 0}, {'-', 1}}));
    calls.clear();
    DispatchThreadHook(hkActivateApp, nullptr, 1);
    EXPECT_TRUE(calls.empty());
}

// The second registration asks for hkMouseMove, but it counts the first registration's slot 1
// again instead of installing slot 2. Two removals then take out slot 1, and slot 2 never appears.
TEST_F(Hooks, SecondRegistrationWithOtherKindsCountsByTheFirstKinds) {
    InstallThreadHooks(First, HookKind(hkWindowGone));
    InstallThreadHooks(First, HookKind(hkMouseMove)); // counts slot 1 again, never slot 2
    RemoveThreadHooks(First);
    RemoveThreadHooks(First);
    EXPECT_EQ(fake.log, (std::vector<std::pair<char, int>>{{'+', 1}, {'-', 1}}));
    EXPECT_EQ(HookSlotUseCount(2), 0);
    RemoveThreadHooks(First); // one removal too many lowers nothing below 0
    EXPECT_EQ(HookSlotUseCount(1), 0);
}

// Each callback sees only the kind it registered: First hears mouse move (3), Last hears window
// moved (1), and window gone reaches neither.
TEST_F(Hooks, EachKindReachesOnlyCallbacksThatAskedForIt) {
    InstallThreadHooks(First, HookKind(hkMouseMove));
    InstallThreadHooks(Last, HookKind(hkWindowMoved));
    calls.clear();
    DispatchThreadHook(hkMouseMove, nullptr, 0);
    DispatchThreadHook(hkWindowMoved, nullptr, 0);
    DispatchThreadHook(hkWindowGone, nullptr, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 3", "last 1"}));
    RemoveThreadHooks(First);
    RemoveThreadHooks(Last);
}

// The fan-out goes on past a throwing callback and past callbacks that remove themselves or
// another. A removal takes effect within the same dispatch, so Last never runs and RemovesItself
// is absent from the second dispatch.
TEST_F(Hooks, FailingOrRemovingCallbacksDoNotStopTheFanOut) {
    const THookKinds k = HookKind(hkWindowMoved);
    InstallThreadHooks(First, k);
    InstallThreadHooks(Thrower, k);
    InstallThreadHooks(RemovesItself, k);
    InstallThreadHooks(RemovesLast, k);
    InstallThreadHooks(Last, k);
    calls.clear();
    DispatchThreadHook(hkWindowMoved, nullptr, 0);
    // Last was removed before its turn came
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "thrower", "self", "removes"}));
    calls.clear();
    DispatchThreadHook(hkWindowMoved, nullptr, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "thrower", "removes"}));
    // RemovesItself is already gone. Removing the other three brings slot 0, which kind 1 uses,
    // back to 0.
    for (THookProc p : {First, Thrower, RemovesLast}) RemoveThreadHooks(p);
    EXPECT_EQ(HookSlotUseCount(0), 0);
}

// The real filter on the application.
std::vector<std::pair<THookKind, QWidget*>> seen;
// Listener for the HookFilter test, which runs without a fake installer, so the real application
// filter feeds it.
void Record(THookKind kind, QWidget* w, std::intptr_t) { seen.push_back({kind, w}); }

// Moving a shown widget, sending an application state change and deleting the widget must arrive
// as window moved, activate app and window gone, each with that widget where one applies.
TEST(HookFilter, QtEventsBecomeKinds) {
    InstallThreadHooks(Record, HookKind(hkActivateApp) | HookKind(hkWindowMoved) | HookKind(hkWindowGone));
    seen.clear();
    auto* w = new QWidget;
    w->setGeometry(10, 10, 100, 50);
    w->show();
    w->move(40, 40);
    QApplication::processEvents();
    // The log is searched, since the same event processing may record other events as well.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(hkWindowMoved, w)), seen.end());

    seen.clear();
    // Sent directly to the application object; the application's actual state is never changed.
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &inactive);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, hkActivateApp);

    seen.clear();
    delete w;
    // No processEvents call is made, so window gone must be recorded during the delete itself.
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(hkWindowGone, w)), seen.end());
    RemoveThreadHooks(Record);
}

} // namespace
