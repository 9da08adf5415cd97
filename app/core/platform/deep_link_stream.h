#pragma once

#include <QObject>
#include <QString>

namespace mosswick {

// The running instance's stream of `nameapp:` links. The host delivers each link it receives
// (from the command line of a second start) with deliver(); listeners follow linkReceived.
class DeepLinkStream : public QObject
{
    Q_OBJECT
public:
    static DeepLinkStream &instance();

    // Hands one link to every current listener. Links delivered with no listener are not kept.
    void deliver(const QString &link);
    // The stream failed; listeners decide what the user sees.
    void deliverError(const QString &error);
    // The stream will deliver nothing more.
    void finish();

    // The link this process was started with, if any (set by the host from the command line).
    QString initialLink() const { return m_initialLink; }
    void setInitialLink(const QString &link);

Q_SIGNALS:
    void linkReceived(const QString &link);
    void streamError(const QString &error);
    void finished();
    void initialLinkChanged();

private:
    using QObject::QObject;

    QString m_initialLink;
};

} // namespace mosswick
