#include "core/errors.h"
#include "core/install/elevation_batch.h"

#include <QTest>

#include <memory>
#include <optional>

using namespace mosswick;

namespace {

// What one member's elevated install answered, once it has.
struct Answer
{
    bool done = false;
    std::optional<bool> installed;
    QString failure;
};

QCoro::Task<> collect(QCoro::Task<bool> task, std::shared_ptr<Answer> answer)
{
    try {
        answer->installed = co_await std::move(task);
    } catch (const Error &error) {
        answer->failure = error.text();
    }
    answer->done = true;
}

std::shared_ptr<Answer> ask(const std::shared_ptr<ElevationBatch> &batch, int member, const QString &zip)
{
    auto answer = std::make_shared<Answer>();
    const ZipExtractor::ElevatedInstall hook = batch->hookFor(member);
    collect(hook(zip, QStringLiteral("/ext"), QStringLiteral("digest of ") + zip), answer);
    return answer;
}

// A helper run that answers by the archive's name: "good…" goes in, "refused…" fails with a
// reason of its own, anything else fails as a declined or silent run does.
struct ScriptedRuns
{
    QList<QList<HelperInstall>> runs;
    QString raise;

    ElevationBatch::Runner runner()
    {
        return [this](QList<HelperInstall> items) -> QCoro::Task<QList<ElevatedInstallResult>> {
            runs.append(items);
            if (!raise.isEmpty())
                throw Error(raise);
            QList<ElevatedInstallResult> results;
            for (const HelperInstall &item : items) {
                if (item.zipPath.startsWith(QLatin1String("good")))
                    results.append(ElevatedInstallResult{true, {}});
                else if (item.zipPath.startsWith(QLatin1String("refused")))
                    results.append(ElevatedInstallResult{false, QStringLiteral("the archive changed after download")});
                else
                    results.append(ElevatedInstallResult{false, UacService::installFailedText()});
            }
            co_return results;
        };
    }
};

} // namespace

class TestElevationBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The run waits for every member to ask or end, then takes the askers' archives at once, and
    // each asker gets its own outcome.
    void oneRunForEveryAsker_data()
    {
        QTest::addColumn<QString>("secondZip");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("failure");
        QTest::newRow("both go in") << "good-b.zip" << true << "";
        QTest::newRow("one refused with its reason") << "refused-b.zip" << false
                                                     << "the archive changed after download";
        QTest::newRow("one failing without a reason") << "declined-b.zip" << false << "";
    }
    void oneRunForEveryAsker()
    {
        QFETCH(QString, secondZip);
        QFETCH(bool, installed);
        QFETCH(QString, failure);
        ScriptedRuns helper;
        auto batch = ElevationBatch::create(helper.runner());
        const int first = batch->add();
        const int early = batch->add();
        const int third = batch->add();

        const auto a = ask(batch, first, QStringLiteral("good-a.zip"));
        QCoreApplication::processEvents();
        QVERIFY(!a->done);
        const auto c = ask(batch, third, secondZip);
        QCoreApplication::processEvents();
        QVERIFY(!a->done && !c->done);
        QCOMPARE(batch->helperRuns(), 0); // the early one may still ask

        batch->ended(early); // its download failed: it never asks
        QTRY_VERIFY(a->done && c->done);
        QCOMPARE(batch->helperRuns(), 1);
        QCOMPARE(helper.runs.size(), 1);
        QCOMPARE(helper.runs[0].size(), 2);
        QCOMPARE(helper.runs[0][0].zipPath, QStringLiteral("good-a.zip"));
        QCOMPARE(helper.runs[0][0].sha256, QStringLiteral("digest of good-a.zip"));
        QCOMPARE(helper.runs[0][1].zipPath, secondZip);
        QCOMPARE(helper.runs[0][1].outputFolder, QStringLiteral("/ext"));

        QCOMPARE(a->installed, std::optional<bool>(true));
        if (failure.isEmpty()) {
            QCOMPARE(c->installed, std::optional<bool>(installed));
            QCOMPARE(c->failure, QString());
        } else {
            QVERIFY(!c->installed);
            QCOMPARE(c->failure, failure);
        }
        // Ending a member that asked changes nothing.
        batch->ended(first);
        batch->ended(third);
        QCOMPARE(batch->helperRuns(), 1);
    }

    void noAskersNoRun()
    {
        ScriptedRuns helper;
        auto batch = ElevationBatch::create(helper.runner());
        const int first = batch->add();
        const int second = batch->add();
        batch->ended(first);
        batch->ended(second);
        batch->ended(second);
        QCoreApplication::processEvents();
        QCOMPARE(batch->helperRuns(), 0);
        QVERIFY(helper.runs.isEmpty());
    }

    // The last member to ask is the one that starts the run.
    void lastAskerStartsTheRun()
    {
        ScriptedRuns helper;
        auto batch = ElevationBatch::create(helper.runner());
        const int first = batch->add();
        const int second = batch->add();
        batch->ended(first);
        const auto b = ask(batch, second, QStringLiteral("good-b.zip"));
        QTRY_VERIFY(b->done);
        QCOMPARE(b->installed, std::optional<bool>(true));
        QCOMPARE(batch->helperRuns(), 1);
    }

    // Should a member ask once the shared run has started, it gets a run of its own.
    void lateAskerGetsItsOwnRun()
    {
        ScriptedRuns helper;
        auto batch = ElevationBatch::create(helper.runner());
        const int first = batch->add();
        const int late = batch->add();
        batch->ended(late); // ended, and yet it asks
        const auto a = ask(batch, first, QStringLiteral("good-a.zip"));
        QTRY_VERIFY(a->done);
        const auto b = ask(batch, late, QStringLiteral("refused-b.zip"));
        QTRY_VERIFY(b->done);
        QCOMPARE(b->failure, QStringLiteral("the archive changed after download"));
        QCOMPARE(batch->helperRuns(), 2);
        QCOMPARE(helper.runs.size(), 2);
        QCOMPARE(helper.runs[1].size(), 1);
    }

    // A run that cannot start fails every asker with why.
    void runThatCannotStartFailsEveryAsker()
    {
        ScriptedRuns helper;
        helper.raise = QStringLiteral("Cannot start pkexec: no such program");
        auto batch = ElevationBatch::create(helper.runner());
        const int first = batch->add();
        const int second = batch->add();
        const auto a = ask(batch, first, QStringLiteral("good-a.zip"));
        const auto b = ask(batch, second, QStringLiteral("good-b.zip"));
        QTRY_VERIFY(a->done && b->done);
        QCOMPARE(a->failure, helper.raise);
        QCOMPARE(b->failure, helper.raise);
        QCOMPARE(batch->helperRuns(), 1);
    }

    // The hooks keep the batch alive after its holder has let it go.
    void hookKeepsTheBatchAlive()
    {
        ScriptedRuns helper;
        auto batch = ElevationBatch::create(helper.runner());
        const int first = batch->add();
        const ZipExtractor::ElevatedInstall hook = batch->hookFor(first);
        const std::weak_ptr<ElevationBatch> watched = batch;
        batch.reset();
        QVERIFY(!watched.expired());
        auto answer = std::make_shared<Answer>();
        collect(hook(QStringLiteral("good-a.zip"), QStringLiteral("/ext"), {}), answer);
        QTRY_VERIFY(answer->done);
        QCOMPARE(answer->installed, std::optional<bool>(true));
    }
};

QTEST_GUILESS_MAIN(TestElevationBatch)
#include "test_elevation_batch.moc"
