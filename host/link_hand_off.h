#pragma once

#include <QObject>
#include <QString>

namespace mosswick {

// Where the host puts the nameapp links of later starts, in the running instance. The
// application's deep-link stream connects to linkReceived.
class LinkHandOff : public QObject
{
    Q_OBJECT

public:
    // Sign-in return links are far shorter; anything longer is not one of ours.
    static constexpr qsizetype maxLinkBytes = 8192;

    static LinkHandOff &instance();

    // A "nameapp:" link (any case) of at most maxLinkBytes in UTF-8, without control characters.
    static bool isAcceptableLink(const QString &link);
    // The first argument that is a nameapp link, or the empty text; also empty when that link is
    // not acceptable, so that no caller ever holds one unchecked.
    static QString linkFromArguments(const QStringList &arguments);

    // Emits linkReceived for an acceptable link; ignores anything else. True when emitted.
    bool deliver(const QString &link);

    // The link this (first) instance was started with, for the stream's initial value.
    QString initialLink() const { return m_initialLink; }
    void setInitialLink(const QString &link);

Q_SIGNALS:
    void linkReceived(const QString &link);

private:
    LinkHandOff() = default;
    QString m_initialLink;
};

} // namespace mosswick
