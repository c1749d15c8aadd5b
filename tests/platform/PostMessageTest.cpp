/*
 * PostMessage queues a MessageEvent for a QObject. The event carries a message number, a wParam, a
 * generation and an owned payload. Receiver handles these events in event(), records each one, and
 * takes the payload from it with TakePayloadAs. The tests then check three things: what a worker
 * thread posts arrives in order on the GUI thread; a payload nobody takes is destroyed with its
 * event or its receiver; and GenerationCounter tells results from an earlier request apart from
 * current ones.
 */
#include "platform/Exception.h"
#include "platform/Thread.h"
#include "platform/qt/PostMessage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <vector>

namespace {

// Counts live payloads so a lost one shows up even without the leak checker.
struct Tracked : platform::MessagePayload {
    explicit Tracked(int v) : value(v) { ++live; }
    ~Tracked() override { --live; }
    int value;
    // This count is shared by all tests. Each test must end with it at zero, because
    // PayloadForADeletedReceiverIsFreed checks an absolute count.
    static inline int live = 0;
};

struct Received {
    int msg;
    std::intptr_t wParam;
    std::uint64_t generation;
    int value;
    bool onGuiThread;
};

class Receiver : public QObject {
public:
    std::vector<Received> got;
    std::vector<std::unique_ptr<Tracked>> kept;

protected:
    bool event(QEvent* e) override {
        // Only events at or above QEvent::User are treated as MessageEvents. Everything else goes
        // to the base class.
        if (e->type() < QEvent::User) return QObject::event(e);
        auto* m = static_cast<platform::MessageEvent*>(e);
        auto payload = m->TakePayloadAs<Tracked>();
        // A missing payload is recorded as the value -1.
        got.push_back({m->Msg(), m->WParam(), m->Generation(), payload ? payload->value : -1,
                       QThread::currentThread() == QCoreApplication::instance()->thread()});
        // Kept payloads stay alive, and counted, until the Receiver is destroyed.
        if (payload) kept.push_back(std::move(payload));
        return true;
    }
};

class Poster : public platform::Thread {
public:
    Poster(QObject* to, std::uint64_t generation) : to_(to), generation_(generation) {}
    ~Poster() override {
        // The thread is stopped and joined before to_ can go away.
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override {
        // Message i carries wParam i and a payload with value i, so the order of arrival can be
        // checked.
        for (int i = 0; i < 100; ++i) platform::PostMessage(to_, 0x401, i, std::make_unique<Tracked>(i), generation_);
    }

private:
    QObject* to_;
    std::uint64_t generation_;
};

TEST(PostMessage, WorkerMessagesArriveInOrderOnTheGuiThread) {
    Receiver r;
    {
        Poster worker(&r, 3);
        worker.Resume();
        worker.WaitFor();
    }
    // Posted events wait in the queue until this call dispatches them to r, on the thread that
    // runs the test.
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(r.got[i].msg, 0x401);
        EXPECT_EQ(r.got[i].wParam, i);
        EXPECT_EQ(r.got[i].value, i);
        EXPECT_EQ(r.got[i].generation, 3u);
        EXPECT_TRUE(r.got[i].onGuiThread);
    }
    // Message numbers map to event types as QEvent::User plus the number.
    EXPECT_EQ(platform::MessageEventType(0x400), QEvent::Type(QEvent::User + 0x400));
}

TEST(PostMessage, PayloadForADeletedReceiverIsFreed) {
    auto* r = new Receiver;
    {
        Poster worker(r, 1);
        worker.Resume();
        worker.WaitFor();
    }
    platform::PostMessage(r, 0x400, 0, std::make_unique<Tracked>(-5));
    // There are 100 payloads from the worker plus this one, all still waiting in the queue.
    EXPECT_EQ(Tracked::live, 101);
    delete r;
    // Deleting the receiver drops its pending events, and with them every payload.
    EXPECT_EQ(Tracked::live, 0);
    QCoreApplication::processEvents(); // nothing left to deliver, nothing to crash on
}

TEST(PostMessage, UntakenPayloadDiesWithTheEvent) {
    QObject plain; // its event() ignores user events
    platform::PostMessage(&plain, 0x465, 0, std::make_unique<Tracked>(1));
    QCoreApplication::sendPostedEvents(&plain);
    // The plain QObject ignores the event, so the payload is freed when the event is destroyed.
    EXPECT_EQ(Tracked::live, 0);
}

TEST(PostMessage, StaleGenerationsAreRecognisable) {
    platform::GenerationCounter requests;
    Receiver r;
    const std::uint64_t first = requests.Next();
    platform::PostMessage(&r, 0x400, 0, std::make_unique<Tracked>(1), first);
    const std::uint64_t second = requests.Next(); // the owner restarted its worker before delivery
    platform::PostMessage(&r, 0x400, 0, std::make_unique<Tracked>(2), second);
    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.got.size(), 2u);
    // The first message carries a generation that Next has since replaced, so it counts as stale.
    EXPECT_FALSE(requests.IsCurrent(r.got[0].generation));
    EXPECT_TRUE(requests.IsCurrent(r.got[1].generation));
}

TEST(PostMessage, MessageNumbersOutsideTheUserRangeAreRefused) {
    QObject o;
    // -1 falls below the user range, and MaxUser - User + 1 would map past QEvent::MaxUser.
    EXPECT_THROW(platform::PostMessage(&o, -1), platform::Exception);
    EXPECT_THROW(platform::PostMessage(&o, QEvent::MaxUser - QEvent::User + 1), platform::Exception);
}

} // namespace
