// The timer pool's schedule, driven tick by tick instead of by the clock.
#include "kit/base/KitApplication.h"

#include "platform/qt/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <climits>
#include <stdexcept>

namespace {

struct Fired {
    std::uint16_t ident;
    int tick;
};

// A pool with interval settable as while loading, and a log of which entry fired on which tick.
struct PoolFixture {
    TKitTimerPool pool;
    std::vector<Fired> log;
    std::function<void(QObject*)> Logger(std::uint16_t ident) {
        return [this, ident](QObject*) { log.push_back({ident, pool.TickCounter()}); };
    }
    std::vector<int> TicksOf(std::uint16_t ident) const {
        std::vector<int> out;
        for (const auto& f : log) {
            if (f.ident == ident) out.push_back(f.tick);
        }
        return out;
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; ++i) pool.DoTick();
    }
};

TEST(KitTimerPool, ScheduleTable) {
    struct Case {
        int multiple, limit, ticks;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {3, 0, 10, {3, 6, 9}},
        {1, 0, 4, {1, 2, 3, 4}},
        {0, 0, 3, {1, 2, 3}},   // a multiple of 0 counts as 1
        {-5, 0, 2, {1, 2}},
        {2, 2, 10, {2, 4}},     // the limit deactivates the entry
    };
    for (const auto& c : cases) {
        PoolFixture f;
        f.pool.Add(7, c.multiple, c.limit, nullptr, f.Logger(7));
        f.Run(c.ticks);
        EXPECT_EQ(f.TicksOf(7), c.expected) << "multiple " << c.multiple << " limit " << c.limit;
    }
}

TEST(KitTimerPool, RunsItsTimerOnlyWhileAnEntryIsActive) {
    PoolFixture f;
    EXPECT_FALSE(f.pool.Running());
    f.pool.Add(1, 1, 2, nullptr, f.Logger(1));
    EXPECT_TRUE(f.pool.Running());
    f.Run(2);
    EXPECT_FALSE(f.pool.IsActive(1));
    EXPECT_FALSE(f.pool.Running()); // the last active entry went
    f.pool.SetActive(1, true);
    EXPECT_TRUE(f.pool.Running());
    EXPECT_EQ(f.pool.TickCounter(), 1);
    f.pool.Remove(1);
    EXPECT_FALSE(f.pool.Running());
}

TEST(KitTimerPool, AClientHandlerAndThePoolsOwnEventGetIdentAndCounter) {
    struct Client : QObject, TKitTimerClient {
        std::vector<std::pair<int, int>> calls;
        void Timer(std::uint16_t ident, int counter) override { calls.emplace_back(ident, counter); }
    } client;
    PoolFixture f;
    std::vector<std::pair<int, int>> poolCalls;
    f.pool.OnTimer = [&](QObject* sender, std::uint16_t ident, int counter) {
        EXPECT_EQ(sender, &f.pool);
        poolCalls.emplace_back(ident, counter);
    };
    f.pool.Add(4, 2, 0, &client);
    f.pool.Add(5, 1, 0, &f.pool);
    f.Run(4);
    EXPECT_EQ(client.calls, (std::vector<std::pair<int, int>>{{4, 1}, {4, 2}}));
    EXPECT_EQ(poolCalls.size(), 4u);
    // The event wins over the client's handler, and gets the client as sender.
    QObject* sender = nullptr;
    f.pool.Add(6, 1, 1, &client, [&](QObject* s) { sender = s; });
    f.Run(1);
    EXPECT_EQ(sender, &client);
    EXPECT_EQ(client.calls.size(), 2u); // tick 5: entry 4 waits, entry 6 went to its event
}

TEST(KitTimerPool, AnExceptionGoesToTheApplicationAndLaterTicksStillRun) {
    QStringList shown;
    auto previous = platform::Application::SetErrorBoxHook([&](const QString& text, const QString&) { shown << text; });
    PoolFixture f;
    int calls = 0;
    f.pool.Add(1, 1, 0, nullptr, [&](QObject*) {
        if (++calls == 1) throw std::runtime_error("boom");
    });
    f.Run(1);
    EXPECT_EQ(shown, QStringList{"boom."});
    // The tick that threw did not advance the counter: the same tick runs again.
    EXPECT_EQ(f.pool.TickCounter(), 1);
    f.Run(2);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(f.pool.TickCounter(), 3);
    platform::Application::SetErrorBoxHook(previous);
}

TEST(KitTimerPool, SuspendedAndReenteredTicksDoNothing) {
    PoolFixture f;
    int nested = 0;
    f.pool.Add(1, 1, 0, nullptr, [&](QObject*) {
        ++nested;
        f.pool.DoTick(); // a nested event loop delivering the next tick
    });
    f.Run(1);
    EXPECT_EQ(nested, 1);
    f.pool.SetSuspended(true);
    f.Run(3);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(f.pool.TickCounter(), 2);
}

TEST(KitTimerPool, MinIntervalIsSetOnlyWhileLoading) {
    TKitApplication app;
    EXPECT_EQ(app.TimerPool()->MinInterval(), 50);
    TKitTimerPool pool;
    pool.SetMinInterval(10);
    EXPECT_EQ(pool.MinInterval(), 1000);
}

TEST(KitTimerPool, RealTimerDrivesTheTicks) {
    TKitApplication app;
    int fired = 0;
    app.TimerPool()->Add(1, 1, 3, nullptr, [&](QObject*) { ++fired; });
    QDeadlineTimer deadline(5000);
    while (fired < 3 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(app.TimerPool()->Running());
}

} // namespace
