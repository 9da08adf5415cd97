/*
 * Checks how a raw command line is reduced to the arguments the program acts on, and which kind of
 * start follows. Each row goes through startArguments(), which returns the kept list and the
 * number of arguments dropped. An argument that begins with nameapp:, in small or capital letters,
 * is kept alone, and the start is then not a helper start. Without one the list passes unchanged,
 * and the helper flag decides.
 */
#include "core/utils/start_arguments.h"

#include <QTest>

using namespace mosswick;

class TestStartArguments : public QObject
{
    Q_OBJECT
private slots:
    void linkMakesAnApplicationStart_data()
    {
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("ignored");
        QTest::addColumn<bool>("helper");
        QTest::newRow("helper start") << QStringList{"--install-helper", "--mode", "uninstall", "--paths", "/d"}
                                      << QStringList{"--install-helper", "--mode", "uninstall", "--paths", "/d"} << 0
                                      << true;
        // Six arguments go in and the link alone is kept, so the other five are counted as
        // ignored.
        QTest::newRow("link split into helper arguments")
            << QStringList{"nameapp:x", "--install-helper", "--mode", "uninstall", "--paths", "/d"}
            << QStringList{"nameapp:x"} << 5 << false;
        QTest::newRow("link after the flag")
            << QStringList{"--install-helper", "--mode", "uninstall", "--paths", "/d", "NAMEAPP://cb?code=c"}
            << QStringList{"NAMEAPP://cb?code=c"} << 5 << false;
        // A second link counts as ignored like other arguments: two go in, one is kept, one is
        // dropped.
        QTest::newRow("first of two links") << QStringList{"nameapp:a", "nameapp:b"} << QStringList{"nameapp:a"} << 1
                                            << false;
        QTest::newRow("bare scheme") << QStringList{"--install-helper", "nameapp:"} << QStringList{"nameapp:"} << 1
                                     << false;
        // The scheme must open the argument. Here it follows "x-", so nothing is dropped and the
        // flag still selects the helper.
        QTest::newRow("scheme not at the start") << QStringList{"--install-helper", "x-nameapp:y"}
                                                 << QStringList{"--install-helper", "x-nameapp:y"} << 0 << true;
        QTest::newRow("lone link") << QStringList{"nameapp://cb"} << QStringList{"nameapp://cb"} << 0 << false;
        QTest::newRow("nothing") << QStringList{} << QStringList{} << 0 << false;
    }
    void linkMakesAnApplicationStart()
    {
        QFETCH(QStringList, commandLine);
        QFETCH(QStringList, arguments);
        QFETCH(int, ignored);
        QFETCH(bool, helper);
        const StartArguments start = startArguments(commandLine);
        QCOMPARE(start.arguments, arguments);
        QCOMPARE(start.ignored, ignored);
        QCOMPARE(isInstallerHelperStart(start.arguments), helper);
        // The host decides on the whole command line; it must come to the same answer.
        QCOMPARE(isInstallerHelperStart(commandLine), helper);
    }
};

QTEST_GUILESS_MAIN(TestStartArguments)
#include "test_start_arguments.moc"
