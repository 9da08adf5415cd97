// This user's private temporary folder: how it is made and checked, what at start is swept from
// it, and that downloads go there owner-only.
#include "core/errors.h"
#include "core/install/download_service.h"
#include "core/platform/private_folder.h"
#include "engine_test_support.h"
#include "loopback_http_server.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mosswick;
using namespace mosswick::test;

namespace {
// The permission bits as the system has them; -1 for a missing entry.
int modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

bool age(const QString &path, int days)
{
    QFile file(path);
    const QDateTime then = QDateTime::currentDateTime().addDays(-days);
    if (QFileInfo(path).isDir()) {
        // A folder's time is set through its path; QFile cannot open one.
        const QByteArray native = QFile::encodeName(path);
        struct timespec times[2] = {{then.toSecsSinceEpoch(), 0}, {then.toSecsSinceEpoch(), 0}};
        return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
    }
    return file.open(QIODevice::ReadWrite) && file.setFileTime(then, QFileDevice::FileModificationTime);
}
// What a test row puts where the private folder goes, before it is asked for.
enum class Planted { Nothing, OurReadableFolder, OurOpenFolder, LinkToOurFolder, File, ForeignFolder, ForeignOpenFolder };

// Plants what a row asks for at path; false when it cannot be planted (another owner needs root).
bool plant(Planted what, const QString &path, const QString &elsewhere)
{
    const QByteArray native = QFile::encodeName(path);
    switch (what) {
    case Planted::Nothing:
        return true;
    case Planted::OurReadableFolder:
        return QDir().mkdir(path) && ::chmod(native.constData(), 0755) == 0;
    case Planted::OurOpenFolder:
        return QDir().mkdir(path) && ::chmod(native.constData(), 0777) == 0;
    case Planted::LinkToOurFolder:
        return QFile::link(elsewhere, path);
    case Planted::File:
        return writeFile(path, "x");
    case Planted::ForeignFolder:
    case Planted::ForeignOpenFolder:
        // A folder handed to "nobody".
        return ::geteuid() == 0 && QDir().mkdir(path)
               && ::chmod(native.constData(), what == Planted::ForeignOpenFolder ? 01777 : 0700) == 0
               && ::chown(native.constData(), 65534, 65534) == 0;
    }
    return false;
}
} // namespace

class TestPrivateFolder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_temp;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(m_temp));
        qputenv("TMPDIR", m_temp.toLocal8Bit());
    }

    void cleanup()
    {
        // The usual folder and any that took its place.
        const QFileInfo usual(PrivateFolder::temporaryFolderPath());
        for (const QFileInfo &entry : QDir(usual.path()).entryInfoList({usual.fileName() + QLatin1Char('*')},
                                                                      QDir::AllEntries | QDir::System | QDir::Hidden)) {
            if (entry.isSymLink() || entry.isFile())
                QFile::remove(entry.filePath());
            else
                QDir(entry.filePath()).removeRecursively();
        }
        QDir(m_root.filePath(QStringLiteral("elsewhere"))).removeRecursively();
    }

    void pathIsPerUser()
    {
        QCOMPARE(PrivateFolder::temporaryFolderPath(), QDir(m_temp).filePath(QStringLiteral("Mosswick-%1").arg(getuid())));
    }

    void ensure_data()
    {
        QTest::addColumn<int>("planted");
        QTest::addColumn<QString>("refusal"); // empty: usable, owner-only
        QTest::newRow("missing: made owner-only") << int(Planted::Nothing) << "";
        QTest::newRow("ours, readable by others: narrowed") << int(Planted::OurReadableFolder) << "";
        QTest::newRow("ours, but others may write in it") << int(Planted::OurOpenFolder) << "others may write in it";
        QTest::newRow("a link to a folder of ours") << int(Planted::LinkToOurFolder) << "it is a link";
        QTest::newRow("a file in its place") << int(Planted::File) << "it is not a folder";
        QTest::newRow("another user's folder") << int(Planted::ForeignFolder) << "it belongs to another user";
    }
    void ensure()
    {
        QFETCH(int, planted);
        QFETCH(QString, refusal);
        QString folder = PrivateFolder::temporaryFolderPath();
        const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const int elsewhereMode = modeOf(elsewhere);
        if (Planted(planted) == Planted::ForeignFolder && ::geteuid() != 0)
            folder = QStringLiteral("/"); // root's, and no folder of this user
        else
            QVERIFY(plant(Planted(planted), folder, elsewhere));
        if (refusal.isEmpty()) {
            QCOMPARE(PrivateFolder::ensure(folder), folder);
            QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
            QCOMPARE(modeOf(folder), 0700);
            return;
        }
        try {
            PrivateFolder::ensure(folder);
            QFAIL("the folder was accepted");
        } catch (const FileSystemError &error) {
            QCOMPARE(error.text(), QStringLiteral("Cannot use the private folder %1: %2").arg(folder, refusal));
        }
        QCOMPARE(entriesOf(elsewhere), QStringList());
        QCOMPARE(modeOf(elsewhere), elsewhereMode); // left as it was
    }

    // Whoever holds the usual name cannot stop the downloads: a folder of ours with a random name
    // beside it takes over, owner-only, and later asks get the same one. What was planted is left
    // alone, and a decoy of the fresh folder's form that is not ours is passed over.
    void takenFolderGivesWay_data()
    {
        QTest::addColumn<int>("planted");
        QTest::newRow("free") << int(Planted::Nothing);
        QTest::newRow("ours, but others may write in it") << int(Planted::OurOpenFolder);
        QTest::newRow("a link") << int(Planted::LinkToOurFolder);
        QTest::newRow("a file") << int(Planted::File);
        QTest::newRow("another user's folder") << int(Planted::ForeignFolder);
        QTest::newRow("another user's folder open to all") << int(Planted::ForeignOpenFolder);
    }
    void takenFolderGivesWay()
    {
        QFETCH(int, planted);
        const QString usual = PrivateFolder::temporaryFolderPath();
        const QString elsewhere = m_root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        if (!plant(Planted(planted), usual, elsewhere))
            QFAIL("planting another user's folder needs root");
        const bool foreignDecoys = ::geteuid() == 0;
        if (foreignDecoys)
            QVERIFY(plant(Planted::ForeignOpenFolder, usual + QStringLiteral("-AAAAAA"), elsewhere));

        const QString folder = PrivateFolder::temporaryFolder();
        if (Planted(planted) == Planted::Nothing) {
            QCOMPARE(folder, usual);
        } else {
            QVERIFY2(folder.startsWith(usual + QLatin1Char('-')) && folder.size() == usual.size() + 7, qPrintable(folder));
            QVERIFY(folder != usual + QStringLiteral("-AAAAAA") && folder != usual + QStringLiteral("-XXXXXX"));
            QCOMPARE(PrivateFolder::temporaryFolder(), folder);
        }
        const QFileInfo info(folder);
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(info.ownerId(), ::geteuid());
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(entriesOf(elsewhere), QStringList());
        if (foreignDecoys)
            QCOMPARE(entriesOf(usual + QStringLiteral("-AAAAAA")), QStringList());
    }

    // At start: download leftovers older than a day go; anything else, and anything newer, stays.
    void leftoversOlderThanADayGo()
    {
        const QString folder = PrivateFolder::temporaryFolder();
        const QDir dir(folder);
        QVERIFY(writeFile(dir.filePath("download_1.zip"), "old"));
        QVERIFY(writeFile(dir.filePath("download_2.zip"), "fresh"));
        QVERIFY(writeFile(dir.filePath("update-old123/Setup.exe"), "old"));
        QVERIFY(writeFile(dir.filePath("update-new456/Setup.exe"), "fresh"));
        QVERIFY(writeFile(dir.filePath("Mosswick-1000.lock"), "lock"));
        QVERIFY(writeFile(dir.filePath("notes.txt"), "not ours to sweep"));
        const QString outside = m_root.filePath(QStringLiteral("outside.zip"));
        QVERIFY(writeFile(outside, "keep"));
        QVERIFY(QFile::link(outside, dir.filePath("download_3.zip")));
        for (const char *name : {"download_1.zip", "update-old123/Setup.exe", "update-old123", "Mosswick-1000.lock", "notes.txt"})
            QVERIFY2(age(dir.filePath(name), 2), name);

        QCOMPARE(PrivateFolder::removeLeftovers(folder, QDateTime::currentDateTime()), 2);
        QCOMPARE(entriesOf(folder), (QStringList{"Mosswick-1000.lock", "download_2.zip", "download_3.zip", "notes.txt", "update-new456"}));
        QCOMPARE(contentOf(outside), QByteArray("keep"));
        QCOMPARE(PrivateFolder::removeLeftovers(m_root.filePath(QStringLiteral("missing")), QDateTime::currentDateTime()), 0);
    }

    void downloadsAreOwnerOnly()
    {
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, "archive bytes"));
        DownloadService service;
        const QString path = awaitTask(service.download(server.url(), nullptr, {}));
        QCOMPARE(QFileInfo(path).absolutePath(), PrivateFolder::temporaryFolderPath());
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(PrivateFolder::temporaryFolderPath()), 0700);
        QCOMPARE(contentOf(path), QByteArray("archive bytes"));
    }

    // Someone planted a link where the private folder goes: the download goes to a fresh folder
    // of ours, and nothing reaches the link's target.
    void plantedLinkDoesNotStopTheDownload()
    {
        const QString elsewhere = m_root.filePath(QStringLiteral("planted"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, PrivateFolder::temporaryFolderPath()));
        LoopbackHttpServer server;
        server.setScript(LoopbackHttpServer::answer(200, "archive bytes"));
        DownloadService service;
        const QString path = awaitTask(service.download(server.url(), nullptr, {}));
        QVERIFY2(QFileInfo(path).absolutePath().startsWith(PrivateFolder::temporaryFolderPath() + QLatin1Char('-')), qPrintable(path));
        QCOMPARE(modeOf(QFileInfo(path).absolutePath()), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(contentOf(path), QByteArray("archive bytes"));
        QCOMPARE(entriesOf(elsewhere), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "test_private_folder.moc"
