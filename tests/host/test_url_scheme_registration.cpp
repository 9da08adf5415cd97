// The Linux stand-in for the nameapp registration: a desktop entry whose Exec line gives any
// executable path back unchanged, and xdg-mime asked to make it the default where present.

#include "url_scheme_registration.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;

namespace {
// Reads an Exec value as a desktop launcher does: the string value's escapes, then %% as %, then
// the quoted arguments. Returns the program argument, or a marker when the quoting is broken.
QString programFromExec(const QString &value)
{
    // A path that ends in one backslash shows both layers. Quoting doubles it and the string
    // escape doubles it again, so the entry holds four. This pass turns the four into two, and the
    // loop over the quoted text turns the two into one.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            // Stepping over the escaped character keeps the second backslash of a pair from
            // opening another escape. A lone backslash at the very end has nothing to escape and
            // is kept as it is.
            const QChar next = value[++i];
            unescaped += next == QLatin1Char('s') ? QChar(' ') : next == QLatin1Char('n') ? QChar('\n') : next;
        } else {
            unescaped += value[i];
        }
    }
    // A literal percent must be written doubled: 50%%/%%u comes out as 50%/%u. The single %u field
    // code after the closing quote passes through untouched, which the check at that quote relies
    // on.
    unescaped.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (!unescaped.startsWith(QLatin1Char('"')))
        return QStringLiteral("<unquoted>");
    QString program;
    for (qsizetype i = 1; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        // The first quote that is not escaped ends the argument, and exactly one blank and %u must
        // follow it. Every marker starts with "<", so it can't equal one of the tested absolute
        // paths.
        if (c == QLatin1Char('"'))
            return unescaped.mid(i + 1) == QStringLiteral(" %u") ? program : QStringLiteral("<trailing>");
        if (c == QLatin1Char('\\')) {
            // At the end of the text the null character is used, which is in no reserved set, so a
            // dangling backslash gives the bad escape marker instead of reading past the end.
            const QChar next = i + 1 < unescaped.size() ? unescaped[i + 1] : QChar();
            if (QStringLiteral("\"`$\\").contains(next)) {
                program += next;
                ++i;
                continue;
            }
            return QStringLiteral("<bad escape>");
        }
        if (QStringLiteral("`$").contains(c))
            return QStringLiteral("<unescaped reserved>");
        program += c;
    }
    return QStringLiteral("<unterminated>");
}

// Returns what follows the first line that starts with "Exec=", five characters long. Without such
// a line the result is null, which programFromExec() reports as unquoted.
QString execValue(const QString &entry)
{
    for (const QString &line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return {};
}
} // namespace

class TestUrlSchemeRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void execGivesThePathBack_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/opt/Mosswick/Mosswick");
        QTest::newRow("blanks") << QStringLiteral("/home/a b/My Apps/Mosswick");
        // Holds each character that needs quoting, and a %u that belongs to the path and must not
        // be taken for the field code.
        QTest::newRow("reserved") << QStringLiteral("/tmp/$HOME/`id`/\"q\"/it's/a\\b/50%/%u");
        // Left undoubled, this backslash would escape the closing quote and the argument would
        // never end.
        QTest::newRow("trailing backslash") << QStringLiteral("/tmp/x\\");
        QTest::newRow("non-ASCII") << QStringLiteral("/home/j\u00fcrgen/\u65e5\u672c/Mosswick");
    }

    void execGivesThePathBack()
    {
        QFETCH(QString, path);
        const QString entry = urlSchemeDesktopEntry(path);
        QCOMPARE(programFromExec(execValue(entry)), path);
        // The header has to be the first line. The searches below begin and end with a line break,
        // so they match whole lines only.
        QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
        QVERIFY(entry.contains(QLatin1String("\nMimeType=x-scheme-handler/nameapp;\n")));
        QVERIFY(entry.contains(QLatin1String("\nType=Application\n")));
    }

    void pathThatWouldBreakTheFileIsRefused()
    {
        // A line break would let the path add keys of its own.
        QCOMPARE(urlSchemeDesktopEntry(QStringLiteral("/tmp/x\nMimeType=text/html;")), QString());
        // QString comparison treats null and empty alike, so either result counts as a refusal.
        QCOMPARE(urlSchemeDesktopEntry(QString()), QString());
    }

    void registrationWritesTheEntryAndSetsTheDefault_data()
    {
        QTest::addColumn<bool>("withXdgMime");
        QTest::newRow("xdg-mime present") << true;
        QTest::newRow("xdg-mime absent") << false;
    }

    void registrationWritesTheEntryAndSetsTheDefault()
    {
        QFETCH(bool, withXdgMime);
        QTemporaryDir root;
        // Both variables are changed for the whole process, so their values are kept for restoring
        // after the call.
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
        const QString bin = root.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        const QString record = root.path() + QStringLiteral("/xdg-mime-arguments");
        if (withXdgMime) {
            QFile fake(bin + QStringLiteral("/xdg-mime"));
            QVERIFY(fake.open(QIODevice::WriteOnly));
            // The script writes each argument it receives on a line of its own into the record
            // file. Its interpreter has an absolute path, so the narrowed PATH does not stop it
            // from starting.
            fake.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
            fake.close();
            fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH is replaced, not extended: an xdg-mime installed on the machine can't be found, and
        // the "absent" row sees an empty folder.
        qputenv("PATH", bin.toUtf8());

        const bool registered = QCoro::waitFor(registerUrlScheme());
        // Restored ahead of the check, because a failing QVERIFY leaves the function at once.
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("PATH", oldPath);
        QVERIFY(registered);

        const QString path = root.path() + QStringLiteral("/data/applications/mosswick-nameapp.desktop");
        // The environment is already back to its old state here, so this call need not name the
        // temporary folder. Only its being non-empty is compared, and the file is opened through
        // the path built above.
        QCOMPARE(urlSchemeDesktopFilePath().isEmpty(), false);
        QFile entry(path);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        QCOMPARE(programFromExec(execValue(text)), QCoreApplication::applicationFilePath());

        QFile arguments(record);
        // The record exists only if the script ran, so this also proves that registration succeeds
        // in the "absent" row without calling it.
        QCOMPARE(arguments.exists(), withXdgMime);
        if (withXdgMime) {
            QVERIFY(arguments.open(QIODevice::ReadOnly));
            QCOMPARE(arguments.readAll(), QByteArray("default\nmosswick-nameapp.desktop\nx-scheme-handler/nameapp\n"));
        }
    }
};

QTEST_GUILESS_MAIN(TestUrlSchemeRegistration)
#include "test_url_scheme_registration.moc"
