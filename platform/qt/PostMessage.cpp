#include "platform/qt/PostMessage.h"

#include "platform/Exception.h"

#include <QCoreApplication>
#include <QObject>

namespace platform {

QEvent::Type MessageEventType(int msg) {
    if (msg < 0 || msg > QEvent::MaxUser - QEvent::User)
        throw Exception("Message number out of range: " + std::to_string(msg));
    return static_cast<QEvent::Type>(QEvent::User + msg);
}

MessageEvent::MessageEvent(int msg, std::intptr_t wParam, std::unique_ptr<MessagePayload> payload,
                           std::uint64_t generation)
    : QEvent(MessageEventType(msg)), wParam_(wParam), payload_(std::move(payload)), generation_(generation) {}

void PostMessage(QObject* receiver, int msg, std::intptr_t wParam, std::unique_ptr<MessagePayload> payload,
                 std::uint64_t generation) {
    // The event queue owns the event from here on and deletes it, payload and all, if it is
    // never delivered.
    QCoreApplication::postEvent(receiver, new MessageEvent(msg, wParam, std::move(payload), generation));
}

} // namespace platform
