// Home screen measurements against a running devservice (see run_home_bench.sh):
//   lists   time from the catalogue reply to the lists drawn, and one search keystroke
//   stall   longest UI-thread stall during three downloads and one in-process extraction
//   rss     resident memory of the sections with 100 cards, or of an empty Qt Quick window
#include "catalogue_list.h"
#include "home_page_model.h"
#include "section_model.h"
#include "theme/theme_setup.h"
#include "zip_fixture.h"

#include "core/models/pack.h"
#include "core/models/plugin.h"
#include "core/services/download/download_service.h"
#include "core/services/installation/zip_extractor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

using namespace mosswick;

namespace {

const char *sectionsQml = R"(
import QtQuick
import Mosswick
Rectangle {
    width: 900; height: 710; color: "#161616"
    PluginSection { id: plugins; objectName: "plugins"; x: 16; y: 10; width: 868; height: 200; plugins: lists.plugins }
    PacksSection { id: packs; objectName: "packs"; x: 16; y: 220; width: 868; height: 400; packs: lists.packs }
}
)";

double ms(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

Catalogue parseCatalogue(const QByteArray &body)
{
    const auto json = nlohmann::ordered_json::parse(body.toStdString());
    Catalogue data;
    for (const auto &item : json["data"]["plugins"])
        data.plugins.append(Plugin::fromJson(item));
    for (const auto &item : json["data"]["packs"])
        data.packs.append(Pack::fromJson(item));
    return data;
}

QCoro::Task<QByteArray> get(QNetworkAccessManager &network, QUrl url, QByteArray token)
{
    QNetworkRequest request(url);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    std::unique_ptr<QNetworkReply> reply(co_await network.get(request));
    co_return reply->readAll();
}

QCoro::Task<> nextFrame(QQuickView &view)
{
    view.update();
    co_await qCoro(&view, &QQuickWindow::frameSwapped);
}

QCoro::Task<int> measureLists(QString base, QByteArray token)
{
    QNetworkAccessManager network;
    HomePageModel lists;
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.rootContext()->setContextProperty(QStringLiteral("lists"), &lists);
    QQmlComponent component(view.engine());
    component.setData(sectionsQml, QUrl(QStringLiteral("bench.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create(view.rootContext()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        co_return 1;
    }
    view.setContent(QUrl(), &component, root);
    view.show();
    co_await nextFrame(view);

    const QByteArray body = co_await get(network, QUrl(base + QStringLiteral("/plugins-and-packs?type=Premiere%20Pro")), token);
    QElapsedTimer timer;
    timer.start();
    const Catalogue data = parseCatalogue(body);
    const double parsed = ms(timer);
    lists.refreshState(data);
    const double applied = ms(timer);
    co_await nextFrame(view);
    const double drawn = ms(timer);
    std::printf("catalogue: %lld plugins, %lld packs, %lld bytes\n", qlonglong(data.plugins.size()),
                qlonglong(data.packs.size()), qlonglong(body.size()));
    std::printf("reply -> records: %.2f ms; -> lists applied: %.2f ms; -> first frame with lists: %.2f ms\n",
                parsed, applied, drawn);

    auto *packs = root->findChild<QObject *>(QStringLiteral("packs"));
    auto *model = packs->property("model").value<SectionModel *>();
    const QStringList keystrokes{QStringLiteral("p"), QStringLiteral("pa"), QStringLiteral("pac"), QStringLiteral("pack 1"),
                                 QStringLiteral("pack 12"), QString()};
    double worstFilter = 0, worstFrame = 0, worstPure = 0;
    for (const QString &text : keystrokes) {
        timer.restart();
        const CatalogueEntries matches = SectionModel::filterList(*lists.packs(), text);
        worstPure = std::max(worstPure, ms(timer));
        Q_UNUSED(matches);
        timer.restart();
        model->filter(text);
        const double filtered = ms(timer);
        co_await nextFrame(view);
        worstFilter = std::max(worstFilter, filtered);
        worstFrame = std::max(worstFrame, ms(timer));
    }
    std::printf("one keystroke (worst of %lld): filter over %lld titles %.2f ms (budget 16 ms: %s); filter and "
                "grid rebuilt %.2f ms; to the next frame %.2f ms\n",
                qlonglong(keystrokes.size()), qlonglong(lists.packs()->count()), worstPure,
                worstPure < 16 ? "within" : "OVER", worstFilter, worstFrame);
    co_return 0;
}

QCoro::Task<int> measureStall(QString base, QStringList links)
{
    QTemporaryDir dir;
    // A large archive for the in-process extraction.
    std::vector<test::FixtureEntry> entries;
    QByteArray chunk(256 * 1024, 'x');
    for (int i = 0; i < 200; ++i)
        entries.push_back({QStringLiteral("big/file%1.bin").arg(i), chunk + QByteArray::number(i)});
    const QString zip = dir.filePath(QStringLiteral("big.zip"));
    if (!test::writeZip(zip, entries)) {
        std::fprintf(stderr, "could not write the archive\n");
        co_return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed(), worst = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    heartbeat.start();

    auto downloads = std::make_shared<DownloadService>(dir.path());
    std::vector<QCoro::Task<QStringList>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(downloads->downloadAndExtract(links.value(i % links.size()),
                                                      dir.filePath(QStringLiteral("dl%1").arg(i)),
                                                      std::make_shared<CancelToken>(), [](double) {}));
    QElapsedTimer total;
    total.start();
    const QStringList extracted = co_await ZipExtractor::extract(zip, dir.filePath(QStringLiteral("extract")));
    for (auto &task : tasks)
        co_await task;
    heartbeat.stop();
    std::printf("three downloads + extraction of %lld files (%.0f MiB) in %.0f ms; longest UI-thread stall %lld ms "
                "(budget 50 ms: %s)\n",
                qlonglong(extracted.size()), 200 * 0.25, ms(total), worst, worst < 50 ? "within" : "OVER");
    Q_UNUSED(base);
    co_return 0;
}

QCoro::Task<int> measureRss(bool empty)
{
    HomePageModel lists;
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.rootContext()->setContextProperty(QStringLiteral("lists"), &lists);
    view.resize(900, 710);
    if (!empty) {
        Catalogue data;
        for (int i = 0; i < 50; ++i) {
            data.plugins.append(Plugin::fromJson({{"id", i}, {"title", "Plugin " + std::to_string(i)}, {"version", "1.0"}}));
            data.packs.append(Pack::fromJson({{"id", i}, {"title", "Pack " + std::to_string(i)}, {"version", "1.0"}}));
        }
        lists.refreshState(data);
        QQmlComponent component(view.engine());
        component.setData(QByteArray(sectionsQml).replace("height: 200", "height: 4500").replace("height: 400", "height: 3000"),
                          QUrl(QStringLiteral("bench.qml")));
        auto *root = qobject_cast<QQuickItem *>(component.create(view.rootContext()));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            co_return 1;
        }
        view.setContent(QUrl(), &component, root);
    }
    view.show();
    for (int i = 0; i < 30; ++i)
        co_await nextFrame(view);
    co_await QCoro::sleepFor(std::chrono::milliseconds(500));
    std::printf("%s: resident memory %ld KiB\n", empty ? "empty Qt Quick window" : "home sections with 100 cards",
                residentKiB());
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    setUpTheme();
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString base = args.value(2);
    int code = 2;
    auto run = [&]() -> QCoro::Task<> {
        if (mode == QLatin1String("lists"))
            code = co_await measureLists(base, args.value(3).toUtf8());
        else if (mode == QLatin1String("stall"))
            code = co_await measureStall(base, args.mid(3));
        else if (mode == QLatin1String("rss"))
            code = co_await measureRss(false);
        else if (mode == QLatin1String("rss-empty"))
            code = co_await measureRss(true);
        else
            std::fprintf(stderr, "usage: bench_home lists BASE TOKEN | stall BASE LINK... | rss | rss-empty\n");
        app.quit();
    };
    QTimer::singleShot(0, [&] { run(); });
    app.exec();
    return code;
}
