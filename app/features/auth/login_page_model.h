#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

class OAuthService;

// The login screen's state: the sign-in service it owns while it is shown, listening for the
// browser's return links on behalf of `screen` from the moment the screen is complete.
class LoginPageModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *screen READ screen WRITE setScreen NOTIFY screenChanged)
    // A sign-in was started and goes on in the browser: the screen says so and offers to open
    // the browser again or to go back. It does not know whether the browser is still at it.
    Q_PROPERTY(bool waitingForBrowser READ waitingForBrowser NOTIFY waitingForBrowserChanged)

public:
    explicit LoginPageModel(QObject *parent = nullptr);
    ~LoginPageModel() override;

    QObject *screen() const { return m_screen; }
    bool waitingForBrowser() const { return m_waitingForBrowser; }
    void setScreen(QObject *screen);

    void classBegin() override {}
    void componentComplete() override;

    // "Log in with browser": every press starts a new attempt.
    Q_INVOKABLE void logInWithBrowser();
    // Back to "Log in with browser" from the waiting face; a late return link is still accepted.
    Q_INVOKABLE void backToStart();
    // "Create One": the web site's sign-up page; a failure to open it is ignored.
    Q_INVOKABLE void createAccount();

Q_SIGNALS:
    void screenChanged();
    void waitingForBrowserChanged();

private:
    void showStoreProblem();

    QPointer<QObject> m_screen;
    bool m_storeProblemShown = false;
    bool m_waitingForBrowser = false;
    OAuthService *m_oauth;
};

} // namespace mosswick
