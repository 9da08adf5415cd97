#include "home_page_model.h"

#include "config/app_config.h"
#include "core/auth/offline_recovery.h"
#include "core/auth/session_service.h"
#include "core/auth/token_storage.h"
#include "core/catalogue/catalogue_cache.h"
#include "core/auth/data_service.h"
#include "core/utils/worker_call.h"
#include "core/platform/url_opener.h"
#include "core/updater/self_update_controller.h"
#include "core/utils/console.h"
#include "features/install_control/install_controller_registry.h"

#include <QScopeGuard>

#include <exception>

namespace mosswick {

namespace {

// The status as the screen names it.
QString statusName(SessionStatus status)
{
    switch (status) {
    case SessionStatus::authenticated:
        return QStringLiteral("authenticated");
    case SessionStatus::unauthenticated:
        return QStringLiteral("unauthenticated");
    case SessionStatus::deactivated:
        return QStringLiteral("deactivated");
    case SessionStatus::offline:
        return QStringLiteral("offline");
    case SessionStatus::error:
        break;
    }
    return QStringLiteral("error");
}

// A plugin's card has no description to show: its entry on the screen carries none.
CatalogueEntries pluginCards(CatalogueEntries plugins)
{
    for (Plugin &plugin : plugins)
        plugin.imageDesc.clear();
    return plugins;
}

QCoro::Task<Catalogue> fetchWithDataService(QPointer<QObject> context)
{
    DataService service;
    Catalogue data = co_await service.fetchPluginsAndPacks(context);
    if (service.failed())
        throw CatalogueUnavailable(QStringLiteral("The catalogue could not be loaded"));
    co_return data;
}

} // namespace

HomePageModel::HomePageModel(QObject *parent)
    : QObject(parent)
    , m_controllers(new InstallControllerRegistry(this))
    , m_plugins(new CatalogueList(this, m_controllers))
    , m_packs(new CatalogueList(this, m_controllers))
    , m_fetch(fetchWithDataService)
    , m_descriptionUrl(updateDescriptionUrl())
    , m_storedFile(AppConfig::storedCatalogueFile())
{
}

HomePageModel::~HomePageModel()
{
    // The screen's going cancels every install still running on it.
    delete std::exchange(m_controllers, nullptr);
    // The update check or download outlives the screen; the controller goes once it is done.
    if (m_selfUpdate && (m_selfUpdate->state() == SelfUpdateController::State::Checking
                         || m_selfUpdate->state() == SelfUpdateController::State::Downloading)) {
        SelfUpdateController *controller = m_selfUpdate;
        controller->setParent(nullptr);
        connect(controller, &SelfUpdateController::stateChanged, controller, [controller] {
            if (controller->state() != SelfUpdateController::State::Checking
                && controller->state() != SelfUpdateController::State::Downloading)
                controller->deleteLater();
        });
    }
}

QString HomePageModel::updateDescriptionUrl()
{
    return AppConfig::updateDescriptionEndpoint();
}

void HomePageModel::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void HomePageModel::setContext(QObject *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

QString HomePageModel::status() const
{
    return statusName(m_status);
}

QObject *HomePageModel::selfUpdateController() const
{
    return m_selfUpdate;
}

QString HomePageModel::loadState() const
{
    if (m_loadsInFlight > 0)
        return QStringLiteral("loading");
    return m_lastLoadFailed ? QStringLiteral("failed") : QStringLiteral("loaded");
}

void HomePageModel::loadStarted()
{
    const QString before = loadState();
    ++m_loadsInFlight;
    if (loadState() != before)
        Q_EMIT loadStateChanged();
}

void HomePageModel::loadEnded(bool failed)
{
    const QString before = loadState();
    --m_loadsInFlight;
    m_lastLoadFailed = failed;
    if (loadState() != before)
        Q_EMIT loadStateChanged();
}

void HomePageModel::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_session)
        m_session = &SessionService::instance();
    connect(m_session, &SessionService::sessionStatus, this, [this](SessionStatus status) { onStatus(status, true); });
    connect(m_session, &SessionService::sessionStatusError, this, &HomePageModel::reportStreamError);

    m_selfUpdate = new SelfUpdateController(m_descriptionUrl, AppConfig::appVersion(), UpdateTrust::ofThisBuild(), this);
    Q_EMIT selfUpdateControllerChanged();

    // The connection check belongs to this screen: it ends when the screen goes.
    m_session->connectSocket(QPointer<QObject>(this));
    showStoredCatalogue();
    loadInitialData();
    onStatus(m_session->currentStatus(), false);
}

void HomePageModel::onStatus(SessionStatus status, bool published)
{
    const bool changed = m_status != status || !m_streamError.isEmpty();
    const bool recovered = m_status == SessionStatus::offline && status == SessionStatus::authenticated;
    m_status = status;
    // The stored catalogue's controls wait for the server's: once it can be reached again, load it.
    if (recovered && m_showsStored && m_loadsInFlight == 0)
        loadInitialData();
    m_streamError.clear();
    if (changed)
        Q_EMIT statusChanged();
    if (status == SessionStatus::deactivated)
        m_session->logout(QPointer<QObject>(context()), true);
    // The server ended the session (a refresh refused while offline checks ran) and no sign-out
    // has told the user: this screen gives way to the login screen, which says why. Only a status
    // the session announces counts: the one it holds at start may be its first check still running.
    if (published && status == SessionStatus::unauthenticated && !m_session->signOutTold())
        m_session->logout(QPointer<QObject>(context()), false, SessionService::sessionEndedNotice());
}

void HomePageModel::reportStreamError(const QString &text)
{
    if (m_streamError == text)
        return;
    m_streamError = text;
    Q_EMIT statusChanged();
}

void HomePageModel::loadInitialData()
{
    load(QStringLiteral("Failed to load data: "));
}

void HomePageModel::onRefresh()
{
    // A reload is the way out of a broken status stream: the sections show the new load.
    if (!m_streamError.isEmpty()) {
        m_streamError.clear();
        Q_EMIT statusChanged();
    }
    refresh();
}

QCoro::Task<> HomePageModel::refresh()
{
    m_storedWanted = false;
    // Both sections show their busy indicators until a catalogue arrives.
    m_plugins->replace({});
    m_packs->replace({});
    co_await load(QStringLiteral("Failed to refresh data: "));
}

// Loads may overlap; each result replaces the lists when it arrives, so the last to arrive stays.
QCoro::Task<> HomePageModel::load(QString failurePrefix)
{
    QPointer<HomePageModel> self(this);
    const Fetch fetch = m_fetch;
    // A sign-out from here on removes the stored catalogue, and this load must not bring it back.
    const quint64 removalsSeen = CatalogueCache::removals();
    loadStarted();
    // Whatever way the load ends, the screen stops waiting for it.
    bool failed = true;
    auto ended = qScopeGuard([&self, &failed] {
        if (self)
            self->loadEnded(failed);
    });
    try {
        const Catalogue data = co_await fetch(QPointer<QObject>(context()));
        if (!self)
            co_return;
        // Replies are ranked as they arrive: preparing them may finish in another order, and
        // the last reply to arrive is the one that stays.
        const quint64 arrival = ++self->m_arrivals;
        // A named lambda, moved in: GCC 12 destroys a temporary coroutine argument twice.
        auto prepare = [data] { return prepareLists(data); };
        PreparedLists lists = co_await runOnWorker(std::move(prepare));
        if (self && arrival > self->m_appliedArrival) {
            self->m_appliedArrival = arrival;
            self->applyLists(std::move(lists));
            self->storeCatalogue(data, removalsSeen);
        }
        failed = false;
    } catch (const CatalogueUnavailable &) {
        // The session has heard why (offline, signed out, a server error); the sections say so.
    } catch (const std::exception &error) {
        if (self)
            Q_EMIT self->snackBar(failurePrefix + QString::fromUtf8(error.what()));
    }
}

HomePageModel::PreparedLists HomePageModel::prepareLists(const Catalogue &data)
{
    // The packs are a copy of their own, so nothing else holding the catalogue shares them.
    return {CatalogueList::prepare(pluginCards(data.plugins)), CatalogueList::prepare(CatalogueEntries(data.packs.cbegin(), data.packs.cend()))};
}

void HomePageModel::refreshState(const Catalogue &data)
{
    applyLists(prepareLists(data));
}

void HomePageModel::applyLists(PreparedLists lists)
{
    // Controllers of items whose cards are not shown learn a bumped version now, not when
    // their card comes back.
    m_controllers->apply(ItemKind::Plugin, lists.plugins.entries);
    m_controllers->apply(ItemKind::Pack, lists.packs.entries);
    // The links are the server's now: the controls may act on them.
    m_controllers->setAwaitingCatalogue(false);
    m_plugins->replacePrepared(std::move(lists.plugins));
    m_packs->replacePrepared(std::move(lists.packs));
    setShowsStored(false);
}

void HomePageModel::applyStoredLists(PreparedLists lists)
{
    if (!m_storedWanted || m_arrivals > 0)
        return;
    m_controllers->setAwaitingCatalogue(true);
    m_controllers->apply(ItemKind::Plugin, lists.plugins.entries);
    m_controllers->apply(ItemKind::Pack, lists.packs.entries);
    // Said before the lists change: the sections draw a stored catalogue without their fade.
    setShowsStored(true);
    m_plugins->replacePrepared(std::move(lists.plugins));
    m_packs->replacePrepared(std::move(lists.packs));
}

void HomePageModel::setShowsStored(bool value)
{
    if (m_showsStored == value)
        return;
    m_showsStored = value;
    Q_EMIT showsStoredCatalogueChanged();
}

QCoro::Task<> HomePageModel::showStoredCatalogue()
{
    QPointer<HomePageModel> self(this);
    const QString file = m_storedFile;
    const std::optional<QString> token = co_await TokenStorage::getAccessToken();
    if (!self || !token || !m_storedWanted || m_arrivals > 0)
        co_return;
    const std::optional<QString> account = CatalogueCache::accountOf(*token);
    if (!account)
        co_return;
    // A named lambda, moved in: GCC 12 destroys a temporary coroutine argument twice.
    auto read = [file, account = *account]() -> std::optional<PreparedLists> {
        const std::optional<Catalogue> stored = CatalogueCache::read(file, account);
        if (!stored)
            return std::nullopt;
        return prepareLists(*stored);
    };
    std::optional<PreparedLists> lists = co_await runOnWorker(std::move(read));
    if (self && lists)
        self->applyStoredLists(std::move(*lists));
}

QCoro::Task<> HomePageModel::storeCatalogue(Catalogue data, quint64 removalsSeen)
{
    const QString file = m_storedFile;
    const std::optional<QString> token = co_await TokenStorage::getAccessToken();
    const std::optional<QString> account = token ? CatalogueCache::accountOf(*token) : std::nullopt;
    if (!account)
        co_return;
    auto write = [file, account = *account, data = std::move(data), removalsSeen] {
        try {
            CatalogueCache::write(file, account, data, removalsSeen);
        } catch (const std::exception &error) {
            consoleLine(QStringLiteral("The catalogue is not kept for the next start: ") + QString::fromUtf8(error.what()));
        }
    };
    co_await runOnWorker(std::move(write));
}

void HomePageModel::onTutorialTap() { openIgnoringFailure(AppConfig::tutorialsPage()); }
void HomePageModel::onGetMoreTap() { openIgnoringFailure(AppConfig::productPage()); }
void HomePageModel::onMyAccountTap() { openIgnoringFailure(AppConfig::webAccountPage()); }
void HomePageModel::onApiAccountTap() { openIgnoringFailure(AppConfig::apiAccountPage()); }

void HomePageModel::onLogoutTap()
{
    m_session->logout(QPointer<QObject>(context()));
}

void HomePageModel::onRetryTap()
{
    if (m_session)
        m_session->offlineRecovery().retryNow();
}

} // namespace mosswick
