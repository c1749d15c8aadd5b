#include "platform/qt/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kHandOverMs = 2000;
constexpr int kIdleClientMs = 5000;

QString RuntimePath(const QString& name, const char* suffix) {
    return QString::fromStdString(RuntimeFolder()) + '/' + name + QLatin1String(suffix);
}

// The socket's folder is private already; the peer check keeps another user out even if it is not.
bool PeerIsUs(QLocalSocket* socket) {
    ucred cred {};
    socklen_t len = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// The answer is the hand-over's point of no return: it goes through only while the sender still
// waits. A sender that gave up has shut its reading side (or hung up), so the send fails and the
// sender's own way out (the viewer's fallback value) is the only one taken.
bool Answer(QLocalSocket* socket) {
    if (socket->state() != QLocalSocket::ConnectedState) return false;
    const char yes = 1;
    return ::send(static_cast<int>(socket->socketDescriptor()), &yes, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
}

// Stops waiting for the answer. Shutting the reading side makes any later answer fail at the
// first instance, which then leaves the text alone; an answer that came before still counts.
bool GiveUp(QLocalSocket& socket) {
    if (socket.bytesAvailable() >= 1) return true;
    const auto fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0) return false;
    ::shutdown(fd, SHUT_RD);
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 1;
}
} // namespace

std::shared_ptr<InstanceLock> AcquireInstanceLock(const QString& name) {
    static std::mutex mutex;
    static QMap<QString, std::weak_ptr<InstanceLock>> locks;
    static QSet<QString> refused;
    std::lock_guard guard(mutex);
    if (auto lock = locks.value(name).lock()) return lock;
    try {
        auto lock = std::make_shared<InstanceLock>(RuntimePath(name, ".lock").toStdString());
        locks[name] = lock;
        return lock;
    } catch (const std::exception& e) {
        // No safe place for the lock is no reason not to run: the program runs unchecked, and says so once.
        if (!refused.contains(name)) {
            refused.insert(name);
            std::fprintf(stderr, "%s: running without the single-instance check: %s\n", qPrintable(name), e.what());
        }
        return nullptr;
    }
}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    lock_ = AcquireInstanceLock(name);
    if (lock_ && lock_->Held()) Listen();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::IsFirst() const { return !lock_ || lock_->Held(); }

void SingleInstance::Listen() {
    const QString path = RuntimePath(name_, ".socket");
    // We hold the lock, so a socket file left there belongs to a dead instance.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        qWarning("SingleInstance: cannot listen on %s: %s", qPrintable(path), qPrintable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

void SingleInstance::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsUs(socket)) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(kIdleClientMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        ReadFrom(socket);
    }
}

void SingleInstance::ReadFrom(QLocalSocket* socket) {
    if (socket->bytesAvailable() < 4) return;
    uchar head[4];
    socket->peek(reinterpret_cast<char*>(head), 4);
    const quint32 size = qFromBigEndian<quint32>(head);
    if (size > kMaxMessage) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < 4 + static_cast<qint64>(size)) return;
    socket->read(4);
    const QString text = QString::fromUtf8(socket->read(size));
    socket->disconnect(this);
    // Answered before acting: acting may take long (an error box waits for the user), and a
    // sender that stopped waiting meanwhile would hand the same text over a second time.
    const bool taken = Answer(socket);
    socket->disconnectFromServer();
    if (!taken) return;
    try {
        if (OnMessage) OnMessage(text);
    } catch (const std::exception& e) {
        if (Application* app = Application::Instance()) app->HandleException(this, e);
    }
}

bool SingleInstance::HandOver(const QString& text) const {
    const QString path = RuntimePath(name_, ".socket");
    const QByteArray utf8 = text.toUtf8();
    if (static_cast<quint64>(utf8.size()) > kMaxMessage) return false;
    QLocalSocket socket;
    QDeadlineTimer deadline(kHandOverMs);
    // The first instance may still be starting up: retry until its socket answers.
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    uchar head[4];
    qToBigEndian<quint32>(static_cast<quint32>(utf8.size()), head);
    socket.write(reinterpret_cast<const char*>(head), 4);
    socket.write(utf8);
    if (!socket.waitForBytesWritten(kHandOverMs)) return false;
    QDeadlineTimer answer(kHandOverMs);
    while (socket.bytesAvailable() < 1) {
        if (answer.hasExpired() || !socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, answer.remainingTime()))))
            return GiveUp(socket);
    }
    return true;
}

} // namespace platform
