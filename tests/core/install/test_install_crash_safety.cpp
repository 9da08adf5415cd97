#include "core/install/staged_install.h"
#include "core/install/zip_extractor.h"
#include "core/install/uac_service.h"
#include "engine_test_support.h"
#include "core/record/installed_record.h"
#include "helper_process.h"
#include "zip_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>

using namespace mosswick;
using namespace mosswick::test;
using Json = nlohmann::ordered_json;

// Kills, with SIGKILL, whoever is writing at the worst moment (the helper or the application in
// the middle of extracting a large archive, the application in the middle of writing the record)
// and checks what the next start finds. This program is its own victim: started with
// MOSSWICK_CRASH_CHILD set, it does the writing instead of the tests.

namespace {

constexpr int recordFiles = 4000;
constexpr int archiveFiles = 300;

QString versionTag(int round)
{
    return QStringLiteral("v%1").arg(round);
}

QStringList recordedFiles(const QString &tag)
{
    QStringList files;
    for (int i = 0; i < recordFiles; ++i)
        files << QStringLiteral("/opt/some/where/%1/file-%2.bin").arg(tag).arg(i);
    return files;
}

// Child: rewrites the record for ever, each round with another version and file list.
int writeRecordsForever(const QString &record)
{
    for (int round = 1;; ++round) {
        awaitTask(saveInstallInfo(1, QStringLiteral("plugin"), recordedFiles(versionTag(round)), versionTag(round), record));
        if (round == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

// Child: one in-process install, as the application does it for a pack.
int extractOnce(const QString &zip, const QString &target)
{
    std::printf("ready\n");
    std::fflush(stdout);
    awaitTask(ZipExtractor::extract(zip, target));
    return 0;
}

QByteArray fileContent(const QString &version, int index)
{
    return (version + QStringLiteral(" file %1 ").arg(index)).toUtf8().repeated(2000);
}

bool writeVersion(const QString &zip, const QString &version, int files)
{
    std::vector<FixtureEntry> entries{{QStringLiteral("PackA/")}};
    for (int i = 0; i < files; ++i)
        entries.push_back({QStringLiteral("PackA/f%1.bin").arg(i), fileContent(version, i)});
    return writeZip(zip, entries);
}

// Which complete version the folder holds: "old", "new", or a description of the damage.
QString versionIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &version : {QStringLiteral("old"), QStringLiteral("new")}) {
        const int count = version == QLatin1String("old") ? 3 : archiveFiles;
        if (names.size() != count)
            continue;
        bool whole = true;
        for (int i = 0; i < count && whole; ++i)
            whole = contentOf(QDir(folder).filePath(QStringLiteral("f%1.bin").arg(i))) == fileContent(version, i);
        if (whole)
            return version;
    }
    return QStringLiteral("damaged: %1 files").arg(names.size());
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QRandomGenerator m_random;

    // Starts a child, waits for its "ready", lets it work for delayMs, then kills it (an install
    // may have ended by then, which is one of the moments worth checking too).
    void killAfter(QProcess &child, int delayMs)
    {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(child.waitForReadyRead(30000));
        QTest::qSleep(delayMs);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
    }

    QProcess *childOf(QProcess &child, const QByteArray &role, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MOSSWICK_CRASH_CHILD"), QString::fromLatin1(role));
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(arguments);
        return &child;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The kill points are drawn from one seed, printed so that a failing run can be replayed.
        const QByteArray given = qgetenv("MOSSWICK_CRASH_SEED");
        bool valid = true;
        const quint32 seed = given.isEmpty() ? QRandomGenerator::system()->generate() : given.toUInt(&valid);
        QVERIFY2(valid, "MOSSWICK_CRASH_SEED is not an unsigned number");
        m_random.seed(seed);
        std::printf("Kill points drawn with MOSSWICK_CRASH_SEED=%u\n", seed);
        std::fflush(stdout);
    }

    // The record is the old or the new one, never torn, and other items' members survive.
    void killDuringRecordWrite()
    {
        const QString record = m_root.filePath(QStringLiteral("record/installed_plugins.json"));
        for (int attempt = 0; attempt < 12; ++attempt) {
            QDir(QFileInfo(record).path()).removeRecursively();
            awaitTask(saveInstallInfo(2, QStringLiteral("pack"), {QStringLiteral("/x/PackB/b.txt")}, QStringLiteral("2.0"), record));
            QProcess child;
            childOf(child, "record", {record});
            killAfter(child, int(m_random.bounded(5, 120)));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const Json json = InstalledRecord::decode(file.readAll(), record);
            QVERIFY(json.contains("pack-2"));
            QVERIFY(json["pack-2-version"] == Json("2.0"));
            QVERIFY2(json.contains("plugin-1-version"), qPrintable(QString::fromStdString(json.dump()).left(200)));
            const QString tag = QString::fromStdString(json["plugin-1-version"].get<std::string>());
            const Json expected = [&] {
                Json list = Json::array();
                for (const QString &path : recordedFiles(tag))
                    list.push_back(path.toStdString());
                return list;
            }();
            QVERIFY2(json["plugin-1"] == expected, qPrintable(tag));
        }
    }

    // An install killed anywhere leaves the previous version or the new one in place, never a
    // mix, and the next start (packs) or install (any item) clears what it left.
    void killDuringExtraction_data()
    {
        QTest::addColumn<bool>("helper");
        QTest::newRow("application") << false;
        QTest::newRow("elevated helper") << true;
    }

    void killDuringExtraction()
    {
        QFETCH(bool, helper);
        const QString base = m_root.filePath(helper ? QStringLiteral("helper") : QStringLiteral("app"));
        const QString zip = base + QStringLiteral("/new.zip");
        QVERIFY(QDir().mkpath(base));
        QVERIFY(writeVersion(zip, QStringLiteral("new"), archiveFiles));
        // The helper installs only into the plugin extensions folder of its configuration.
        const QString target = helper ? isolatedExtensionsFolder(base + QStringLiteral("/user"))
                                      : base + QStringLiteral("/TallowMereData");
        if (helper) {
            // The final install below starts the helper from this process: the same configuration.
            const QProcessEnvironment isolated = isolatedEnvironment(base + QStringLiteral("/user"));
            for (const char *name : {"ProgramFiles", "MOSSWICK_HELPER_LOG_DIR"})
                qputenv(name, isolated.value(QString::fromLatin1(name)).toLocal8Bit());
            UacService::setExecutablePath(QStringLiteral(MOSSWICK_EXECUTABLE));
        }
        const QString record = base + QStringLiteral("/installed_plugins.json");
        QSet<QString> seen;
        for (int attempt = 0; attempt < 10; ++attempt) {
            QDir(target).removeRecursively();
            for (int i = 0; i < 3; ++i)
                QVERIFY(writeFile(target + QStringLiteral("/PackA/f%1.bin").arg(i), fileContent(QStringLiteral("old"), i)));
            QVERIFY(writeFile(target + QStringLiteral("/PackB/b.txt"), "other item"));
            awaitTask(saveInstallInfo(7, QStringLiteral("pack"), {target + QStringLiteral("/PackA/f0.bin")}, QStringLiteral("1.0"), record));

            QProcess child;
            if (helper) {
                child.setProcessEnvironment(isolatedEnvironment(base + QStringLiteral("/user")));
                child.setProgram(QStringLiteral(MOSSWICK_EXECUTABLE));
                child.setArguments({QStringLiteral("--install-helper"), QStringLiteral("--mode"), QStringLiteral("install"),
                                    QStringLiteral("--zip-path"), zip, QStringLiteral("--output-path"), target});
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start();
                QVERIFY(child.waitForStarted(10000));
                QTest::qSleep(int(m_random.bounded(20, 900)));
                ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
                QVERIFY(child.waitForFinished(10000));
            } else {
                childOf(child, "extract", {zip, target});
                killAfter(child, int(m_random.bounded(0, 600)));
            }

            // Right after the kill: the item's folder is a whole version, the other item untouched.
            const QString found = versionIn(target + QStringLiteral("/PackA"));
            QVERIFY2(found == QLatin1String("old") || found == QLatin1String("new"), qPrintable(found));
            seen.insert(found);
            QCOMPARE(contentOf(target + QStringLiteral("/PackB/b.txt")), QByteArray("other item"));
            // The record was not touched by the install itself.
            QFile file(record);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(InstalledRecord::decode(file.readAll(), record)["pack-7-version"] == Json("1.0"));

            // The next start clears the leftovers; no staging folder passes for an item.
            StagedInstall::recoverAll(target);
            QCOMPARE(entriesOf(target), (QStringList{QStringLiteral("PackA"), QStringLiteral("PackB")}));
            QCOMPARE(versionIn(target + QStringLiteral("/PackA")), found);
        }
        qInfo("versions found after the kills: %s", qPrintable(QStringList(seen.values()).join(QLatin1String(", "))));
        // A final install runs to the end over whatever the kills left.
        awaitTask(ZipExtractor::extract(zip, target));
        QCOMPARE(versionIn(target + QStringLiteral("/PackA")), QStringLiteral("new"));
        QCOMPARE(entriesOf(target), (QStringList{QStringLiteral("PackA"), QStringLiteral("PackB")}));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray role = qgetenv("MOSSWICK_CRASH_CHILD");
    if (role == "record")
        return writeRecordsForever(app.arguments().value(1));
    if (role == "extract")
        return extractOnce(app.arguments().value(1), app.arguments().value(2));
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_install_crash_safety.moc"
