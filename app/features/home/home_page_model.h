#pragma once

#include "core/errors.h"
#include "core/auth/session_status.h"
#include "core/catalogue/catalogue.h"
#include "features/install_control/install_controller_registry.h"
#include "features/catalogue/catalogue_list.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace mosswick {

class SelfUpdateController;
class SessionService;

// A load that ended without a catalogue for a reason the session already handles (offline, a
// failed sign-in, a server error): the screen shows the failure without a snack bar.
class CatalogueUnavailable : public Error
{
    using Error::Error;
};

// The state behind one home screen: the catalogue lists it shows, the session status it follows
// and the self-update check it starts. The screen owns its lists; every load replaces them whole.
class HomePageModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The screen's item, through which sign-out finds the screen to replace.
    Q_PROPERTY(QObject *context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(mosswick::CatalogueList *plugins READ plugins CONSTANT)
    Q_PROPERTY(mosswick::CatalogueList *packs READ packs CONSTANT)
    // The cards' install controllers; they live as long as the screen.
    Q_PROPERTY(mosswick::InstallControllerRegistry *controllers READ controllers CONSTANT)
    // "authenticated", "unauthenticated", "deactivated", "offline" or "error".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString streamError READ streamError NOTIFY statusChanged)
    Q_PROPERTY(QObject *selfUpdateController READ selfUpdateController NOTIFY selfUpdateControllerChanged)
    // How the catalogue's loads stand: "loading" while one is in flight, else "failed" when the
    // last to end failed, else "loaded". Lets an empty section tell waiting, failure and nothing.
    Q_PROPERTY(QString loadState READ loadState NOTIFY loadStateChanged)
    // The lists are the account's catalogue stored at an earlier start, shown until the server's
    // arrives; meanwhile the cards' controls start nothing.
    Q_PROPERTY(bool showsStoredCatalogue READ showsStoredCatalogue NOTIFY showsStoredCatalogueChanged)

public:
    using Fetch = std::function<QCoro::Task<Catalogue>(QPointer<QObject> context)>;

    explicit HomePageModel(QObject *parent = nullptr);
    ~HomePageModel() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QObject *context() const { return m_context ? m_context.data() : const_cast<HomePageModel *>(this); }
    void setContext(QObject *context);
    CatalogueList *plugins() const { return m_plugins; }
    CatalogueList *packs() const { return m_packs; }
    InstallControllerRegistry *controllers() const { return m_controllers; }
    QString status() const;
    QString streamError() const { return m_streamError; }
    QObject *selfUpdateController() const;
    QString loadState() const;
    bool showsStoredCatalogue() const { return m_showsStored; }

    // Seams for tests and benchmarks; each takes effect at start().
    void setSessionService(SessionService *session) { m_session = session; }
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setUpdateDescriptionUrl(const QString &url) { m_descriptionUrl = url; }
    void setStoredCatalogueFile(const QString &file) { m_storedFile = file; }

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Session, self-update check, live connection, first load: in this order.
    void start();

    Q_INVOKABLE void loadInitialData();
    Q_INVOKABLE void onRefresh();
    Q_INVOKABLE void onTutorialTap();
    Q_INVOKABLE void onGetMoreTap();
    Q_INVOKABLE void onMyAccountTap();
    // The offline view's "My Account": the account page of the API server, not of the web site.
    Q_INVOKABLE void onApiAccountTap();
    Q_INVOKABLE void onLogoutTap();
    // The offline view's Retry: asks the session to check the connection now.
    Q_INVOKABLE void onRetryTap();
    void refreshState(const Catalogue &data);
    // The screen's lists made from a catalogue: pure, so a large one is made on a worker.
    struct PreparedLists
    {
        CatalogueList::Prepared plugins;
        CatalogueList::Prepared packs;
    };
    static PreparedLists prepareLists(const Catalogue &data);
    // Swaps in lists made by prepareLists; the only part of a load on the UI thread.
    void applyLists(PreparedLists lists);
    // Shows the stored catalogue, unless a load has answered or a refresh was asked for since.
    void applyStoredLists(PreparedLists lists);
    // The status stream failed; the screen shows the error until a status arrives again or the
    // user reloads.
    void reportStreamError(const QString &text);

    QCoro::Task<> load(QString failurePrefix);
    QCoro::Task<> refresh();
    // Reads the signed-in account's stored catalogue and shows it (see applyStoredLists).
    QCoro::Task<> showStoredCatalogue();

    static QString updateDescriptionUrl();

Q_SIGNALS:
    void nameChanged();
    void contextChanged();
    void statusChanged();
    void selfUpdateControllerChanged();
    void loadStateChanged();
    void showsStoredCatalogueChanged();
    // A plain snack bar of the screen (not a styled notification).
    void snackBar(const QString &text);

private:
    // published: the session announced the status now; otherwise it is only the one it holds
    // (at start, before its first check may have ended).
    void onStatus(SessionStatus status, bool published);
    void loadStarted();
    void loadEnded(bool failed);
    void setShowsStored(bool value);
    QCoro::Task<> storeCatalogue(Catalogue data, quint64 removalsSeen);

    QString m_name;
    QPointer<QObject> m_context;
    InstallControllerRegistry *m_controllers;
    CatalogueList *m_plugins;
    CatalogueList *m_packs;
    SessionService *m_session = nullptr;
    SessionStatus m_status = SessionStatus::authenticated;
    QString m_streamError;
    SelfUpdateController *m_selfUpdate = nullptr;
    Fetch m_fetch;
    QString m_descriptionUrl;
    bool m_started = false;
    quint64 m_arrivals = 0;
    quint64 m_appliedArrival = 0;
    int m_loadsInFlight = 0;
    bool m_lastLoadFailed = false;
    QString m_storedFile;
    bool m_showsStored = false;
    // Cleared by a refresh: the user asked for the server's catalogue, not a stored one.
    bool m_storedWanted = true;
};

} // namespace mosswick
