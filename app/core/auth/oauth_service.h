#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace mosswick {

// The client side of the browser sign-in (authorization code with PKCE, S256). The login screen
// owns one instance while it is shown: it listens for `nameapp:` return links, checks the state,
// trades the code for tokens and hands them to the session service.
class OAuthService : public QObject
{
    Q_OBJECT
public:
    struct Tokens
    {
        QString accessToken;
        QString refreshToken;
    };

    explicit OAuthService(QObject *parent = nullptr);
    ~OAuthService() override; // cancels the subscription

    static QString authEndpoint();
    static QString tokenEndpoint();

    static QString generateCodeVerifier();
    static QString generateCodeChallenge(const QString &verifier);
    static QString generateState();
    static std::optional<QString> pendingCodeVerifier();
    static void setPendingCodeVerifier(std::optional<QString> verifier);

    // Starts a browser sign-in; never raises.
    static QCoro::Task<> startOAuthFlow();
    // The sign-in's time limits; tests shorten them.
    struct Durations
    {
        // A rejected link starts a new attempt by itself at most once per this interval, so that
        // a hostile page sending bad links cannot keep opening the browser.
        std::chrono::milliseconds automaticStartInterval = std::chrono::seconds(10);
        // The code exchange request, reply included.
        std::chrono::milliseconds codeExchange = std::chrono::seconds(10);
    };
    static Durations durations();
    static void setDurations(const Durations &durations);
    static void forgetAutomaticStarts();
    // Raises Error "Lỗi khi đổi mã!" unless the server answers 201.
    static QCoro::Task<Tokens> exchangeCodeForToken(QString code);

    // Listens for return links on behalf of the screen `context`.
    void handleInitialUri(QObject *context);
    void cancelSubscription();
    bool isSubscribed() const { return !m_linkSubscription.isEmpty(); }

    void showErrorDialog(QObject *context, const QString &code);

private:
    QCoro::Task<> handleLink(QString link);

    QList<QMetaObject::Connection> m_linkSubscription;
    QPointer<QObject> m_context;
};

} // namespace mosswick
