#pragma once

#include "core/net/cancel_token.h"
#include "core/platform/installer_launch.h"
#include "update_description.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace mosswick {

// What an update has to show before it is offered.
struct UpdateTrust
{
    // The description must be signed by one of these.
    QList<Ed25519PublicKey> keys;
    // Refuses an installer address that is not HTTPS.
    bool requireHttps = true;
    // Where the newest signed version seen is kept; empty remembers nothing.
    QString newestSeenFile;

    // This build's keys (UpdateSigningKeys), HTTPS unless the environment may override the
    // service's addresses, and the user's own record of the newest version seen.
    static UpdateTrust ofThisBuild();
};

// Checks the web site's archive description for a newer version of the application as soon as it
// is made, and on request downloads the installer with progress and verifies its size and SHA-256
// before anyone may run it. Only a description signed by a trusted key, naming a version newer than
// the running one and no older than any seen before, is offered; any other is refused with one
// console line, and nothing is downloaded. Deciding when to hand the verified file to the
// operating system is the interface's job; launchInstaller checks it once more as it does.
class SelfUpdateController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString newVersion READ newVersion NOTIFY stateChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString installerPath READ installerPath NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // The running version, and the offered installer's size in bytes (-1 when not stated).
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(qint64 downloadSize READ downloadSize NOTIFY stateChanged)
    // Why the last check could not tell (it then reads as up to date); empty after a good check.
    Q_PROPERTY(QString checkError READ checkError NOTIFY stateChanged)

public:
    enum class State { Checking, UpToDate, UpdateAvailable, Downloading, ReadyToInstall, Failed };
    Q_ENUM(State)

    SelfUpdateController(QString descriptionUrl, QString runningVersion, UpdateTrust trust, QObject *parent = nullptr);
    // A download still running stops and removes what it wrote.
    ~SelfUpdateController() override;

    State state() const { return m_state; }
    QString newVersion() const { return m_description.version; }
    QString releaseNotes() const { return m_description.releaseNotes; }
    QString errorText() const { return m_errorText; }
    QString installerPath() const { return m_installerPath; }
    double progress() const { return m_progress; }
    QString currentVersion() const { return m_runningVersion; }
    qint64 downloadSize() const { return m_description.size; }
    QString checkError() const { return m_checkError; }

    // Downloads and verifies the newer version; ends in ReadyToInstall or Failed.
    Q_INVOKABLE void startUpdate();
    // The user chose not to update now.
    Q_INVOKABLE void dismiss();
    // The user asks again (an offer dismissed earlier comes back); ignored while a download runs
    // or a verified installer waits.
    Q_INVOKABLE void checkAgain();

    // Hands the verified installer to the operating system (InstallerLaunch). An installer that
    // no longer matches its signed description is removed and the controller fails with the
    // reason; so does one that cannot be started. Nothing on failure.
    std::optional<InstallerLaunch::Outcome> launchInstaller();

    // The address of the installer may name a folder or a file; only these characters survive.
    static QString safeInstallerFileName(const QString &url);

    // Where the description's signature is published.
    static QString signatureUrl(const QString &descriptionUrl);

Q_SIGNALS:
    void stateChanged();
    void progressChanged();

private:
    QCoro::Task<> check();
    QCoro::Task<QByteArray> fetch(QString url, qint64 maxSize, bool missingIsEmpty);
    void refuse(const QString &why);
    QCoro::Task<> download();
    void setState(State state, const QString &errorText = {});
    void setProgress(double progress);

    QString m_descriptionUrl;
    QString m_runningVersion;
    UpdateTrust m_trust;
    std::unique_ptr<QNetworkAccessManager> m_network; // the check's; each download makes its own
    std::shared_ptr<CancelToken> m_stop = std::make_shared<CancelToken>();
    State m_state = State::Checking;
    UpdateDescription m_description;
    QString m_errorText;
    QString m_checkError;
    QString m_installerPath;
    double m_progress = 0.0;
};

} // namespace mosswick
