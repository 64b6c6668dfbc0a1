#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalSocket;

namespace Orvanta {

// One window per user session. The first orvanta holds a lock in a folder only its user can enter and serves
// a local socket beside it; a later one hands its paths to that window through the socket and exits. The lock
// is the kernel's (flock): it ends with the process that held it, so a crashed window leaves no false owner.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        First,       // this process holds the lock: it opens the window and serves the others
        Other,       // a window is open already
        Unavailable, // no private folder or no lock; the window opens alone
    };

    // folder: where the lock and the socket live; made private to the user when missing.
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/org.orvanta.Orvanta, else orvanta-<uid> in the temporary folder.
    static QString defaultFolder();

    Role claim();
    // First only: serves the socket from now on. False (with errorText) when it cannot.
    bool listen();
    // Other only: gives paths (absolute) to the open window and waits for its answer; false when none came.
    bool handOver(const QStringList& paths, int timeoutMs = HandOverTimeoutMs);
    // Stops serving and lets go of the lock: a later orvanta opens a window of its own.
    void close();
    QString errorText() const { return error; }

    static constexpr int HandOverTimeoutMs = 10000;

signals:
    // Paths a later orvanta handed over (none: it was started without files, show the window).
    void pathsReceived(const QStringList& paths);

private:
    bool makePrivateFolder();
    void accept();
    void read(QLocalSocket* socket);
    QString socketPath() const;

    QString folder;
    QString error;
    int lockFd = -1;
    QLocalServer server;
};

} // namespace Orvanta
