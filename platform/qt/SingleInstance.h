#pragma once
// One running instance per program and user: an instance lock (flock in the runtime folder, freed
// by the kernel when the holder dies) and, held by the first instance, an activation socket that
// only the same user can reach. A second instance hands its text over to the first through the
// socket and ends. Protocol: connect (retrying up to 2 s), send one message (4-byte big-endian
// length + UTF-8 text), wait up to 2 s for the one-byte answer the first sends before acting.
// The answer settles who owns the text: a sender that stops waiting shuts its reading side first,
// so an answer either arrived before that (the first acts) or fails (only the sender acts).
#include "platform/LockedFile.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace platform {

// The process-wide instance lock of name ("<runtime folder>/<name>.lock"): shared by everyone in
// the process who asks for the same name, so one program never holds two locks on one file. Null
// when no lock can be made (no safe runtime folder): one line on stderr says why, once.
std::shared_ptr<InstanceLock> AcquireInstanceLock(const QString& name);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: "qvview" or "qvbrowse". Takes the lock; the first instance listens on
    // "<runtime folder>/<name>.socket".
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;
    // True in the instance that holds the lock, and in one that could not make it (it runs unchecked).
    bool IsFirst() const;
    // Second instance: sends text to the first; true when the first answered in time.
    bool HandOver(const QString& text) const;
    // First instance: called for each message received (on the GUI thread), once the answer has
    // reached a sender still waiting; not called for a sender that gave up. Exceptions go to the
    // application's handler.
    std::function<void(const QString& text)> OnMessage;
    // Largest message accepted (bytes); longer ones are dropped unanswered.
    static constexpr quint32 kMaxMessage = 1u << 20;

private:
    void Listen();
    void Accept();
    void ReadFrom(QLocalSocket* socket);
    QString name_;
    std::shared_ptr<InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
