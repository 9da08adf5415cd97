// Home screen measurements against a running devservice (see run_home_bench.sh):
//   lists   from the catalogue reply's arrival: the wall time until the first frame with both
//           lists is drawn (decoding runs on a worker, as in the product), and separately the
//           UI thread's own cost (lists swapped in, visible cards made, first frame); then one
//           search keystroke to its next frame, and a refresh with the card types already loaded
//   stall   longest UI-thread stall during three downloads and one in-process extraction
//   rss     resident memory of the sections with 100 cards, or of an empty Qt Quick window
#include "features/catalogue/catalogue_list.h"
#include "features/home/home_page_model.h"
#include "features/catalogue/section_model.h"
#include "theme/theme_setup.h"

#include "core/catalogue/catalogue_entry.h"
#include "core/net/http_reply.h"
#include "core/install/download_service.h"
#include "core/auth/data_service.h"
#include "core/utils/worker_call.h"
#include "core/install/zip_extractor.h"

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

#include <zip.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Pulls the statically linked QML module into the program, so that "import Mosswick" in the scene
// below resolves.
Q_IMPORT_QML_PLUGIN(MosswickPlugin)

using namespace mosswick;

namespace {

// The scene reads a context property named "lists", which has to be set before the component is
// created. measureLists() finds the packs section by its objectName, and measureRss() stretches
// the sections by replacing the texts "height: 200" and "height: 400", so a change to those
// spellings must be made there too.
const char *sectionsQml = R"(
import QtQuick
import Mosswick
Rectangle {
    width: 900; height: 710; color: "#161616"
    PluginSection { id: plugins; objectName: "plugins"; x: 16; y: 10; width: 868; height: 200; plugins: lists.plugins }
    PacksSection { id: packs; objectName: "packs"; x: 16; y: 220; width: 868; height: 400; packs: lists.packs }
}
)";

// The extraction's archive: many files of repetitive bytes, compressed. The bench writes its own so
// that it builds without the test support library.
bool writeArchive(const QString &path, int files, qsizetype fileSize)
{
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    // libzip reads the buffers only at zip_close, so they must live until then.
    std::vector<QByteArray> contents;
    contents.reserve(size_t(files));
    for (int i = 0; i < files; ++i) {
        contents.push_back(QByteArray(fileSize, 'x') + QByteArray::number(i));
        const QByteArray name = QStringLiteral("big/file%1.bin").arg(i).toUtf8();
        zip_source_t *source = zip_source_buffer(archive, contents.back().constData(), zip_uint64_t(contents.back().size()), 0);
        // A successful zip_file_add() hands the source to the archive; after a failure it is still
        // ours to free. Discarding the archive then drops it without writing a file.
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // The compression and writing happen in this call, so an unwritable path or a full disk may
    // show only here.
    return zip_close(archive) == 0;
}

// Goes through nanoseconds to keep fractions of a millisecond, which elapsed() would cut off.
double ms(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

// Reads the figure from the Linux proc file system and gives -1 where that file or its VmRSS line
// is absent.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The line has the form "VmRSS:   123456 kB": dropping the 6-character label and the
        // blanks leaves the number as the first word.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The URL and token are taken by value because the coroutine outlives the call expression; the
// network manager is only referenced and must live until the reply is in. A failed request does
// not throw: without an HTTP status the result carries 0.
QCoro::Task<HttpReply> get(QNetworkAccessManager &network, QUrl url, QByteArray token)
{
    QNetworkRequest request(url);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    // The caller owns a network reply, so the pointer is wrapped as soon as the request has
    // finished.
    std::unique_ptr<QNetworkReply> reply(co_await network.get(request));
    HttpReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    result.body = reply->readAll();
    co_return result;
}

// Records the longest gap between turns of the UI thread's event loop while it runs.
class StallWatch
{
public:
    // The timer belongs to the thread that creates the object and ticks there every millisecond.
    // While that thread is blocked no tick arrives, so the blockage shows up as a long gap between
    // two ticks.
    StallWatch()
    {
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_beat.setInterval(1);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_beat.start();
    }
    double worstMs()
    {
        // Counts the gap still open as well: if the thread was blocked for 40 ms and no tick has
        // run since, the last recorded gap alone would miss it. The worst value is kept from
        // construction on and is not reset by reading.
        const qint64 now = m_clock.nsecsElapsed();
        return std::max(m_worst, now - m_last) / 1e6;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

QCoro::Task<> nextFrame(QQuickView &view)
{
    // Requests a repaint even if nothing changed; an idle scene draws no frame, and the wait below
    // would not end. The view has to be shown before this is used.
    view.update();
    co_await qCoro(&view, &QQuickWindow::frameSwapped);
}

// Measures the first display, the search and a refresh in one run, in that order, because the
// later steps work on the lists and card types loaded by the earlier ones. The model is declared
// before the view, so it is destroyed after the QML that binds to it.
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
    // Draws one frame with empty lists first, so that opening the window and setting up rendering
    // do not count in the figures below.
    co_await nextFrame(view);

    HttpReply reply = co_await get(network, QUrl(base + QStringLiteral("/plugins-and-packs?type=Premiere%20Pro")), token);
    // From the reply's arrival: the product's path decodes it on a worker, then the UI thread
    // swaps in both lists, then the first frame with the lists is drawn.
    QElapsedTimer timer;
    timer.start();
    StallWatch watch;
    // A named lambda, moved in: GCC 12 destroys a temporary coroutine argument twice.
    auto decode = [reply] {
        // The lambda holds its own copy of the reply, so the worker shares no variable with this
        // coroutine. A reply that cannot be parsed becomes an empty catalogue, and the run goes on
        // and prints 0 plugins and 0 packs.
        const std::optional<Catalogue> data = DataService::parseReply(reply);
        const Catalogue catalogue = data.value_or(Catalogue());
        return std::make_pair(HomePageModel::prepareLists(catalogue),
                              std::make_pair(catalogue.plugins.size(), catalogue.packs.size()));
    };
    // The event loop keeps turning during this wait, so the watch records stalls of the UI thread
    // and not the worker's decoding time.
    auto [prepared, sizes] = co_await runOnWorker(std::move(decode));
    const double decoded = ms(timer);
    // Two clocks run from here: "timer" gives running totals since the reply, "uiWork" the cost of
    // single steps. With 30 ms of decoding, 4 ms of applying and an 8 ms frame, the totals are 30,
    // 34 and 42 ms, while the UI cost is 12 ms and within budget.
    QElapsedTimer uiWork;
    uiWork.start();
    lists.applyLists(std::move(prepared));
    const double applyCost = ms(uiWork);
    const double applied = ms(timer);
    uiWork.restart();
    co_await nextFrame(view);
    const double frameCost = ms(uiWork);
    const double drawn = ms(timer);
    // Has to be read before the comparison below, which deliberately decodes on this thread and
    // would count as a stall.
    const double stall = watch.worstMs();
    std::printf("catalogue: %lld plugins, %lld packs, %lld bytes\n", qlonglong(sizes.first), qlonglong(sizes.second),
                qlonglong(reply.body.size()));
    std::printf("reply -> lists made (worker): %.2f ms; -> lists applied: %.2f ms; -> first frame with lists: %.2f ms\n",
                decoded, applied, drawn);
    std::printf("UI-thread cost: lists applied (models reset, visible cards made) %.2f ms + first frame %.2f ms = "
                "%.2f ms (budget 16 ms: %s); longest UI-thread stall on the way %.2f ms\n",
                applyCost, frameCost, applyCost + frameCost, applyCost + frameCost < 16 ? "within" : "OVER", stall);
    QElapsedTimer onUi;
    onUi.start();
    const std::optional<Catalogue> again = DataService::parseReply(reply);
    HomePageModel::PreparedLists againLists = HomePageModel::prepareLists(again.value_or(Catalogue()));
    std::printf("for comparison, decoding and making the lists on the UI thread would take %.2f ms\n", ms(onUi));

    auto *packs = root->findChild<QObject *>(QStringLiteral("packs"));
    auto *model = packs->property("model").value<SectionModel *>();
    // The text grows as if typed, and the closing null string clears the search again.
    const QStringList keystrokes{QStringLiteral("p"), QStringLiteral("pa"), QStringLiteral("pac"), QStringLiteral("pack 1"),
                                 QStringLiteral("pack 12"), QString()};
    // Each maximum is kept on its own, so the three printed values may come from different
    // keystrokes.
    double worstFilter = 0, worstFrame = 0, worstPure = 0;
    for (const QString &text : keystrokes) {
        // Filters once without touching the model, to tell the cost of matching titles from that
        // of resetting the model and its cards.
        timer.restart();
        const CatalogueEntries matches = SectionModel::filterList(*lists.packs(), text);
        worstPure = std::max(worstPure, ms(timer));
        Q_UNUSED(matches);
        // This clock is not restarted before the frame, so the frame figure includes the
        // filtering.
        timer.restart();
        model->filter(text);
        const double filtered = ms(timer);
        co_await nextFrame(view);
        worstFilter = std::max(worstFilter, filtered);
        worstFrame = std::max(worstFrame, ms(timer));
    }
    std::printf("one keystroke (worst of %lld): filter over %lld titles %.2f ms; filter and model reset %.2f ms; "
                "to the next frame drawn %.2f ms (budget 16 ms: %s)\n",
                qlonglong(keystrokes.size()), qlonglong(lists.packs()->count()), worstPure, worstFilter, worstFrame,
                worstFrame < 16 ? "within" : "OVER");

    // A refresh: the lists are emptied, then the new ones swapped in; the card types are loaded
    // by now, unlike at the first display above.
    lists.refreshState(Catalogue());
    // The emptied lists are drawn before the clock starts, which leaves only the arrival of the
    // new ones in the figures.
    co_await nextFrame(view);
    QElapsedTimer refresh;
    refresh.start();
    lists.applyLists(againLists);
    const double refreshApply = ms(refresh);
    co_await nextFrame(view);
    std::printf("a refresh's new lists: applied %.2f ms, to the next frame drawn %.2f ms (budget 16 ms: %s)\n",
                refreshApply, ms(refresh), ms(refresh) < 16 ? "within" : "OVER");
    co_return 0;
}

QCoro::Task<int> measureStall(QString base, QStringList links)
{
    // Declared first and so destroyed last: the folder is removed only after the tasks and the
    // service that write into it are gone.
    QTemporaryDir dir;
    // A large archive for the in-process extraction.
    const QString zip = dir.filePath(QStringLiteral("big.zip"));
    // Written before the clocks start, because this blocks the UI thread. 200 files of 256 KiB
    // make 50 MiB, which the report below works out again as 200 * 0.25, so both places have to
    // change together.
    if (!writeArchive(zip, 200, 256 * 1024)) {
        std::fprintf(stderr, "could not write the archive\n");
        co_return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed(), worst = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    // Measures gaps between ticks as StallWatch does, but in whole milliseconds. The captured
    // variables are declared before the timer, so they outlive it.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    heartbeat.start();

    auto downloads = std::make_shared<DownloadService>(dir.path());
    // A QCoro task starts running when it is called, so filling this vector already sets the
    // downloads going; keeping the tasks allows waiting for them later.
    std::vector<QCoro::Task<QStringList>> tasks;
    // Fewer than three links are reused in turn: with two, the downloads take links 0, 1 and 0,
    // each into a folder of its own.
    for (int i = 0; i < 3; ++i)
        tasks.push_back(downloads->downloadAndExtract(links.value(i % links.size()),
                                                      dir.filePath(QStringLiteral("dl%1").arg(i)),
                                                      std::make_shared<CancelToken>(), [](double) {}));
    QElapsedTimer total;
    total.start();
    // The extraction runs alongside the downloads. Awaiting a task that has already finished
    // returns at once, so the total ends with the slowest of the four whatever the order of
    // waiting.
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

// The empty window is the baseline: theme, fonts, model and view exist in both variants, so the
// difference between two runs is what the sections and their cards take.
QCoro::Task<int> measureRss(bool empty)
{
    HomePageModel lists;
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.rootContext()->setContextProperty(QStringLiteral("lists"), &lists);
    // Without a root item nothing else gives the window a size; the empty one gets the same 900 by
    // 710 as the scene.
    view.resize(900, 710);
    if (!empty) {
        Catalogue data;
        // 50 plugins and 50 packs make the 100 cards named in the report.
        for (int i = 0; i < 50; ++i) {
            data.plugins.append(Plugin::fromJson({{"id", i}, {"title", "Plugin " + std::to_string(i)}, {"version", "1.0"}}, ItemKind::Plugin));
            data.packs.append(Pack::fromJson({{"id", i}, {"title", "Pack " + std::to_string(i)}, {"version", "1.0"}}, ItemKind::Pack));
        }
        lists.refreshState(data);
        QQmlComponent component(view.engine());
        // The taller sections leave room for cards that would lie outside the usual 200 and 400
        // pixels. The other "height: 710" is not touched by either replacement.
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
    // Several frames and a pause let loading and first drawing settle before memory is read.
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
    // Needs the application object for its fonts and must come before the first QML is loaded.
    setUpTheme();
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString base = args.value(2);
    // Stays 2 when the mode is unknown; the measurements replace it with 0, or with 1 when they
    // could not be set up.
    int code = 2;
    // The coroutine reaches its captures through this lambda object, which therefore has to live
    // until the event loop ends; a temporary lambda would be gone at the first suspension.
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
    // Starts from inside the event loop. The usage branch finishes without suspending, and a
    // quit() issued before exec() would have no effect and leave the program running.
    QTimer::singleShot(0, [&] { run(); });
    app.exec();
    return code;
}
