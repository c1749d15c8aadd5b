/*
 * Exercises the worker thread base and the fake tick clock. Spinner loops until its terminate flag
 * is set and then leaves 7 as its return value, so the tests can check three things: Resume starts
 * it, Terminate stops it, and WaitFor hands that value to every waiter. Thrower lets an exception
 * escape Execute so the test can read it back afterwards. The clock test nests fakes and reads the
 * tick count from another thread.
 */
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Spins until terminated, as workers poll their abort flag.
class Spinner : public platform::Thread {
public:
    // The destructor stops and joins the thread itself, so a test that fails before its own
    // Terminate still leaves no worker running past the object.
    ~Spinner() override {
        Terminate();
        WaitFor();
    }
    std::atomic<int> rounds{0};

protected:
    void Execute() override {
        while (!Terminated()) {
            ++rounds;
            std::this_thread::yield();
        }
        // 7 tells a run that reached its end apart from the 0 that WaitFor returns for a thread
        // never started.
        SetReturnValue(7);
    }
};

class Thrower : public platform::Thread {
protected:
    void Execute() override { throw platform::Exception("worker failed"); }
};

TEST(Thread, StartsOnlyOnResumeAndStopsOnTerminate) {
    Spinner t;
    EXPECT_FALSE(t.Started());
    EXPECT_EQ(t.WaitFor(), 0) << "waiting for a thread never started returns at once";
    EXPECT_EQ(t.rounds, 0);
    t.Resume();
    t.Resume(); // a second Resume is harmless
    while (t.rounds < 10) std::this_thread::yield();
    EXPECT_FALSE(t.Finished());
    t.Terminate();
    EXPECT_TRUE(t.Terminated());
    EXPECT_EQ(t.WaitFor(), 7);
    EXPECT_TRUE(t.Finished());
}

TEST(Thread, TwoWaitersBothReturn) {
    Spinner t;
    t.Resume();
    std::thread other([&] { t.WaitFor(); });
    t.Terminate();
    EXPECT_EQ(t.WaitFor(), 7);
    other.join();
}

TEST(Thread, ExceptionInExecuteIsKept) {
    Thrower t;
    t.Resume();
    t.WaitFor();
    ASSERT_TRUE(t.FatalException());
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "worker failed");
    }
}

TEST(Clock, FakeClockIsSeenByEveryThreadAndRemoved) {
    const std::uint64_t before = platform::GetTickCount();
    {
        platform::FakeClock clock(1000);
        EXPECT_EQ(platform::GetTickCount(), 1000u);
        clock.Advance(49);
        std::uint64_t seen = 0;
        std::thread([&] { seen = platform::GetTickCount(); }).join();
        EXPECT_EQ(seen, 1049u);
        {
            platform::FakeClock inner(5);
            EXPECT_EQ(platform::GetTickCount(), 5u);
        }
        EXPECT_EQ(platform::GetTickCount(), 1049u) << "the outer fake comes back";
    }
    EXPECT_GE(platform::GetTickCount(), before);
}

} // namespace
