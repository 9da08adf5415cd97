#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace mosswick {

// One running instance per user session. The first start holds a lock file in the user's runtime
// folder and listens on a local socket beside it; a later start finds the lock taken and hands
// its link over the socket. Two simultaneous starts cannot both take the lock. Where the folder's
// path is too long for a socket path, the socket takes a name in Linux's abstract namespace, and
// both ends check that the other runs as this user; elsewhere there is then no socket at all.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // An empty runtime folder: no rule; claim() succeeds and listen() fails.
    explicit SingleInstance(QString runtimeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR, else this user's private temporary folder (PrivateFolder); empty when
    // that folder cannot be used safely (another user's, a link): the start then runs as a first
    // instance without the rule, as when no lock can be had at all.
    static QString defaultRuntimeFolder();

    QString lockFilePath() const;
    // The socket's path in the runtime folder, or its abstract name (usesAbstractName()); empty
    // when it has no private place.
    QString serverName() const;
    bool usesAbstractName() const;

    // Takes the lock without waiting; true makes this the first instance. Needs no application
    // object, so that a later start decides before it brings up a user interface.
    bool claim();
    // The first instance listens for later starts. Needs the application object.
    bool listen();

    // A later start: hands the link (empty: only bring the window forward) to the first instance.
    // False when no first instance answered within a few seconds; the link is then lost.
    QCoro::Task<bool> handOff(QString link);

Q_SIGNALS:
    // A later start reached this instance; link is an acceptable nameapp link or empty.
    void messageReceived(const QString &link);

private:
    void acceptConnections();
    void readMessage(QLocalSocket *socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace mosswick
