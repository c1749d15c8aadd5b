#include "platform/qt/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QThread>
#include <QTimer>
#include <QtEndian>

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

// Whether the sender has hung up (all its bytes are read, and the next read would be the end).
bool PeerHasGone(QLocalSocket* socket) {
    if (socket->state() != QLocalSocket::ConnectedState) return true;
    char c;
    return ::recv(static_cast<int>(socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
} // namespace

std::shared_ptr<InstanceLock> AcquireInstanceLock(const QString& name) {
    static std::mutex mutex;
    static QMap<QString, std::weak_ptr<InstanceLock>> locks;
    std::lock_guard guard(mutex);
    if (auto lock = locks.value(name).lock()) return lock;
    auto lock = std::make_shared<InstanceLock>(RuntimePath(name, ".lock").toStdString());
    locks[name] = lock;
    return lock;
}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    lock_ = AcquireInstanceLock(name);
    if (lock_->Held()) Listen();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::IsFirst() const { return lock_->Held(); }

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
    // A sender that stopped waiting for the answer has taken its own way out (the viewer writes
    // its fallback value): acting on the message as well would act twice.
    if (PeerHasGone(socket)) {
        socket->abort();
        return;
    }
    try {
        if (OnMessage) OnMessage(text);
    } catch (const std::exception& e) {
        if (Application* app = Application::Instance()) app->HandleException(this, e);
    }
    socket->write("\1", 1);
    socket->flush();
    socket->disconnectFromServer();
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
            return socket.bytesAvailable() >= 1;
    }
    return true;
}

} // namespace platform
