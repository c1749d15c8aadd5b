#pragma once
// Posting a worker's message to a QObject as a Qt event of type QEvent::User + the message number.
#include "platform/Message.h"

#include <QEvent>

class QObject;

namespace platform {

// The Qt event type of message msg (0 <= msg <= QEvent::MaxUser - QEvent::User).
QEvent::Type MessageEventType(int msg);

// A posted message. It owns its payload; a payload nobody takes dies with the event, also
// when the receiver is deleted before delivery.
class MessageEvent : public QEvent {
public:
    MessageEvent(int msg, std::intptr_t wParam, std::unique_ptr<MessagePayload> payload, std::uint64_t generation);

    int Msg() const { return static_cast<int>(type()) - static_cast<int>(QEvent::User); }
    std::intptr_t WParam() const { return wParam_; }
    std::uint64_t Generation() const { return generation_; }
    MessagePayload* Payload() const { return payload_.get(); }
    template <class T>
    T* PayloadAs() const { return dynamic_cast<T*>(payload_.get()); }
    std::unique_ptr<MessagePayload> TakePayload() { return std::move(payload_); }
    // Takes the payload when it is a T; otherwise leaves it and returns null.
    template <class T>
    std::unique_ptr<T> TakePayloadAs() {
        T* p = PayloadAs<T>();
        if (!p) return nullptr;
        payload_.release();
        return std::unique_ptr<T>(p);
    }

private:
    std::intptr_t wParam_;
    std::unique_ptr<MessagePayload> payload_;
    std::uint64_t generation_;
};

// Posts from any thread. The receiver must not be deleted during the call (owners stop their
// workers first); deleting it afterwards discards the message and frees the payload.
void PostMessage(QObject* receiver, int msg, std::intptr_t wParam = 0,
                 std::unique_ptr<MessagePayload> payload = nullptr, std::uint64_t generation = 0);

// A MessageTarget for Qt-free workers that posts to one QObject.
class QObjectMessageTarget : public MessageTarget {
public:
    explicit QObjectMessageTarget(QObject* receiver) : receiver_(receiver) {}
    void Post(int msg, std::intptr_t wParam, std::unique_ptr<MessagePayload> payload,
              std::uint64_t generation) override {
        PostMessage(receiver_, msg, wParam, std::move(payload), generation);
    }

private:
    QObject* receiver_;
};

} // namespace platform
