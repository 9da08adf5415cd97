/*
 * Drives the login screen: it starts the browser sign-in, tracks whether the waiting face shows,
 * and reports a session store that could not be read. The work begins in componentComplete, once
 * QML has assigned the properties, so that the sign-in service is given the real screen. Until a
 * screen is set, the model stands in for it.
 */
#include "login_page_model.h"

#include "config/app_config.h"
#include "core/seams/notifier.h"
#include "core/auth/oauth_service.h"
#include "core/auth/session_service.h"
#include "core/platform/url_opener.h"

namespace mosswick {

LoginPageModel::LoginPageModel(QObject *parent)
    : QObject(parent)
    , m_oauth(new OAuthService(this))
{
}

LoginPageModel::~LoginPageModel() = default;

void LoginPageModel::setScreen(QObject *screen)
{
    // m_screen is a QPointer: it turns null by itself when the screen is destroyed, without a
    // screenChanged.
    if (m_screen == screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

void LoginPageModel::componentComplete()
{
    m_oauth->handleInitialUri(m_screen ? m_screen.data() : this);
    // A store that cannot be read at start is said, not left as a silent error.
    if (auto *session = SessionService::existingInstance()) {
        // Connected as well as called once, because the problem may already exist now or only turn
        // up later.
        connect(session, &SessionService::storeProblemChanged, this, &LoginPageModel::showStoreProblem);
        showStoreProblem();
    }
}

void LoginPageModel::showStoreProblem()
{
    auto *session = SessionService::existingInstance();
    // At most one message per model, however often the store's problem changes afterwards.
    if (m_storeProblemShown || !session || session->storeProblem().isEmpty())
        return;
    m_storeProblemShown = true;
    if (auto *notifier = Notifier::instance())
        notifier->showSnackBarError(m_screen ? m_screen.data() : this, session->storeProblem());
}

void LoginPageModel::logInWithBrowser()
{
    OAuthService::startOAuthFlow();
    // A repeated press starts the flow again but leaves the state alone, so the signal marks real
    // changes only.
    if (!m_waitingForBrowser) {
        m_waitingForBrowser = true;
        Q_EMIT waitingForBrowserChanged();
    }
}

void LoginPageModel::backToStart()
{
    if (!m_waitingForBrowser)
        return;
    m_waitingForBrowser = false;
    Q_EMIT waitingForBrowserChanged();
}

void LoginPageModel::createAccount()
{
    openIgnoringFailure(AppConfig::signUpEndpoint());
}

} // namespace mosswick
