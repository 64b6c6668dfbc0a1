/*
 * Lets one process per user own the window and lets later ones pass it their file paths. claim
 * takes a file lock in a private folder; the process that gets it calls listen and serves a local
 * socket, while one told Other calls handOver. A message is one line of JSON, answered by a short
 * acknowledgement, and the paths then leave through pathsReceived. The lock, not the socket file,
 * decides who is first, so listen must follow a claim that returned First.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvanta {

namespace {

const char* const AppId = "org.orvanta.Orvanta";
// A hand-over is one line of JSON; a longer one is no orvanta's.
constexpr qint64 MaxMessageBytes = 4 * 1024 * 1024;
constexpr int RetryMs = 100;
// handOver reads up to the newline and compares the whole answer, so both ends must agree on these
// bytes.
const QByteArray Acknowledged = QByteArrayLiteral("ok\n");

// Reads errno, so it must run before another call can change it.
QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Only a process of this user may hand over; the folder already keeps others out, this says so twice.
bool peerIsThisUser(const QLocalSocket& socket) {
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(int(socket.socketDescriptor()), &uid, &gid) == 0 && uid == geteuid();
#endif
}

} // namespace

SingleInstance::SingleInstance(QString lockFolder, QObject* parent)
    : QObject(parent)
    , folder(std::move(lockFolder)) {
    connect(&server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() {
    close();
}

void SingleInstance::close() {
    // The socket goes before the lock. The other way round, a new process could take the lock and
    // serve the same path, and closing here could then remove its socket file.
    server.close();
    if (lockFd >= 0) {
        ::close(lockFd);
        lockFd = -1;
    }
}

QString SingleInstance::defaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        return QDir(runtime).filePath(QString::fromLatin1(AppId));
    }
    // The shared temporary folder needs a name per user: user id 1000 gets "orvanta-1000".
    return QDir(QDir::tempPath()).filePath(QStringLiteral("orvanta-%1").arg(geteuid()));
}

QString SingleInstance::socketPath() const {
    return QDir(folder).filePath(QStringLiteral("window"));
}

bool SingleInstance::makePrivateFolder() {
    const QByteArray path = QFile::encodeName(folder);
    // A folder that already exists is fine at this point; its owner and mode are checked below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = systemError(QStringLiteral("Cannot make the folder"), folder);
        return false;
    }
    // Opened without following a link, so that what is checked is what is used.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(QStringLiteral("Cannot open the folder"), folder);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && info.st_uid == geteuid();
    // 077 covers the permissions of group and others: 0755 leaves 055 and is tightened to 0700,
    // while 0700 leaves 0 and stays.
    if (ok && (info.st_mode & 077) != 0) {
        ok = ::fchmod(fd, 0700) == 0;
    }
    ::close(fd);
    if (!ok) {
        error = QStringLiteral("The folder %1 is not this user's alone.").arg(folder);
    }
    return ok;
}

SingleInstance::Role SingleInstance::claim() {
    if (!makePrivateFolder()) {
        return Role::Unavailable;
    }
    const QString lockPath = QDir(folder).filePath(QStringLiteral("lock"));
    // The lock belongs to the open file, which a started program would inherit; O_CLOEXEC keeps
    // such a program from holding it after this process ends.
    lockFd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        error = systemError(QStringLiteral("Cannot open"), lockPath);
        return Role::Unavailable;
    }
    // Does not wait for the lock. The descriptor stays open because the lock lasts as long as it
    // does; the system drops it even after a crash.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
        return Role::First;
    }
    // Taken before ::close, which may change errno. A lock held elsewhere is a normal outcome and
    // leaves error empty.
    const bool held = errno == EWOULDBLOCK;
    error = held ? QString() : systemError(QStringLiteral("Cannot lock"), lockPath);
    ::close(lockFd);
    lockFd = -1;
    return held ? Role::Other : Role::Unavailable;
}

bool SingleInstance::listen() {
    // A socket file left by a window that crashed answers nobody; the lock says this process owns the name.
    QLocalServer::removeServer(socketPath());
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(socketPath())) {
        error = QStringLiteral("Cannot serve %1: %2").arg(socketPath(), server.errorString());
        return false;
    }
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Data may have arrived before readyRead was connected; an incomplete line is left for the
        // signal.
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxMessageBytes) {
            socket->abort();
        }
        return;
    }
    // Text that is not valid JSON gives an empty object and so an empty list, which is still
    // acknowledged and emitted.
    const QJsonObject message = QJsonDocument::fromJson(socket->readLine(MaxMessageBytes)).object();
    QStringList paths;
    for (const QJsonValue& path : message.value(QStringLiteral("paths")).toArray()) {
        // A relative path would be resolved against this process's working folder, not the
        // sender's, so it is dropped.
        if (path.isString() && QDir::isAbsolutePath(path.toString())) {
            paths.append(path.toString());
        }
    }
    socket->write(Acknowledged);
    // Closes only after the pending acknowledgement has been written.
    socket->disconnectFromServer();
    emit pathsReceived(paths);
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The first window may still be starting: it serves the socket once its window is up.
    for (;;) {
        socket.connectToServer(socketPath());
        // A negative wait would mean no time limit, hence the floor of 0.
        if (socket.waitForConnected(int(std::max<qint64>(0, timeoutMs - clock.elapsed())))) {
            break;
        }
        // Gives up when the next pause would reach the limit: with 3000 ms allowed, a failure at
        // 2900 ms is the last.
        if (clock.elapsed() + RetryMs >= timeoutMs) {
            error = QStringLiteral("No answer from the open window at %1.").arg(socketPath());
            return false;
        }
        QThread::msleep(RetryMs);
    }
    const QJsonObject message{{QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
    // JSON escapes line breaks inside strings, so the added newline is the only one and marks the
    // end, even for a path that contains one.
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    QByteArray answer;
    // The same clock covers connecting and waiting for the answer, so timeoutMs limits both
    // together.
    while (!answer.endsWith('\n') && clock.elapsed() < timeoutMs) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(timeoutMs - clock.elapsed()))) {
            answer += socket.readAll();
        } else if (socket.state() != QLocalSocket::ConnectedState) {
            break;
        }
    }
    if (answer != Acknowledged) {
        error = QStringLiteral("The open window did not take the files.");
        return false;
    }
    return true;
}

} // namespace Orvanta
