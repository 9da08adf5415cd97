/*
 * Exercises the home screen's model with scripted catalogue fetches, so that a test decides when
 * each reply arrives and whether it fails. Most tests build a model with makeHome(), start it,
 * change the session's status or ask for a refresh, and then watch the lists, the load state, the
 * snack bars and the calls noted by the fake user interface. One session service is shared by the
 * run and set back to authenticated before each test; the two socket tests make their own. Fetches
 * are coroutines that may outlast the model or the test, so they keep what they need in their own
 * frame.
 */
#include "features/home/home_page_model.h"

#include "core/errors.h"

#include "config/app_config.h"
#include "core/catalogue/catalogue_cache.h"
#include "features/catalogue/section_model.h"
#include "features/install_control/install_remove_controller.h"

#include "core/seams/notifier.h"
#include "core/auth/offline_recovery.h"
#include "core/auth/session_service.h"
#include "core/seams/ui_navigator.h"
#include "core/platform/device_sources.h"
#include "core/platform/memory_secure_store.h"
#include "core/platform/url_opener.h"
#include "core/socketio/socket_io_client.h"
#include "await_task.h"
#include "fake_device_sources.h"
#include "fake_socket_io_server.h"
#include "fake_ui.h"
#include "session_fixture.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <memory>

using namespace mosswick;

namespace {

// Ids follow the position and titles the tag: catalogue(2, 3, "a") gives plugins 100 and 101
// titled a0 and a1, and packs 200 to 202 titled a0 to a2. Two catalogues with different tags
// therefore describe the same items renamed, which the stored-catalogue test builds on. More than
// 100 plugins would run into the packs' ids.
Catalogue catalogue(int plugins, int packs, const QString &tag)
{
    Catalogue data;
    for (int i = 0; i < plugins; ++i)
        data.plugins.append(Plugin::fromJson({{"id", 100 + i}, {"title", (tag + QString::number(i)).toStdString()}}, ItemKind::Plugin));
    for (int i = 0; i < packs; ++i)
        data.packs.append(Pack::fromJson({{"id", 200 + i}, {"title", (tag + QString::number(i)).toStdString()}}, ItemKind::Pack));
    return data;
}

// Fetches that answer after a delay of the test's choosing, in call order.
struct ScriptedFetches
{
    // The tests fill this by position: delay, data, failure, unavailable, held. If both kinds of
    // failure are set, unavailable wins, as fetch() looks at it first.
    struct Reply
    {
        int delayMs;
        Catalogue data;
        QString failure;
        // Fails the way the catalogue service does: the session has been told, no snack bar.
        bool unavailable = false;
        // Answers only once the test calls releaseHeld(), whatever the delay.
        bool held = false;
    };
    // Picked by call number and never removed. A call beyond the end gets an empty catalogue after
    // a zero delay, so tests that don't care about the lists leave this empty.
    QList<Reply> replies;
    // Goes up when a fetch begins, while answered goes up when its wait is over; the difference is
    // the fetches still on their way.
    int calls = 0;
    // Shared with the fetches, which may end after the test that made them.
    std::shared_ptr<int> answered = std::make_shared<int>(0);
    // Held replies wait on this timer, so the object must live until they have been released.
    QTimer release;

    // The gate runs for a day unless releaseHeld() cuts it short.
    ScriptedFetches()
    {
        // The timer has to be running before a held fetch awaits it, because QCoro does not
        // suspend on an inactive timer. Being single-shot, the gate is spent once released: a
        // reply held after that would pass straight through.
        release.setSingleShot(true);
        release.start(std::chrono::hours(24));
    }
    // Only restarts the timer at zero. The held fetch goes on when the event loop next runs, not
    // inside this call, so the test has to wait for it.
    void releaseHeld() { release.start(0); }

    HomePageModel::Fetch fetch()
    {
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine's
        // frame. If the model is deleted during the wait, the lambda it was given can go with it,
        // and reading `this` afterwards would be invalid.
        return [this](QPointer<QObject>) -> QCoro::Task<Catalogue> {
            // Copied into the coroutine: nothing of `this` is touched once it waits.
            const std::shared_ptr<int> counter = answered;
            // The counter moves on before any waiting, so overlapping fetches take different
            // replies: with three scripted, calls 0, 1 and 2 get one each.
            const Reply reply = replies.value(calls++, Reply{0, {}, {}});
            if (reply.held)
                co_await release; // ends when releaseHeld() restarts it at zero
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(reply.delayMs));
            // Counted before the throws below, so a failed reply counts as answered too.
            ++*counter;
            if (reply.unavailable)
                throw CatalogueUnavailable(QStringLiteral("unavailable"));
            if (!reply.failure.isEmpty())
                throw Error(reply.failure);
            co_return reply.data;
        };
    }
};

// A fetch that answers when the test opens it: the stored catalogue can be looked at meanwhile.
class GatedFetch : public QObject
{
    Q_OBJECT
public:
    // Read when the gate opens, not when the fetch is called, so it can be set or changed up to
    // then.
    Catalogue data;
    int calls = 0;

    // The signal wakes the fetches waiting at that moment; one begun later waits for the next
    // emission.
    HomePageModel::Fetch fetch()
    {
        return [this](QPointer<QObject>) -> QCoro::Task<Catalogue> {
            ++calls;
            // A local in the coroutine's frame, taken before the wait. If the gate object is gone
            // on waking, the fetch yields an empty catalogue and does not follow a dangling
            // pointer.
            QPointer<GatedFetch> self(this);
            co_await qCoro(this, &GatedFetch::opened);
            co_return self ? self->data : Catalogue{};
        };
    }

Q_SIGNALS:
    void opened();
};

// Rebuilds each entry under its old id and title with a version and a link, so pack 200 gets a
// link ending in k200.zip. Other fields are not carried over. The argument is a copy; the caller's
// catalogue stays as it was.
Catalogue withLinks(Catalogue data)
{
    for (Plugin &plugin : data.plugins)
        plugin = Plugin::fromJson({{"id", plugin.id}, {"title", plugin.title.toStdString()}, {"version", "2.0"},
                                   {"linkDownload", "http://x/p" + std::to_string(plugin.id) + ".zip"}}, ItemKind::Plugin);
    for (Pack &pack : data.packs)
        pack = Pack::fromJson({{"id", pack.id}, {"title", pack.title.toStdString()}, {"version", "2.0"},
                               {"bannerImage", "images/b.png"}, {"linkDownload", "http://x/k" + std::to_string(pack.id) + ".zip"}}, ItemKind::Pack);
    return data;
}

// An empty list gives an empty string, so tests can poll this while a refresh has the list
// cleared; first() alone may not be called on an empty list.
QString firstTitle(const CatalogueList *list)
{
    return list->entries().isEmpty() ? QString() : list->entries().first().title;
}

} // namespace

// Lets a whole reply be a column of a data-driven test. The macro specialises a Qt template and so
// must stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ScriptedFetches::Reply)

class TestHomePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SessionEnvironment> m_env;
    // Installed both as navigator and as notifier, so redirects and notices land in one list of
    // calls, in the order they came.
    std::shared_ptr<test::FakeUi> m_ui;
    std::shared_ptr<test::FakeUrlOpener> m_opener;
    // Not owned: test::quietSessionService() hands out a reference, and the same service is used
    // by the whole run.
    SessionService *m_session = nullptr;

    // Sets everything before start(), which is left to the caller so that spies can be attached
    // first. The fetches are captured by address: declare them before the model, so that the model
    // is destroyed first.
    std::unique_ptr<HomePageModel> makeHome(ScriptedFetches &fetches)
    {
        auto home = std::make_unique<HomePageModel>();
        home->setName(QStringLiteral("Ann"));
        home->setSessionService(m_session);
        home->setFetch(fetches.fetch());
        // Nothing answers here: the update check ends quietly.
        home->setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:9/updater/app-archive.json"));
        return home;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<test::SessionEnvironment>();
        DeviceSources::setInstance(std::make_shared<test::FakeDeviceSources>());
        m_session = &test::quietSessionService();
        // Waits until the session's own first check is over and its socket has stopped opening; a
        // late result could otherwise overwrite a status set by a test.
        test::await(m_session->initialCheckDone());
        QTRY_VERIFY(!m_session->socket().opening());
    }
    // New fakes start with empty lists, so a test may compare all recorded calls. The status comes
    // last: earlier tests leave the shared session offline, deactivated or unauthenticated.
    void init()
    {
        m_ui = std::make_shared<test::FakeUi>();
        UiNavigator::setInstance(m_ui);
        Notifier::setInstance(m_ui);
        m_opener = std::make_shared<test::FakeUrlOpener>();
        UrlOpener::setInstance(m_opener);
        m_session->updateSessionStatus(SessionStatus::authenticated);
    }
    void cleanupTestCase()
    {
        // Each screen had the session connect; its connection check went with the screen.
        QVERIFY(!m_session->connectionCheckPending());
        UiNavigator::setInstance(nullptr);
        Notifier::setInstance(nullptr);
        UrlOpener::setInstance(nullptr);
    }

    void initialLoadFillsTheLists()
    {
        ScriptedFetches fetches;
        fetches.replies = {{10, catalogue(2, 3, "a"), {}}};
        auto home = makeHome(fetches);
        home->start();
        QVERIFY(home->selfUpdateController());
        QTRY_COMPARE(home->plugins()->count(), 2);
        // Read without waiting: once the plugins are there, the packs must be too.
        QCOMPARE(home->packs()->count(), 3);
        QCOMPARE(fetches.calls, 1);
    }

    // A pack's card offers its description; a plugin's card has none to show, whatever the
    // record carries. The catalogue itself keeps both.
    void onlyPackCardsCarryADescription()
    {
        Catalogue data;
        data.plugins << Plugin::fromJson({{"id", 1}, {"title", "P"}, {"imageDesc", "plugin text"}}, ItemKind::Plugin);
        data.packs << Pack::fromJson({{"id", 2}, {"title", "K"}, {"imageDesc", "pack text"}}, ItemKind::Pack);
        const HomePageModel::PreparedLists lists = HomePageModel::prepareLists(data);
        QCOMPARE(lists.plugins.entries.first().imageDesc, QString());
        QCOMPARE(lists.packs.entries.first().imageDesc, QStringLiteral("pack text"));
        QCOMPARE(data.plugins.first().imageDesc, QStringLiteral("plugin text"));
    }

    // Two refreshes overlap, the first answering after 300 ms and the second after 50 ms. Replies
    // are applied as they arrive, so the lists show "second0" and about 250 ms later "first0",
    // though that request is the older one.
    void refreshEmptiesAtOnceAndLastArrivalWins()
    {
        ScriptedFetches fetches;
        fetches.replies = {{0, catalogue(1, 1, "initial"), {}},
                           {300, catalogue(1, 1, "first"), {}},
                           {50, catalogue(1, 1, "second"), {}}};
        auto home = makeHome(fetches);
        home->start();
        QTRY_COMPARE(firstTitle(home->plugins()), QStringLiteral("initial0"));
        home->onRefresh();
        // Checked with no event loop in between, so onRefresh() itself must clear the lists.
        QCOMPARE(home->plugins()->count(), 0);
        QCOMPARE(home->packs()->count(), 0);
        home->onRefresh();
        QCOMPARE(fetches.calls, 3);
        // The second refresh answers first; the first one's reply comes last and stays.
        QTRY_COMPARE(firstTitle(home->plugins()), QStringLiteral("second0"));
        QTRY_COMPARE(firstTitle(home->plugins()), QStringLiteral("first0"));
        QCOMPARE(firstTitle(home->packs()), QStringLiteral("first0"));
    }

    void failedLoadsShowPlainSnackBars_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QString>("text");
        QTest::newRow("initial load") << false << "Failed to load data: boom";
        QTest::newRow("refresh") << true << "Failed to refresh data: boom";
    }
    void failedLoadsShowPlainSnackBars()
    {
        QFETCH(bool, refresh);
        QFETCH(QString, text);
        ScriptedFetches fetches;
        // For the refresh case the first load succeeds, so the one failure scripted can only come
        // from the refresh.
        if (refresh)
            fetches.replies = {{0, catalogue(1, 1, "x"), {}}, {0, {}, "boom"}};
        else
            fetches.replies = {{0, {}, "boom"}};
        auto home = makeHome(fetches);
        QSignalSpy snack(home.get(), &HomePageModel::snackBar);
        home->start();
        if (refresh) {
            QTRY_COMPARE(home->plugins()->count(), 1);
            home->onRefresh();
        }
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.first().first().toString(), text);
        // The text goes out as the model's own signal; the navigator and the notifier must stay
        // untouched.
        QVERIFY(m_ui->calls.isEmpty());
    }

    // The 50 ms delay leaves time to see "loading" first. An empty catalogue is still "loaded",
    // and of the two failures only the escaped error brings a snack bar.
    void loadStateTellsWaitingFailureAndNothing_data()
    {
        QTest::addColumn<ScriptedFetches::Reply>("reply");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("snackBars");
        QTest::newRow("catalogue") << ScriptedFetches::Reply{50, catalogue(1, 1, "x"), {}} << "loaded" << 0;
        QTest::newRow("empty catalogue") << ScriptedFetches::Reply{50, {}, {}} << "loaded" << 0;
        QTest::newRow("server error, offline, timeout") << ScriptedFetches::Reply{50, {}, {}, true} << "failed" << 0;
        QTest::newRow("escaped error") << ScriptedFetches::Reply{50, {}, "boom"} << "failed" << 1;
    }
    void loadStateTellsWaitingFailureAndNothing()
    {
        QFETCH(ScriptedFetches::Reply, reply);
        QFETCH(QString, state);
        QFETCH(int, snackBars);
        ScriptedFetches fetches;
        // The first load as the row says; Retry then loads a catalogue.
        fetches.replies = {reply, {50, catalogue(2, 2, "retry"), {}}};
        auto home = makeHome(fetches);
        QSignalSpy snack(home.get(), &HomePageModel::snackBar);
        home->start();
        // Read before the event loop runs, so start() itself must set the state; onRefresh() is
        // held to the same below, also after a failure.
        QCOMPARE(home->loadState(), QStringLiteral("loading"));
        QTRY_COMPARE(home->loadState(), state);
        // Not waited for, so the snack bar must be out by the time the state has changed.
        QCOMPARE(snack.count(), snackBars);
        home->onRefresh();
        QCOMPARE(home->loadState(), QStringLiteral("loading"));
        QTRY_COMPARE(home->loadState(), QStringLiteral("loaded"));
        QCOMPARE(home->plugins()->count(), 2);
    }

    // The first load fails at once while the second is held, so the failure arrives with a load
    // outstanding. "failed" may be shown only when nothing is left to wait for.
    void overlappingLoadsWaitForTheLast()
    {
        ScriptedFetches fetches;
        fetches.replies = {{0, {}, {}, true}, {0, catalogue(1, 1, "late"), {}, false, true}};
        auto home = makeHome(fetches);
        home->start();
        home->onRefresh();
        // The held reply cannot count yet, so a count of 1 means the failing one is through its
        // wait.
        QTRY_COMPARE(*fetches.answered, 1);
        // One load has failed, another is still on its way: the sections keep waiting.
        QCOMPARE(home->loadState(), QStringLiteral("loading"));
        fetches.releaseHeld();
        QTRY_COMPARE(home->loadState(), QStringLiteral("loaded"));
        QCOMPARE(firstTitle(home->plugins()), QStringLiteral("late0"));
    }

    // The failure is held back until the model is deleted, so it ends with nobody to report to.
    // The counter is shared with the coroutine, which is how the test can tell that the fetch
    // really ran to its end.
    void screenGoneBeforeTheReply()
    {
        ScriptedFetches fetches;
        fetches.replies = {{0, {}, "late failure", false, true}};
        auto home = makeHome(fetches);
        QSignalSpy snack(home.get(), &HomePageModel::snackBar);
        home->start();
        home.reset();
        fetches.releaseHeld();
        QTRY_COMPARE(*fetches.answered, 1);
        QCOMPARE(snack.count(), 0);
    }

    // A change of status alone neither empties the lists nor starts a fetch; the count of 1 is the
    // load from start().
    void offlineThenAuthenticatedKeepsTheLists()
    {
        ScriptedFetches fetches;
        fetches.replies = {{0, catalogue(2, 2, "k"), {}}};
        auto home = makeHome(fetches);
        home->start();
        QTRY_COMPARE(home->plugins()->count(), 2);
        m_session->updateSessionStatus(SessionStatus::offline);
        QCOMPARE(home->status(), QStringLiteral("offline"));
        m_session->updateSessionStatus(SessionStatus::authenticated);
        QCOMPARE(home->status(), QStringLiteral("authenticated"));
        QCOMPARE(home->plugins()->count(), 2);
        QCOMPARE(home->packs()->count(), 2);
        // No reload of its own, neither at once nor from anything it queued.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(fetches.calls, 1);
    }

    // The fake notes each call as text with its arguments. Here the first is true and a reason is
    // given; a tap on logout gives false and an empty text.
    void deactivatedSignsOut()
    {
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->start();
        m_session->updateSessionStatus(SessionStatus::deactivated);
        QTRY_VERIFY(m_ui->calls.contains(QStringLiteral("redirectToLogin(true,Your account has been deactivated)")));
    }

    // The error text and the status are separate: the next status from the session clears the
    // text.
    void streamErrorUntilTheNextStatus()
    {
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->start();
        home->reportStreamError(QStringLiteral("broken"));
        QCOMPARE(home->streamError(), QStringLiteral("broken"));
        m_session->updateSessionStatus(SessionStatus::offline);
        QCOMPARE(home->streamError(), QString());
        QCOMPARE(home->status(), QStringLiteral("offline"));
    }

    // A reload leaves the stream's error: the sections show the new load.
    void refreshLeavesTheStreamError()
    {
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->start();
        home->reportStreamError(QStringLiteral("broken"));
        home->onRefresh();
        QCOMPARE(home->streamError(), QString());
        QCOMPARE(home->status(), QStringLiteral("authenticated"));
        // One fetch from start() and one from the refresh; the reload still happens while the
        // error is cleared.
        QTRY_COMPARE(fetches.calls, 2);
    }

    // A status connection that breaks on a frame it cannot decode: the status `error`, which the
    // screen draws as its normal view with its footer, and the connection comes back by itself.
    void brokenFrameIsOnlyAStatus()
    {
        // The token has to be in the store before the service is made, as the service's first
        // check then ends as authenticated.
        m_env->store().set("access_token", test::userJwt(900));
        // A failing check returns from the test at once; the guard clears the token even then, so
        // later tests don't inherit it.
        const auto noToken = qScopeGuard([this] { m_env->store().clear(); });
        test::FakeSocketIoServer server;
        SocketIoOptions options;
        options.url = QUrl(server.baseUrl());
        // Short delays, so that the second connection comes well within the five seconds a QTRY
        // check waits by default.
        options.reconnectionDelay = 50;
        options.reconnectionDelayMax = 100;
        SessionService session(options);
        QTRY_COMPARE(session.currentStatus(), SessionStatus::authenticated);

        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        // Replaces the shared session given by makeHome(), and must do so before start().
        home->setSessionService(&session);
        home->start();
        QTRY_VERIFY(session.socket().connected());
        QCOMPARE(server.connections, 1);
        // In Engine.IO framing a leading 4 marks a message, whose content must begin with a
        // Socket.IO packet digit. "g" is none, so the frame arrives intact but cannot be decoded.
        server.sendToAll(QStringLiteral("4garbage"));
        QTRY_COMPARE(home->status(), QStringLiteral("error"));
        QCOMPARE(home->streamError(), QString());
        // The server counts connections over its life: 1 before the broken frame, 2 once the
        // client has come back.
        QTRY_COMPARE(server.connections, 2);
        QTRY_VERIFY(session.socket().connected());
        session.updateSessionStatus(SessionStatus::authenticated);
        QCOMPARE(home->status(), QStringLiteral("authenticated"));
        // Closes the connection while the server still exists; the server was declared first and
        // so goes last.
        session.disconnectSocket();
    }

    void socketConnectErrorIsOnlyAStatus()
    {
        m_env->store().set("access_token", test::userJwt(900));
        const auto noToken = qScopeGuard([this] { m_env->store().clear(); });
        SocketIoOptions options;
        options.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
        // With no further attempts, the one refused connection leaves the status at "error" for
        // the check to find.
        options.reconnection = false;
        SessionService session(options);
        // Waiting for this first makes sure that the later "error" comes from the socket and not
        // from the initial check.
        QTRY_COMPARE(session.currentStatus(), SessionStatus::authenticated);
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->setSessionService(&session);
        home->start();
        QTRY_COMPARE(home->status(), QStringLiteral("error"));
        QCOMPARE(home->streamError(), QString());
    }

    // The offline view's Retry has the session check the connection at once.
    void retryTapChecksNow()
    {
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->start();
        m_session->updateSessionStatus(SessionStatus::offline);
        // The service is shared, so its counter need not start at zero; only the step of one is
        // compared.
        const int before = m_session->offlineRecovery().checks();
        home->onRetryTap();
        QCOMPARE(m_session->offlineRecovery().checks(), before + 1);
        // Lets the check finish inside this test, so that it cannot change the status in the next
        // one.
        QTRY_VERIFY(!m_session->offlineRecovery().checking());
        QCOMPARE(home->status(), QStringLiteral("offline"));
    }

    // The actions are method names, called through the meta-object system.
    void webLinks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("url");
        QTest::newRow("tutorial") << "onTutorialTap" << "http://web.example.test:8001/tutorials";
        QTest::newRow("get more") << "onGetMoreTap" << "http://web.example.test:8001/product";
        QTest::newRow("footer account: the web site") << "onMyAccountTap" << "http://web.example.test:8001/account";
        QTest::newRow("offline My Account: the API server") << "onApiAccountTap" << "http://api.example.test:8002/account";
    }
    void webLinks()
    {
        QFETCH(QString, action);
        QFETCH(QString, url);
        // The web site and the API server at different addresses, so neither stands for the other.
        const QByteArray web = qgetenv("MOSSWICK_WEB_BASE");
        const QByteArray api = qgetenv("MOSSWICK_API_BASE");
        qputenv("MOSSWICK_WEB_BASE", "http://web.example.test:8001");
        qputenv("MOSSWICK_API_BASE", "http://api.example.test:8002");
        // Puts both variables back however the test ends, as they belong to the whole process and
        // later tests build addresses from them.
        auto restore = qScopeGuard([&] {
            qputenv("MOSSWICK_WEB_BASE", web);
            qputenv("MOSSWICK_API_BASE", api);
        });
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        // False when no slot or invokable method has that name, so a misspelt row fails here and
        // not as a timeout on the next line.
        QVERIFY(QMetaObject::invokeMethod(home.get(), action.toLatin1().constData()));
        QTRY_COMPARE(m_opener->opened, QStringList{url});
    }


    // The account's last catalogue is drawn before the server answers; the server's catalogue
    // then takes its place card by card, and only then do the controls act.
    void storedCatalogueUntilTheServerAnswers()
    {
        const QString file = AppConfig::storedCatalogueFile();
        // The same token is put in the store and names the account the file is written for, so the
        // stored catalogue belongs to the account signed in.
        m_env->store().set("access_token", test::userJwt(900));
        // Without the removal, tests that sign in later could find this catalogue and draw it.
        const auto cleanUp = qScopeGuard([this, file] {
            m_env->store().clear();
            CatalogueCache::remove(file);
        });
        CatalogueCache::write(file, *CatalogueCache::accountOf(test::userJwt(900)), catalogue(2, 3, "stored"),
                              CatalogueCache::removals());

        GatedFetch fetch;
        // One plugin gone, one new; packs renamed.
        Catalogue fresh = withLinks(catalogue(3, 3, "fresh"));
        // Leaves plugins 101 and 102 against the stored 100 and 101: one goes, one stays, one is
        // new. The packs keep ids 200 to 202 and differ in title, version, banner and link.
        fresh.plugins.removeAt(0);
        fetch.data = fresh;
        // Built by hand, since makeHome() takes scripted fetches and this test needs the gate.
        auto home = std::make_unique<HomePageModel>();
        home->setSessionService(m_session);
        home->setFetch(fetch.fetch());
        home->setUpdateDescriptionUrl(QStringLiteral("http://127.0.0.1:9/updater/app-archive.json"));
        // The section models follow the home lists and turn a new catalogue into row changes;
        // those signals are what the test counts.
        SectionModel plugins;
        plugins.setItemKind(ItemKind::Plugin);
        plugins.setSource(home->plugins());
        SectionModel packs;
        packs.setItemKind(ItemKind::Pack);
        packs.setSource(home->packs());
        home->start();

        QTRY_VERIFY(home->showsStoredCatalogue());
        // The fetch has begun and waits at its gate while the stored lists are shown, so the state
        // is still "loading".
        QCOMPARE(fetch.calls, 1);
        QCOMPARE(firstTitle(home->plugins()), QStringLiteral("stored0"));
        QCOMPARE(home->packs()->count(), 3);
        QCOMPARE(home->loadState(), QStringLiteral("loading"));
        // The stored catalogue keeps no links; its controls show their state and start nothing.
        auto *pack = packs.data(packs.index(0), SectionModel::ControllerRole).value<InstallRemoveController *>();
        QVERIFY(pack);
        QVERIFY(pack->awaitingCatalogue());
        QCOMPARE(pack->linkDownload(), QString());
        // Without a link the call must do nothing: the state stays and no cancel token is made.
        pack->handleDownload();
        QCOMPARE(pack->state(), InstallRemoveController::NotInstalled);
        QVERIFY(!pack->hasCancelToken());

        // Attached only now, so what the models emitted while filling up with the stored lists is
        // not counted.
        QSignalSpy pluginResets(&plugins, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy packResets(&packs, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy packChanges(&packs, &QAbstractItemModel::dataChanged);
        QSignalSpy pluginRemovals(&plugins, &QAbstractItemModel::rowsRemoved);
        QSignalSpy pluginInserts(&plugins, &QAbstractItemModel::rowsInserted);
        Q_EMIT fetch.opened();
        QTRY_VERIFY(!home->showsStoredCatalogue());
        QCOMPARE(pluginResets.count(), 0);
        QCOMPARE(packResets.count(), 0);
        // One removal for plugin 100, one insertion for plugin 102 and one change for each of the
        // three packs. A reset would rebuild the rows and lose the controllers behind them.
        QCOMPARE(pluginRemovals.count(), 1);
        QCOMPARE(pluginInserts.count(), 1);
        QCOMPARE(packChanges.count(), 3);
        QCOMPARE(plugins.shown(), home->plugins()->entries());
        QCOMPARE(packs.shown(), home->packs()->entries());
        QCOMPARE(plugins.data(plugins.index(0), SectionModel::TitleRole).toString(), QStringLiteral("fresh1"));
        // The same controller, now with the server's link, acts.
        QCOMPARE(packs.data(packs.index(0), SectionModel::ControllerRole).value<InstallRemoveController *>(), pack);
        QVERIFY(!pack->awaitingCatalogue());
        QCOMPARE(pack->linkDownload(), QStringLiteral("http://x/k200.zip"));
        // And the next start finds the server's catalogue, without its links.
        QTRY_VERIFY(CatalogueCache::read(file, *CatalogueCache::accountOf(test::userJwt(900))).has_value()
                    && CatalogueCache::read(file, *CatalogueCache::accountOf(test::userJwt(900)))->plugins.first().title
                           == QStringLiteral("fresh1"));
        // Searches the raw bytes, so a link kept under any field name would be found.
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(!stored.readAll().contains("http://x/"));
    }


    // A refusal the offline checks met signs out without a screen; the home screen shown then
    // gives way to the login screen, which says why. A sign-out that told the user already is
    // not repeated.
    void sessionEndedWhileShownSaysSo()
    {
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->start();
        // The null pointer means no screen was told, so the notice has to come from the home
        // screen when the status changes.
        test::await(m_session->logout(QPointer<QObject>()));
        m_session->updateSessionStatus(SessionStatus::unauthenticated);
        QTRY_COMPARE(m_ui->calls, QStringList({"redirectToLogin(false,Your session has ended. Please log in again.)"}));

        m_ui->calls.clear();
        m_session->updateSessionStatus(SessionStatus::authenticated);
        auto told = makeHome(fetches);
        told->start();
        // Here the sign-out carries the notice itself. The first home model is still alive and
        // sees the same status, so the single call expected covers both screens.
        test::await(m_session->logout(QPointer<QObject>(told.get()), false, SessionService::sessionEndedNotice()));
        m_session->updateSessionStatus(SessionStatus::unauthenticated);
        QTRY_COMPARE(m_ui->calls, QStringList({"redirectToLogin(false,Your session has ended. Please log in again.)"}));
        // Gives a queued second redirect the chance to arrive before the calls are counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_ui->calls.size(), 1);

        // The status a session holds while its first check runs is no refusal: a home screen
        // started then stays, and the session with it.
        // (A sign-out removes the token file before anything else.)
        m_ui->calls.clear();
        m_session->updateSessionStatus(SessionStatus::unauthenticated);
        const QString tokenFile = AppConfig::tokenFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(tokenFile).path()));
        // An empty file serves as a marker: had the early screen signed out, the file would be
        // gone.
        QFile token(tokenFile);
        QVERIFY(token.open(QIODevice::WriteOnly));
        token.close();
        auto early = makeHome(fetches);
        early->start();
        QVERIFY(QFile::exists(tokenFile));
        QCOMPARE(m_ui->calls, QStringList());
        QFile::remove(tokenFile);
    }

    // The empty second argument shows that a sign-out the user asked for gives no reason on the
    // login screen.
    void logoutTap()
    {
        ScriptedFetches fetches;
        auto home = makeHome(fetches);
        home->start();
        home->onLogoutTap();
        QTRY_VERIFY(m_ui->calls.contains(QStringLiteral("redirectToLogin(false,)")));
    }
};

QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
