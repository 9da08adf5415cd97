/*
 * Checks which folders count as changeable by their owners only, and that a path is opened or made
 * only through such folders. One table feeds owner, group and mode numbers to a plain decision, so
 * owners the test process could not set up are covered too. The other builds a link, an open
 * folder or a file at some piece of a/b/c in a temporary directory and then opens the whole path.
 * A refused path must throw, be reported by refusal too, and leave the folder behind a link
 * untouched.
 */
#include "core/errors.h"
#include "core/platform/trusted_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mosswick;

class TestTrustedFolder : public QObject
{
    Q_OBJECT
private slots:
    void ownersOnly_data()
    {
        QTest::addColumn<uint>("owner");
        QTest::addColumn<uint>("group");
        QTest::addColumn<uint>("mode");
        QTest::addColumn<bool>("trusted");
        const uint user = 1000;
        QTest::newRow("root's, 0755") << 0u << 0u << 0755u << true;
        QTest::newRow("the user's own, 0700") << user << user << 0700u << true;
        QTest::newRow("another user's") << 1001u << 1001u << 0755u << false;
        QTest::newRow("open to all") << 0u << 0u << 0777u << false;
        // The sticky bit does not excuse a folder here; the exception for folders on the way shows
        // only in the path test below.
        QTest::newRow("sticky and open to all") << 0u << 0u << 01777u << false;
        QTest::newRow("writable by another group") << 0u << 4u << 0775u << false;
        // Group write is judged by the group: 0775 is refused for group 4 but passes for group 0.
        QTest::newRow("writable by root's group") << 0u << 0u << 0775u << true;
        QTest::newRow("readable by all") << user << user << 0755u << true;
    }
    void ownersOnly()
    {
        QFETCH(uint, owner);
        QFETCH(uint, group);
        QFETCH(uint, mode);
        QFETCH(bool, trusted);
        QCOMPARE(TrustedFolder::isOwnersOnly(owner, group, mode, 1000), trusted);
    }

    void opensAndMakesOnlyThroughPlainFolders_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal"); // empty: opens
        QTest::newRow("plain, made on the way") << "" << "";
        QTest::newRow("a link on the way") << "link:a" << "is a link";
        QTest::newRow("the folder itself a link") << "link:a/b/c" << "is a link";
        QTest::newRow("a folder on the way open to all") << "open:a" << "can be changed by another user";
        // In a sticky folder others cannot rename or remove what is not theirs, so the next piece
        // stays put; in the last folder they could still add files, hence the refusal in the next
        // row.
        QTest::newRow("a sticky folder on the way") << "sticky:a" << "";
        QTest::newRow("the folder itself sticky and open") << "sticky:a/b/c" << "can be changed by another user";
        QTest::newRow("a file on the way") << "file:a/b" << "is not a folder";
        QTest::newRow("a dot piece") << "dots" << "has a";
    }
    void opensAndMakesOnlyThroughPlainFolders()
    {
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString root = dir.path();
        QString target = root + "/a/b/c";
        QVERIFY(QDir().mkpath(root + "/elsewhere/b/c"));
        // "link:a/b/c" gives the kind "link" and the piece a/b/c under the root; an empty setup
        // matches no branch.
        const QString kind = setup.section(':', 0, 0);
        const QString piece = root + "/" + setup.section(':', 1);
        if (kind == "link") {
            QVERIFY(QDir().mkpath(QFileInfo(piece).path()));
            QVERIFY(QFile::link(root + "/elsewhere", piece));
        } else if (kind == "open" || kind == "sticky") {
            QVERIFY(QDir().mkpath(piece));
            // Set by chmod after the folder is made, because the umask would narrow a mode given
            // at creation.
            QVERIFY(::chmod(QFile::encodeName(piece).constData(), kind == "open" ? 0777 : 01777) == 0);
        } else if (kind == "file") {
            QVERIFY(QDir().mkpath(QFileInfo(piece).path()));
            QFile file(piece);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == "dots") {
            // Cleaned up, this path would be the existing elsewhere/b, so the refusal has to come
            // from the piece itself.
            target = root + "/a/../elsewhere/b";
        }
        if (refusal.isEmpty()) {
            const TrustedFolder folder = TrustedFolder::open(target, true);
            QVERIFY(folder.handle() >= 0);
            QVERIFY(QFileInfo(target).isDir());
            QVERIFY(!TrustedFolder::refusal(target));
        } else {
            try {
                TrustedFolder::open(target, true);
                QFAIL("opened");
            } catch (const FileSystemError &error) {
                QVERIFY2(error.text().contains(refusal), qPrintable(error.text()));
            }
            QVERIFY(TrustedFolder::refusal(target).has_value());
            // Nothing was made through what was refused.
            QVERIFY(!QFileInfo::exists(root + "/elsewhere/b/c/c"));
            QCOMPARE(QDir(root + "/elsewhere/b/c").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(TestTrustedFolder)
#include "test_trusted_folder.moc"
