/*
 * Exercises the shared services of the user interface: fonts and theme, the width of the user
 * name, banners, the frameless window and the picture cache. The theme is set up once before the
 * other tests, and the font and theme checks build on it. Banner tests mostly use a centre of
 * their own, while those that touch the process-wide centre or download counter put it back,
 * because all tests share one process. Two tests load the real main window from QML, and the cache
 * test runs a small HTTP server in the same thread.
 */
#include "features/install_control/active_downloads.h"
#include "shared/frameless_window.h"
#include "shared/notification_center.h"
#include "shared/notification_center_notifier.h"
#include "shared/qml_network_access_manager_factory.h"
#include "config/app_config.h"
#include "core/net/network_access_manager_factory.h"
#include "theme/theme.h"
#include "theme/font_registration.h"
#include "theme/theme_setup.h"
#include "theme/woff_font.h"
#include "shared/user_name_metrics.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QScopeGuard>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace mosswick;

class TestUiServices : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, ahead of all others. Without it the bundled fonts, the theme's
    // locale and the application font would not be in place for the checks below.
    void initTestCase() { setUpTheme(); }

    void bundledFamiliesKeepTheirWeights_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        // The numbers are the usual font weights, 400 for regular up to 700 for bold. A family
        // whose file for one weight failed to load would answer with the style of another.
        QTest::newRow("Poppins regular") << "Poppins" << 400 << "Regular";
        QTest::newRow("Poppins medium (banners, menus)") << "Poppins" << 500 << "Medium";
        QTest::newRow("Poppins bold (buttons)") << "Poppins" << 700 << "Bold";
        QTest::newRow("Montserrat bold (logo)") << "Montserrat" << 700 << "Bold";
        QTest::newRow("Montserrat regular (logo)") << "Montserrat" << 400 << "Regular";
        QTest::newRow("theme family semibold (names)") << "GT-Eesti" << 600 << "SemiBold";
        QTest::newRow("theme family bold (display)") << "GT-Eesti" << 700 << "Bold";
    }

    void bundledFamiliesKeepTheirWeights()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        QFETCH(QString, style);
        QFont font(family);
        font.setWeight(QFont::Weight(weight));
        // QFont only holds the request, while QFontInfo tells which font was really matched. A
        // silent fallback to a system font therefore shows up as another family name.
        const QFontInfo info(font);
        // The theme's own family name is never what gets matched; a request for it must end at the
        // substitute.
        const QString expectedFamily = family == themeFontFamily ? themeFontSubstitute : family;
        QCOMPARE(info.family(), expectedFamily);
        QCOMPARE(info.styleName(), style);
    }

    void woffConversionRenamesTheFamily()
    {
        QFile file(QStringLiteral(":/mosswick/fonts/poppins-latin-500-normal.woff"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Takes a bundled file and gives it a family name that no other font has, so the family
        // found after registering can only come from this conversion.
        const QByteArray font = WoffFont::toSfnt(file.readAll(), QStringLiteral("Probe Family"),
                                                 QStringLiteral("Medium"));
        QVERIFY(!font.isEmpty());
        // Qt returns -1 for data it can't read as a font, which makes this a check of the whole
        // converted file and not just of its name.
        const int id = QFontDatabase::addApplicationFontFromData(font);
        QVERIFY(id >= 0);
        QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Probe Family")});
        // The font database belongs to the whole application, so the probe font is taken out again
        // for the tests that follow.
        QVERIFY(QFontDatabase::removeApplicationFont(id));
    }

    void woffConversionRejectsDamagedData_data()
    {
        QFile file(QStringLiteral(":/mosswick/fonts/poppins-latin-400-normal.woff"));
        file.open(QIODevice::ReadOnly);
        // The damaged rows are made from a real font, so each differs from valid data in one
        // respect only.
        const QByteArray woff = file.readAll();
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        // Only the signature is replaced; everything after it is still a proper WOFF. The explicit
        // length is needed because the bytes contain zeros, at which a plain C string would end.
        QTest::newRow("not a woff (a ttf signature)") << QByteArray("\x00\x01\x00\x00", 4) + woff.mid(4);
        // A WOFF header takes 44 bytes and each directory entry 20, so 60 bytes end 16 bytes into
        // the first entry.
        QTest::newRow("cut short in the directory") << woff.left(60);
        QTest::newRow("cut short in the tables") << woff.left(woff.size() / 2);
    }

    void woffConversionRejectsDamagedData()
    {
        QFETCH(QByteArray, data);
        QVERIFY(WoffFont::toSfnt(data, QStringLiteral("X"), QStringLiteral("Regular")).isEmpty());
    }

    void usernameWidth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("button");
        // An empty name leaves just the fixed parts, 84 + 4 + 22 = 110. The over-long name gives
        // 310, which is those 110 plus a name width held at 200.
        QTest::newRow("empty") << QString() << 110.0;
        QTest::newRow("over-long") << QStringLiteral("Bartholomew Maximilian Featherstonehaugh-Wolfeschlegel") << 310.0;
    }

    void usernameWidth()
    {
        QFETCH(QString, name);
        QFETCH(double, button);
        UserNameMetrics metrics;
        QCOMPARE(metrics.buttonWidth(name), button);
    }

    void usernameWidthGrowsWithTheName()
    {
        UserNameMetrics metrics;
        const double shortWidth = metrics.calculateUsernameWidth(QStringLiteral("Ana"));
        const double longer = metrics.calculateUsernameWidth(QStringLiteral("Anastasia"));
        QVERIFY(shortWidth > 0);
        QVERIFY(longer > shortWidth);
        // Staying under 200 matters: at the limit, both names would measure the same and growth
        // could not be seen.
        QVERIFY(longer < 200);
        // The button is the measured name plus fixed parts of 84, 4 and 22 around it. For the
        // short name neither limit comes into play.
        QCOMPARE(metrics.buttonWidth(QStringLiteral("Ana")), 84 + shortWidth + 4 + 22);
    }

    void themeTable()
    {
        Theme *theme = Theme::instance();
        // Colours are written as 0xAARRGGBB, so the leading FF is the alpha and the colour itself
        // is A2EEE7.
        QCOMPARE(theme->seedColor(), QColor(0xFFA2EEE7u));
        QCOMPARE(theme->fontFamily(), QStringLiteral("GT-Eesti"));
        QCOMPARE(theme->displayLarge().pixelSize(), 24);
        QCOMPARE(theme->displayLarge().weight(), QFont::Bold);
        QCOMPARE(theme->bodyLarge().pixelSize(), 16);
        QCOMPARE(theme->themeChangeDuration(), 200);
        QCOMPARE(theme->locale().name(), QStringLiteral("en_US"));
        // A default-constructed QLocale gives the application's default, so this shows that the
        // setup changed that as well, not only the locale the theme reports.
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(QFontInfo(QGuiApplication::font()).family(), themeFontSubstitute);
    }

    void bannersStackNewestLast()
    {
        // A centre of its own starts empty and leaves the shared instance alone.
        NotificationCenter centre(nullptr);
        QSignalSpy counts(&centre, &NotificationCenter::countChanged);
        const int first = centre.showSnackBarError(QStringLiteral("a"));
        // Called without a text, the warning takes the centre's standing message, which row 1 is
        // compared with below.
        const int second = centre.showSnackBarWarning();
        const int third = centre.showSnackBarInfo(QStringLiteral("c"));
        QCOMPARE(centre.count(), 3);
        QCOMPARE(counts.count(), 3);
        // The rows keep the order of the calls, oldest at row 0. The returned ids are what close()
        // and remove() expect, since a row number shifts as soon as an earlier banner goes.
        QCOMPARE(centre.index(0).data(NotificationCenter::BannerIdRole).toInt(), first);
        QCOMPARE(centre.index(1).data(NotificationCenter::MessageRole).toString(), centre.warningText());
        QCOMPARE(centre.index(1).data(NotificationCenter::ColorRole).value<QColor>(), QColor(0xFF947A4Au));
        QCOMPARE(centre.index(2).data(NotificationCenter::BannerIdRole).toInt(), third);
        QVERIFY(first != second && second != third);
    }

    void closeThenRemoveHappensOnce()
    {
        NotificationCenter centre(nullptr);
        const int id = centre.showSnackBarInfo(QStringLiteral("x"));
        // Attached after the banner was added, so it sees the closing alone. The second close()
        // finds the row already marked and must not announce a change again.
        QSignalSpy changes(&centre, &QAbstractItemModel::dataChanged);
        centre.close(id);
        centre.close(id);
        QCOMPARE(changes.count(), 1);
        // Closing only marks the row, and the banner stays in the model so that a view can play
        // its slide-out. Taking it away is the separate step of remove().
        QVERIFY(centre.index(0).data(NotificationCenter::ClosingRole).toBool());
        centre.remove(id);
        // Timer and view may both ask for the removal, so an id that is gone has to be ignored by
        // remove() and by close().
        centre.remove(id);
        centre.close(id);
        QCOMPARE(centre.count(), 0);
    }

    void bannerLifetimeIsFourSeconds()
    {
        NotificationCenter centre(nullptr);
        // Both values are in milliseconds.
        QCOMPARE(centre.lifetime(), 4000);
        QCOMPARE(centre.closeDuration(), 500);
    }

    void timedRemovalDuringSlideOutIsAbrupt()
    {
        NotificationCenter centre(nullptr);
        // Shortened before the banner is raised, so that its time runs out well within the two
        // seconds allowed below.
        centre.setLifetime(300);
        const int id = centre.showSnackBarInfo(QStringLiteral("x"));
        centre.close(id);
        // No view is attached that could finish the slide-out, so it is the lifetime that takes
        // the banner away, although it is already marked as closing.
        QTRY_VERIFY_WITH_TIMEOUT(!centre.contains(id), 2000);
        // The view's end-of-slide-out removal then finds nothing.
        centre.remove(id);
        QCOMPARE(centre.count(), 0);
    }

    void servicesRaiseBannersThroughTheNotifier()
    {
        // From here on, calls to the general Notifier end up in the shared centre. It is emptied
        // first, as banners left by other code would shift the rows checked below.
        NotificationCenterNotifier::install();
        NotificationCenter *centre = NotificationCenter::instance();
        centre->clear();
        // The first call passes no context object and the next two pass one; all three must raise
        // a banner.
        Notifier::instance()->showSnackBarError(nullptr, QStringLiteral("Error occurred: boom"));
        Notifier::instance()->showSnackBarWarning(this);
        Notifier::instance()->showSnackBarInfo(this, QStringLiteral("Installation was cancelled"));
        QCOMPARE(centre->count(), 3);
        QCOMPARE(centre->index(0).data(NotificationCenter::ColorRole).value<QColor>(), QColor(0xFF804A94u));
        QCOMPARE(centre->index(1).data(NotificationCenter::MessageRole).toString(),
                 QStringLiteral("You are offline. Please connect to the internet to use Tallowmere."));
        QCOMPARE(centre->index(2).data(NotificationCenter::ColorRole).value<QColor>(), QColor(0xFF4A6480u));
        QCOMPARE(centre->index(2).data(NotificationCenter::MessageRole).toString(),
                 QStringLiteral("Installation was cancelled"));
        centre->clear();
        // Unhooks the notifier, so that later tests don't raise banners in the shared centre.
        Notifier::setInstance(nullptr);
    }

    void windowReadySizesCentresAndShows()
    {
        QQuickWindow window;
        // Starts from a size that differs from the result, so the check proves that ready()
        // resized the window.
        window.resize(300, 200);
        FramelessWindow frameless;
        QVERIFY(!window.isVisible());
        frameless.ready(&window);
        QVERIFY(window.isVisible());
        const QRect available = window.screen()->availableGeometry();
        // 900 × 710, or the work area where that is smaller (the offscreen screen is 800 × 600):
        // the window never reaches past the screen.
        const QSize expectedSize = QSize(900, 710).boundedTo(available.size());
        // The minimum has to shrink together with the size: a minimum of 900 × 710 would force the
        // window past a smaller work area.
        QCOMPARE(window.minimumSize(), expectedSize);
        QCOMPARE(window.size(), expectedSize);
        // Centred; the offscreen platform draws a pretend frame a few pixels wide around it.
        const QPoint expected = FramelessWindow::startPosition(window.size(), available);
        // The Manhattan length adds the distances in x and y, so four pixels on each axis allow
        // eight in total.
        const int slack = 4;
        QVERIFY2((window.position() - expected).manhattanLength() <= 2 * slack,
                 qPrintable(QStringLiteral("at %1,%2 in %3x%4").arg(window.x()).arg(window.y())
                                .arg(available.width()).arg(available.height())));
        // Measures the centring directly, without relying on startPosition(), which the check
        // above takes its expectation from.
        QVERIFY(qAbs(window.geometry().center().x() - available.center().x()) <= slack);
    }

    void fittedSizeStaysInTheWorkArea_data()
    {
        QTest::addColumn<QSize>("workArea");
        QTest::addColumn<QSize>("size");
        QTest::newRow("roomy") << QSize(1920, 1040) << QSize(900, 710);
        QTest::newRow("exactly the size") << QSize(900, 710) << QSize(900, 710);
        // A 1000-pixel-high screen less a 48-pixel taskbar, at scale 1.5 and at 2.
        QTest::newRow("scale 1.5") << QSize(1280, 634) << QSize(900, 634);
        // The sizes are in scaled pixels: 1000 - 48 = 952, and 952 / 2 = 476. At scale 1.5 the
        // same height gives 634 after rounding down. Only the height is cut, as 960 still has room
        // for 900.
        QTest::newRow("scale 2") << QSize(960, 476) << QSize(900, 476);
        QTest::newRow("narrow and short") << QSize(800, 600) << QSize(800, 600);
        // A default QSize is invalid and holds -1 in both directions. Taken as a bound, it would
        // give a negative size, so the wanted size must come back unchanged.
        QTest::newRow("no work area known") << QSize() << QSize(900, 710);
    }
    void fittedSizeStaysInTheWorkArea()
    {
        QFETCH(QSize, workArea);
        QFETCH(QSize, size);
        QCOMPARE(FramelessWindow::fittedSize(QSize(900, 710), workArea), size);
    }

    void startPositionKeepsTheTitleBarOnScreen_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<QPoint>("position");
        // Half of the space left over on each axis: (1920 - 900) / 2 = 510 and (1040 - 710) / 2 =
        // 165.
        QTest::newRow("roomy: centred") << QRect(0, 0, 1920, 1040) << QPoint(510, 165);
        QTest::newRow("exactly the size") << QRect(0, 0, 900, 710) << QPoint(0, 0);
        // Plain centring would give (600 - 710) / 2 = -55 and push the title bar above the screen.
        // The top edge is held at 0, while x is still centred: (1280 - 900) / 2 = 190.
        QTest::newRow("shorter than 710: top edge kept") << QRect(0, 0, 1280, 600) << QPoint(190, 0);
        // The limit is the top of the work area, here 40, not the top of the screen. In x, (1024 -
        // 900) / 2 = 62.
        QTest::newRow("taskbar on top, short") << QRect(0, 40, 1024, 560) << QPoint(62, 40);
        // Negative coordinates are valid on a screen to the left. The window is wider than the 800
        // available, so its left edge is held at -800 and it extends past the right edge.
        QTest::newRow("narrow second screen to the left") << QRect(-800, 0, 800, 600) << QPoint(-800, 0);
    }
    void startPositionKeepsTheTitleBarOnScreen()
    {
        QFETCH(QRect, workArea);
        QFETCH(QPoint, position);
        // The full size is passed, not a fitted one, which is how a window larger than the work
        // area gets tested.
        QCOMPARE(FramelessWindow::startPosition(QSize(900, 710), workArea), position);
    }

    // Closing the window over running downloads asks first; only a confirmed quit closes it.
    void closingOverDownloadsAsksFirst()
    {
        // Closing the main window would otherwise ask the application to quit while further tests
        // are still to run.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/pages/MainWindow.qml")));
        // create() returns null when the QML can't be loaded, and the error text then says why.
        // The object is declared after the engine and is therefore destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());

        // Raises the shared counter, which is what the window looks at when it is closed. The
        // guard lowers it again even if a check fails and leaves early; otherwise the next test
        // would not start from zero.
        ActiveDownloads::instance()->started();
        const auto ended = qScopeGuard([] { ActiveDownloads::instance()->ended(); });
        window->close();
        // Looked at without waiting: the close has to be refused within the call itself. The
        // question may take a moment to appear, hence the waiting check below.
        QVERIFY(window->isVisible());
        auto *question = window->property("quitQuestion").value<QObject *>();
        QVERIFY(question);
        QTRY_VERIFY(question->property("visible").toBool());
        auto *warning = question->findChild<QObject *>(QStringLiteral("quitWarning"));
        QVERIFY(warning);
        QCOMPARE(warning->property("text").toString(), QStringLiteral("Downloads in progress will be cancelled"));

        // Keeping the downloads leaves the window as it is.
        QMetaObject::invokeMethod(question, "close");
        QTRY_VERIFY(!question->property("visible").toBool());
        QVERIFY(window->isVisible());

        // Quitting closes it.
        window->close();
        QTRY_VERIFY(question->property("visible").toBool());
        // Invokes the confirmation by name, without pressing a button. The counter still stands at
        // one, so it is the confirmation and not the end of the downloads that lets the window
        // close.
        QMetaObject::invokeMethod(question, "quitConfirmed");
        QTRY_VERIFY(!window->isVisible());
    }

    void closingWithoutDownloadsClosesAtOnce()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // The test means nothing unless the counter is at zero, so a test that forgot to lower it
        // shows up here.
        QCOMPARE(ActiveDownloads::instance()->count(), 0);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/pages/MainWindow.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        QTRY_VERIFY(window->isVisible());
        window->close();
        QVERIFY(!window->isVisible());
        // The question must not even have been created; the property stays null until there is
        // something to ask.
        QVERIFY(window->property("quitQuestion").value<QObject *>() == nullptr);
    }


    // The engine loads pictures through the project's manager, whose disk cache lies in the
    // per-user cache folder: a later start asks with the picture's tag and takes a 304.
    void engineKeepsPicturesBetweenStarts()
    {
        // Declared before the guard, so the variable is restored first and the folder deleted
        // after that.
        QTemporaryDir home;
        const QByteArray previous = qgetenv("XDG_CACHE_HOME");
        // Set before the factory and the first engine exist, so the cache folder is worked out
        // from the temporary home.
        qputenv("XDG_CACHE_HOME", home.path().toUtf8());
        const auto restore = qScopeGuard([previous] { qputenv("XDG_CACHE_HOME", previous); });

        // A picture host that tags its picture and wants it revalidated on every use.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // One entry per request: the tag the client sent, or an empty array when it sent none. The
        // order shows what each start asked for.
        QList<QByteArray> conditions;
        const QByteArray picture(20000, 'p');
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray request = socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                QByteArray condition;
                for (const QByteArray &line : request.split('\n')) {
                    // Header names are matched in any case. The name with its colon is 14
                    // characters long, and trimming removes the blank before the value and the
                    // carriage return that splitting at line feeds leaves behind.
                    if (line.toLower().startsWith("if-none-match:"))
                        condition = line.mid(14).trimmed();
                }
                conditions << condition;
                // The no-cache directive allows storing the picture but demands a question to the
                // server before each reuse, so the second start can't answer from the cache
                // without asking.
                const QByteArray head = "ETag: \"v1\"\r\nCache-Control: no-cache\r\nConnection: close\r\n";
                // The 304 reply carries no body. The bytes returned by the second fetch can
                // therefore come only from the disk cache.
                if (condition == "\"v1\"")
                    socket->write("HTTP/1.1 304 Not Modified\r\n" + head + "\r\n");
                else
                    socket->write("HTTP/1.1 200 OK\r\n" + head + "Content-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(picture.size()) + "\r\n\r\n" + picture);
                socket->disconnectFromHost();
            });
        });
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/images/banners/a.png").arg(server.serverPort()));

        QmlNetworkAccessManagerFactory factory;
        const auto fetch = [&](QNetworkAccessManager *manager) {
            QNetworkReply *reply = manager->get(QNetworkRequest(url));
            QSignalSpy done(reply, &QNetworkReply::finished);
            // QVERIFY returns without a value when it fails, which does not compile in a function
            // that returns the body. The inner lambda returns nothing and gives it a place.
            [&] { QVERIFY(done.wait(10000)); }();
            const QByteArray body = reply->readAll();
            reply->deleteLater();
            return body;
        };
        // Each round builds a new engine and with it a new manager, as a fresh start of the
        // program does. Only the files on disk carry over. The factory is declared outside and
        // outlives both engines.
        for (int start = 0; start < 2; ++start) {
            QQmlEngine engine;
            engine.setNetworkAccessManagerFactory(&factory);
            QNetworkAccessManager *manager = engine.networkAccessManager();
            auto *cache = qobject_cast<QNetworkDiskCache *>(manager->cache());
            QVERIFY(cache);
            // Canonical paths are compared, so a trailing slash or a symbolic link in the
            // temporary path makes no difference.
            QCOMPARE(QFileInfo(cache->cacheDirectory()).canonicalFilePath(),
                     QFileInfo(AppConfig::httpCacheFolder()).canonicalFilePath());
            QVERIFY(cache->cacheDirectory().startsWith(home.path()));
            QCOMPARE(cache->maximumCacheSize(), NetworkAccessManagerFactory::diskCacheLimit);
            // Pins the shared constant to its value, 50 MiB or 52,428,800 bytes, so that a changed
            // limit is noticed.
            QCOMPARE(cache->maximumCacheSize(), 50 * 1024 * 1024);
            QCOMPARE(fetch(manager), picture);
        }
        // The first start downloaded it; the second only asked whether it changed.
        QCOMPARE(conditions, QList<QByteArray>({QByteArray(), QByteArray("\"v1\"")}));
#ifndef Q_OS_WIN
        // Every right of the group and of other users in one mask. Both folders must have none of
        // them; the check is left out on Windows, where rights are not kept as these bits.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(AppConfig::cacheFolder()).permissions() & others, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(AppConfig::httpCacheFolder()).permissions() & others, QFileDevice::Permissions());
#endif
    }

    void toggleMaximized()
    {
        QQuickWindow window;
        FramelessWindow frameless;
        frameless.ready(&window);
        QVERIFY(!frameless.isMaximized(&window));
        frameless.toggleMaximized(&window);
        // The platform may apply a new window state later than the call, so the state is waited
        // for before it is toggled again.
        QTRY_VERIFY(frameless.isMaximized(&window));
        frameless.toggleMaximized(&window);
        QTRY_VERIFY(!frameless.isMaximized(&window));
        // A null window must be accepted and simply ignored.
        frameless.toggleMaximized(nullptr);
    }
};

// A statically linked QML module needs this import, or the linker may drop its plugin and the
// engine can't find the types MainWindow.qml uses.
Q_IMPORT_QML_PLUGIN(MosswickPlugin)

QTEST_MAIN(TestUiServices)
#include "test_ui_services.moc"
