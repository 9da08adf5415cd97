/*
 * Checks that install controllers belong to the home screen and not to the cards that show them.
 * Most tests build a HomePageModel, configure its registry to use scripted downloads and a
 * temporary record, feed it a catalogue, and then act on a controller directly or through a real
 * QML section. Results are read from the controller, the record file, the notifications and the
 * scripted download's counters. configure() comes before the first controller is asked for, and
 * init() resets the record, the downloads and the notifications, which would otherwise carry over
 * from one test to the next.
 */
#include "features/catalogue/catalogue_list.h"
#include "features/catalogue/section_model.h"
#include "config/app_config.h"
#include "features/home/home_page_model.h"
#include "features/install_control/install_controller_registry.h"
#include "features/install_control/install_remove_controller.h"
#include "shared/notification_center.h"
#include "await_task.h"
#include "event_waits.h"
#include "scripted_downloads.h"
#include "core/record/installed_record.h"
#include "theme/theme_setup.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <nlohmann/json.hpp>

#include <memory>

// The Mosswick QML module is linked in statically, so its plugin has to be named here for the
// "import Mosswick" in showPluginSection() to work.
Q_IMPORT_QML_PLUGIN(MosswickPlugin)

using namespace mosswick;
using mosswick::test::ScriptedDownloads;
using Json = nlohmann::ordered_json;

namespace {

// A file that can't be opened reads as an empty object. Text that does not parse gives a discarded
// value instead of an exception; contains() is false for both, but only the empty object has size
// 0.
Json readRecord(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(in.readAll().toStdString(), nullptr, false);
}

// Ids start at 1 and titles at 0, so list row 1 is item 2, titled "Plugin 1" and recorded under
// "plugin-2". The one pack has id 1 too, which lets tests catch a mix-up of the two kinds.
Catalogue plugins(int count, const QString &version)
{
    Catalogue data;
    for (int i = 0; i < count; ++i)
        data.plugins.append(Plugin::fromJson({{"id", 1 + i},
                                              {"title", "Plugin " + std::to_string(i)},
                                              {"version", version.toStdString()},
                                              {"linkDownload", "http://127.0.0.1:9/p" + std::to_string(i) + ".zip"}}, ItemKind::Plugin));
    data.packs.append(Pack::fromJson({{"id", 1}, {"title", "Pack"}, {"version", version.toStdString()}}, ItemKind::Pack));
    return data;
}

// Passes a missing card on as null, so a caller can check the control alone.
QQuickItem *controlOf(QQuickItem *card)
{
    return card ? card->findChild<QQuickItem *>(QStringLiteral("installControl")) : nullptr;
}

} // namespace

// The home screen keeps one install controller per item; cards only show it.
class TestControllerRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Replaced before each test, so its counters start afresh. It is shared because the
    // controllers are handed it as well.
    std::shared_ptr<ScriptedDownloads> m_downloads;

    QString recordFile() const { return m_dir.filePath(QStringLiteral("installed_plugins.json")); }

    void configure(InstallControllerRegistry &registry)
    {
        // The callback reads m_downloads when it runs, not when it is set, so a controller gets
        // the object that init() made for the current test.
        registry.setConfigure([this](InstallRemoveController &controller) {
            test::useTemporaryProfile(controller, QDir(m_dir.path()), m_downloads);
            // Only the first duration is shortened; the cancel window keeps its default.
            controller.setDurations({std::chrono::milliseconds(10), InstallRemoveController::Durations().cancelWindow});
        });
    }

    // The plugin section of a home screen, in a window small enough that most cards are not made.
    struct Screen
    {
        // The view has to outlive every use of the two plain pointers below, which refer to items
        // shown in it.
        std::unique_ptr<QQuickView> view;
        QQuickItem *section = nullptr;
        QQuickItem *list = nullptr;
    };
    Screen showPluginSection(HomePageModel &home)
    {
        Screen screen;
        screen.view = std::make_unique<QQuickView>();
        screen.view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        screen.view->resize(860, 300);
        QQmlComponent component(screen.view->engine());
        component.setData("import QtQuick\nimport Mosswick\nPluginSection { width: 860; height: 300 }\n",
                          QUrl(QStringLiteral("section.qml")));
        // The list is handed over as an initial property, so the section has its catalogue from
        // its creation on and never runs its first bindings without one.
        screen.section = qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("plugins"), QVariant::fromValue(home.plugins())}}));
        // If the QML fails to load, list stays null, which is what the tests check before they
        // look for cards.
        if (!screen.section)
            return screen;
        screen.view->setContent(QUrl(), &component, screen.section);
        screen.view->show();
        screen.list = screen.section->property("list").value<QQuickItem *>();
        // Only the visible cards exist, so a scroll destroys the first one for certain.
        if (screen.list)
            screen.list->setProperty("cacheBuffer", 0);
        return screen;
    }
    static QQuickItem *cardAt(QQuickItem *list, int index)
    {
        QQuickItem *card = nullptr;
        // Gives null for a row whose card does not exist at the moment. The scrolling tests use
        // that both to wait for a card and to see that it has gone.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, index));
        return card;
    }

private slots:
    void initTestCase()
    {
        setUpTheme();
        QVERIFY(m_dir.isValid());
    }
    void init()
    {
        QFile::remove(recordFile());
        m_downloads = std::make_shared<ScriptedDownloads>();
        // The notification center is one instance for the whole process, so rows left by an
        // earlier test would spoil the checks for a count of 0.
        NotificationCenter::instance()->clear();
    }

    void oneControllerPerItemAndType()
    {
        InstallControllerRegistry registry;
        configure(registry);
        InstallRemoveController *first = registry.controllerFor(ItemKind::Plugin, 7, QStringLiteral("1.0"), QStringLiteral("a"));
        QCOMPARE(registry.controllerFor(ItemKind::Plugin, 7, QStringLiteral("1.0"), QStringLiteral("a")), first);
        InstallRemoveController *pack = registry.controllerFor(ItemKind::Pack, 7, QStringLiteral("1.0"), QStringLiteral("a"));
        QVERIFY(pack != first);
        // Both controllers have id 7, so a count of 2 shows that the kind is part of the key.
        QCOMPARE(registry.count(), 2);
        QCOMPARE(first->kind(), ItemKind::Plugin);
        QCOMPARE(pack->kind(), ItemKind::Pack);
        QCOMPARE(first->itemId(), 7);
        // A new link is taken over without repeating the checks.
        QCOMPARE(registry.controllerFor(ItemKind::Plugin, 7, QStringLiteral("1.0"), QStringLiteral("b")), first);
        QCOMPARE(first->linkDownload(), QStringLiteral("b"));
        // The catalogue's size goes to the controller's job, as a call or a new catalogue gives it.
        registry.controllerFor(ItemKind::Plugin, 7, QStringLiteral("1.0"), QStringLiteral("b"), QString(), 2048);
        QCOMPARE(first->job()->size(), 2048);
        QCOMPARE(first->sizeText(), QStringLiteral("2.0 KB"));
        CatalogueEntry entry{7, QStringLiteral("Tool"), QStringLiteral("1.0"), QStringLiteral("b"), {}, {}, 125829120, {}};
        registry.apply(ItemKind::Plugin, {entry});
        QCOMPARE(first->job()->size(), 125829120);
        // 125829120 / (1024 * 1024) = 120, and above 2048 / 1024 = 2.0.
        QCOMPARE(first->sizeText(), QStringLiteral("120.0 MB"));
        // A size of 0 means that the size is not known, and is shown in words and not as zero
        // bytes.
        entry.size = 0;
        registry.apply(ItemKind::Plugin, {entry});
        QCOMPARE(first->sizeText(), QStringLiteral("Unknown"));
    }

    // The latest catalogue's titles, per kind, name other items in an install's failure.
    void titlesFollowTheCatalogue()
    {
        InstallControllerRegistry registry;
        registry.apply(ItemKind::Pack, {CatalogueEntry{1, QStringLiteral("Alpha"), {}, {}, {}, {}}});
        registry.apply(ItemKind::Plugin, {CatalogueEntry{1, QStringLiteral("Tool"), {}, {}, {}, {}}});
        QCOMPARE(registry.titleOf(ItemKind::Pack, 1), QStringLiteral("Alpha"));
        QCOMPARE(registry.titleOf(ItemKind::Plugin, 1), QStringLiteral("Tool"));
        // A new catalogue replaces the titles of its own kind only: pack 1 now has an empty title,
        // while plugin 1 keeps "Tool".
        registry.apply(ItemKind::Pack, {CatalogueEntry{2, QStringLiteral("Beta"), {}, {}, {}, {}}});
        QCOMPARE(registry.titleOf(ItemKind::Pack, 1), QString());
        QCOMPARE(registry.titleOf(ItemKind::Pack, 2), QStringLiteral("Beta"));
        QCOMPARE(registry.titleOf(ItemKind::Plugin, 1), QStringLiteral("Tool"));
    }

    // The card shows the item's controller; controllers appear only for cards the view made.
    void cardsShowTheScreensControllers()
    {
        HomePageModel home;
        configure(*home.controllers());
        home.refreshState(plugins(200, QStringLiteral("1.0")));
        // Declared after home, so the view and its cards are destroyed first, while the list and
        // the controllers they show still exist.
        Screen screen = showPluginSection(home);
        QVERIFY(screen.list);
        QTRY_VERIFY(cardAt(screen.list, 0));
        QVERIFY(home.controllers()->count() > 0);
        // The limit is loose on purpose of not tying the test to a card's height: 200 items are
        // listed, and well under half of them may have a controller.
        QVERIFY2(home.controllers()->count() < 100, qPrintable(QString::number(home.controllers()->count())));
        QObject *shown = controlOf(cardAt(screen.list, 0))->property("controller").value<QObject *>();
        QCOMPARE(shown, home.controllers()->find(ItemKind::Plugin, 1));
    }

    void downloadSurvivesScrollingAway()
    {
        // 40 chunks at 25 ms make about one second, enough for the download to be still running
        // after the scroll there and back.
        m_downloads->chunks = 40;
        m_downloads->chunkMs = 25;
        // Held by pointer so that the test can destroy the home screen at a chosen moment, with
        // the window still open.
        auto home = std::make_unique<HomePageModel>();
        configure(*home->controllers());
        home->refreshState(plugins(200, QStringLiteral("1.0")));
        Screen screen = showPluginSection(*home);
        QVERIFY(screen.list);
        QTRY_VERIFY(cardAt(screen.list, 1));
        QQuickItem *control = controlOf(cardAt(screen.list, 1));
        QVERIFY(control);
        auto *controller = control->property("controller").value<InstallRemoveController *>();
        QVERIFY(controller);
        controller->handleDownload();
        QCOMPARE(control->property("installState").toInt(), int(InstallRemoveController::Installing));
        // Shares ownership of the token, so it can still be asked after the controller has gone
        // with the home screen.
        const std::shared_ptr<CancelToken> token = controller->cancelToken();

        // Far enough that the card's delegate is destroyed (the list's current item, the first,
        // would be kept).
        QPointer<QQuickItem> firstCard = cardAt(screen.list, 1);
        // The view may delete the card some time after the scroll, so the next line polls the
        // QPointer, which turns null when the card is destroyed.
        QMetaObject::invokeMethod(screen.list, "positionViewAtEnd");
        QTRY_VERIFY(!firstCard);
        QVERIFY(!cardAt(screen.list, 1));
        QVERIFY(!token->isCancelled());
        QCOMPARE(controller->state(), InstallRemoveController::Installing);
        // Read after the card has gone, so any rise from here on comes from a download that runs
        // without one.
        const double before = controller->progress();
        QTRY_VERIFY(controller->progress() > before);

        // Back again: a new card shows the same running download.
        QMetaObject::invokeMethod(screen.list, "positionViewAtBeginning");
        QTRY_VERIFY(cardAt(screen.list, 1));
        // The earlier control was destroyed with its card and must not be used again; only the
        // controller pointer stays valid across the scroll.
        QQuickItem *again = controlOf(cardAt(screen.list, 1));
        QCOMPARE(again->property("controller").value<InstallRemoveController *>(), controller);
        QCOMPARE(again->property("installState").toInt(), int(InstallRemoveController::Installing));
        auto *progressFace = again->findChild<QQuickItem *>(QStringLiteral("progressFace"));
        QVERIFY(progressFace && progressFace->isVisible());
        QVERIFY(!token->isCancelled());

        // The screen going cancels the download; nothing is recorded or reported.
        screen.section->setProperty("plugins", QVariant::fromValue<CatalogueList *>(nullptr));
        // The section's list was set to null just before, so the open window no longer refers to a
        // model that is destroyed here.
        home.reset();
        QVERIFY(token->isCancelled());
        // Once every call has ended and the queued work has run, a missing record entry or
        // notification is final and not merely early.
        QTRY_COMPARE(m_downloads->ended, m_downloads->calls);
        test::runQueued();
        QVERIFY(!readRecord(recordFile()).contains("plugin-2"));
        QCOMPARE(NotificationCenter::instance()->rowCount(), 0);
    }

    void scrolledAwayDownloadCompletes()
    {
        m_downloads->chunks = 8;
        m_downloads->chunkMs = 25;
        HomePageModel home;
        configure(*home.controllers());
        home.refreshState(plugins(200, QStringLiteral("1.0")));
        Screen screen = showPluginSection(home);
        QTRY_VERIFY(cardAt(screen.list, 1));
        auto *controller = controlOf(cardAt(screen.list, 1))->property("controller").value<InstallRemoveController *>();
        // The spy is connected before the download starts, so the completion can't slip by while
        // the view scrolls.
        QSignalSpy complete(controller, &InstallRemoveController::installComplete);
        controller->handleDownload();
        QPointer<QQuickItem> card = cardAt(screen.list, 1);
        QMetaObject::invokeMethod(screen.list, "positionViewAtEnd");
        QTRY_VERIFY(!card);
        QTRY_COMPARE(complete.count(), 1);
        QVERIFY(readRecord(recordFile()).contains("plugin-2"));
        QMetaObject::invokeMethod(screen.list, "positionViewAtBeginning");
        QTRY_VERIFY(cardAt(screen.list, 1));
        // The new card never saw the download, so it can only have this state from the controller.
        QCOMPARE(controlOf(cardAt(screen.list, 1))->property("installState").toInt(), int(InstallRemoveController::Installed));
    }

    void disposalCancelsEveryDownload()
    {
        m_downloads->chunks = 40;
        m_downloads->chunkMs = 25;
        auto home = std::make_unique<HomePageModel>();
        configure(*home->controllers());
        std::vector<std::shared_ptr<CancelToken>> tokens;
        // Items 1 and 2 are plugins and 3 is a pack, so both kinds are covered. No window is
        // needed, as the controllers are asked for directly.
        for (qint64 id : {1, 2, 3}) {
            InstallRemoveController *controller = home->controllers()->controllerFor(
                id == 3 ? ItemKind::Pack : ItemKind::Plugin, id, QStringLiteral("1.0"), QStringLiteral("x"));
            controller->handleDownload();
            tokens.push_back(controller->cancelToken());
        }
        QTRY_COMPARE(m_downloads->calls, 3); // every download under way
        // Waiting for all three calls first matters: without it, this could destroy controllers
        // whose downloads had not begun, and the count of ended calls would not reach 3.
        home.reset();
        for (const auto &token : tokens)
            QVERIFY(token->isCancelled());
        QTRY_COMPARE(m_downloads->ended, 3);
        test::runQueued();
        QCOMPARE(NotificationCenter::instance()->rowCount(), 0);
        QCOMPARE(readRecord(recordFile()).size(), size_t(0));
    }

    // Bump the version on the service, refresh: the card offers the update, and the update
    // records the new version. Whether the card is shown at the time of the refresh or not.
    void bumpedVersionOffersTheUpdate_data()
    {
        QTest::addColumn<bool>("emptiedFirst");
        // In this row an empty catalogue comes between the two versions. The controller has to
        // survive it, since the test goes on using the same pointer.
        QTest::newRow("refresh (lists emptied first)") << true;
        QTest::newRow("new catalogue applied directly") << false;
    }
    void bumpedVersionOffersTheUpdate()
    {
        QFETCH(bool, emptiedFirst);
        HomePageModel home;
        configure(*home.controllers());
        home.refreshState(plugins(3, QStringLiteral("1.0")));
        InstallRemoveController *controller =
            home.controllers()->controllerFor(ItemKind::Plugin, 2, QStringLiteral("1.0"), QStringLiteral("x"));
        QSignalSpy complete(controller, &InstallRemoveController::installComplete);
        controller->handleDownload();
        QTRY_COMPARE(controller->state(), InstallRemoveController::Installed);
        // The checks that follow the completion have run: the record queue takes one cycle at a
        // time, so a cycle queued now ends after theirs.
        QTRY_COMPARE(complete.count(), 1);
        // The file name ends in .absent, so this cycle only takes its turn in the queue and leaves
        // the real record alone.
        test::await(InstalledRecord::remove(recordFile() + QStringLiteral(".absent"), QStringLiteral("plugin"), 0));
        test::runQueued();
        QVERIFY(!controller->hasUpdate());

        if (emptiedFirst)
            home.refreshState(Catalogue());
        home.refreshState(plugins(3, QStringLiteral("1.1")));
        // The refresh alone gives the controller its new version; 1.1 against the recorded 1.0
        // then makes the update, while the state stays Installed.
        QCOMPARE(controller->version(), QStringLiteral("1.1"));
        QTRY_VERIFY(controller->hasUpdate());
        QCOMPARE(controller->state(), InstallRemoveController::Installed);

        controller->handleUpdate();
        // Both conditions are awaited together because Installed already holds before the update
        // begins. Alone, it would pass at once.
        QTRY_VERIFY(controller->state() == InstallRemoveController::Installed && !controller->hasUpdate());
        // The default empty string covers a record without the key, so the comparison keeps
        // polling until the new version is written.
        QTRY_COMPARE(QString::fromStdString(readRecord(recordFile()).value("plugin-2-version", std::string())),
                     QStringLiteral("1.1"));
        // One download for the install and one for the update: neither refresh may start one by
        // itself.
        QCOMPARE(m_downloads->calls, 2);
    }

    // The header's count and the installed view come from the record, including an item the
    // catalogue dropped: it is shown under its folder's name and can only be uninstalled.
    void installedViewAndUpdateCount()
    {
        Json record = Json::object();
        InstalledRecord::setItem(record, QStringLiteral("plugin"), 1, {QStringLiteral("/x/one.js")}, QStringLiteral("1.0"));
        InstalledRecord::setItem(record, QStringLiteral("plugin"), 2, {QStringLiteral("/x/two.js")}, QStringLiteral("2.0"));
        // The path lies below the plugin install folder, so the folder name Gone can serve as the
        // title of item 99, which has none in the catalogue.
        const QString gone = QDir(AppConfig::pluginInstallPath()).filePath(QStringLiteral("Gone/main.js"));
        InstalledRecord::setItem(record, QStringLiteral("plugin"), 99, {gone}, QStringLiteral("0.9"));
        InstalledRecord::setItem(record, QStringLiteral("pack"), 1, {QStringLiteral("/x/p")}, QStringLiteral("1.0"));
        {
            // The braces close the file, and so flush it, before the registry is pointed at it.
            QFile out(recordFile());
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(InstalledRecord::encode(record));
        }
        HomePageModel home;
        configure(*home.controllers());
        home.controllers()->setRecordFile(recordFile());
        home.refreshState(plugins(3, QStringLiteral("2.0")));
        // Plugin 1 differs (1.0 against 2.0); 2 is current; 99 is not in the catalogue. The pack
        // (1.0 against 2.0) counts for its own section only.
        QTRY_COMPARE(home.controllers()->updateCount(ItemKind::Plugin), 1);
        QCOMPARE(home.controllers()->updateCount(ItemKind::Pack), 1);

        SectionModel model;
        model.setSource(home.plugins());
        model.setItemKind(ItemKind::Plugin);
        QCOMPARE(model.updateCount(), 1);
        // Collects the ids in row order, so each comparison checks the order as well as the
        // selection.
        const auto shown = [&model] {
            QList<qint64> ids;
            for (int row = 0; row < model.rowCount(); ++row)
                ids << model.data(model.index(row), SectionModel::ItemIdRole).toLongLong();
            return ids;
        };
        QCOMPARE(shown(), (QList<qint64>{1, 2, 3}));
        model.setInstalledOnly(true);
        // Item 3 is not in the record and drops out. Item 99 is only in the record and comes after
        // the listed ones.
        QCOMPARE(shown(), (QList<qint64>{1, 2, 99}));
        QCOMPARE(model.data(model.index(2), SectionModel::TitleRole).toString(), QStringLiteral("Gone"));
        QCOMPARE(model.data(model.index(2), SectionModel::ListedRole).toBool(), false);
        QCOMPARE(model.data(model.index(0), SectionModel::ListedRole).toBool(), true);
        // The search still applies, to the unlisted item's name as well.
        model.filter(QStringLiteral("GONE"));
        // The search ignores case: GONE finds "Gone".
        QCOMPARE(shown(), (QList<qint64>{99}));
        model.filter(QStringLiteral("plugin"));
        // The titles of 1 and 2 contain "Plugin", while "Gone" does not. Item 3 would match too,
        // but is not installed.
        QCOMPARE(shown(), (QList<qint64>{1, 2}));
        model.filter(QString());
        // An uninstall elsewhere takes the item out of the view.
        test::await(InstalledRecord::remove(recordFile(), QStringLiteral("plugin"), 2));
        // The removal above changed only the file, so the registry has to be told to read it
        // again. The view follows a little later, hence the polling.
        home.controllers()->readRecord();
        QTRY_COMPARE(shown(), (QList<qint64>{1, 99}));
        test::await(InstalledRecord::remove(recordFile(), QStringLiteral("plugin"), 99));
        home.controllers()->readRecord();
        QTRY_COMPARE(shown(), (QList<qint64>{1}));
        model.setInstalledOnly(false);
        // Items 2 and 99 were both uninstalled, but 2 is back because the catalogue still lists
        // it.
        QCOMPARE(shown(), (QList<qint64>{1, 2, 3}));

        // A catalogue that drops an installed item while a search is present: the next search
        // shows it as no longer listed (its files name no folder of ours: it goes by its id).
        model.setInstalledOnly(true);
        model.filter(QStringLiteral("plugin"));
        Catalogue dropped = plugins(3, QStringLiteral("2.0"));
        // This takes out item 1, the only one still in the record.
        dropped.plugins.removeFirst();
        home.refreshState(dropped);
        model.filter(QStringLiteral("item"));
        QCOMPARE(shown(), (QList<qint64>{1}));
        QCOMPARE(model.data(model.index(0), SectionModel::ListedRole).toBool(), false);
        QCOMPARE(model.data(model.index(0), SectionModel::TitleRole).toString(), QStringLiteral("Item 1"));
        // Item 1 was the one update counted before. Without a catalogue entry there is no version
        // to compare its 1.0 with, so it no longer counts.
        QCOMPARE(home.controllers()->updateCount(ItemKind::Plugin), 0);
    }
};

// The tests open a QQuickView, so they need the GUI application that this macro creates.
QTEST_MAIN(TestControllerRegistry)
#include "test_controller_registry.moc"
