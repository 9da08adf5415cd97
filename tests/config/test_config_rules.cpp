/*
 * Checks how environment variables become file paths, processor names, program folders and the API
 * address. The data-driven tests build a QProcessEnvironment from a row's text, pass it to one of
 * the rules and compare the result with the row's expected value, so the input is the row and not
 * the machine's own environment. PathStyle is an argument too, which lets Windows and POSIX
 * results be checked on whichever system runs the tests. Rows that set several variables pin which
 * one wins; rows that leave one out or empty pin the fallback.
 */
#include "config/config_rules.h"

#include <QTest>

using namespace mosswick;
using namespace mosswick::config_rules;

namespace {
// "NAME=value;NAME2=value2"; a name without '=' is not set at all.
QProcessEnvironment environment(const QString &assignments)
{
    // A default-constructed environment is empty rather than a copy of the system's, so a variable
    // the text does not name is unset for the rule.
    QProcessEnvironment env;
    // Splitting an empty text would give one empty part and so insert a variable without a name;
    // skipping empty parts makes "" an environment with nothing set.
    for (const QString &assignment : assignments.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The first '=' divides name from value, so "PROCESSOR_ARCHITECTURE=" sets an empty value,
        // which is a different case from leaving the variable out.
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        env.insert(assignment.left(equals), assignment.mid(equals + 1));
    }
    return env;
}
} // namespace

class TestConfigRules : public QObject
{
    Q_OBJECT
private slots:
    void windowsFiles_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("tokenFile");
        QTest::addColumn<QString>("installedFile");
        QTest::addColumn<QString>("packsFolder");
        // APPDATA decides even though USERNAME is set as well. The packs folder is a sibling of
        // the folder that holds the two JSON files, not a child of it.
        QTest::newRow("APPDATA set") << "APPDATA=D:\\Profiles\\Ann\\Roaming;USERNAME=ann"
                                     << "D:\\Profiles\\Ann\\Roaming\\TallowMere\\auth_token.json"
                                     << "D:\\Profiles\\Ann\\Roaming\\TallowMere\\installed_plugins.json"
                                     << "D:\\Profiles\\Ann\\Roaming\\TallowMereData";
        QTest::newRow("user name only") << "USERNAME=user1"
                                        << "C:\\Users\\user1\\AppData\\Roaming\\TallowMere\\auth_token.json"
                                        << "C:\\Users\\user1\\AppData\\Roaming\\TallowMere\\installed_plugins.json"
                                        << "C:\\Users\\user1\\AppData\\Roaming\\TallowMereData";
        QTest::newRow("non-ASCII user") << "USERNAME=Nguyễn"
                                        << "C:\\Users\\Nguyễn\\AppData\\Roaming\\TallowMere\\auth_token.json"
                                        << "C:\\Users\\Nguyễn\\AppData\\Roaming\\TallowMere\\installed_plugins.json"
                                        << "C:\\Users\\Nguyễn\\AppData\\Roaming\\TallowMereData";
        QTest::newRow("APPDATA ends with separator") << "APPDATA=E:\\"
                                                     << "E:\\TallowMere\\auth_token.json"
                                                     << "E:\\TallowMere\\installed_plugins.json"
                                                     << "E:\\TallowMereData";
        // Without APPDATA the folder is built from the user name, and without a user name
        // "Default" takes its place.
        QTest::newRow("nothing set") << ""
                                     << "C:\\Users\\Default\\AppData\\Roaming\\TallowMere\\auth_token.json"
                                     << "C:\\Users\\Default\\AppData\\Roaming\\TallowMere\\installed_plugins.json"
                                     << "C:\\Users\\Default\\AppData\\Roaming\\TallowMereData";
    }
    void windowsFiles()
    {
        QFETCH(QString, env);
        QFETCH(QString, tokenFile);
        QFETCH(QString, installedFile);
        QFETCH(QString, packsFolder);
        QCOMPARE(tokenFilePath(environment(env), PathStyle::Windows), tokenFile);
        QCOMPARE(installedInfoFile(environment(env), PathStyle::Windows), installedFile);
        QCOMPARE(packsDataPath(environment(env), PathStyle::Windows), packsFolder);
    }

    // An APPDATA that is set but empty counts as set: the result is empty and USERNAME is not
    // consulted. The cache folder rule differs, since an empty XDG_CACHE_HOME there falls through
    // to HOME.
    void emptyVariableIsUsedUnchanged()
    {
        QProcessEnvironment env = environment(QStringLiteral("USERNAME=user1"));
        env.insert(QStringLiteral("APPDATA"), QString());
        QCOMPARE(appDataPath(env, PathStyle::Windows), QString());
    }

    void posixFiles_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("tokenFile");
        // The three rows drop one variable at a time, which pins the order: APPDATA first even in
        // the POSIX style, then XDG_DATA_HOME, then .local/share below HOME.
        QTest::newRow("APPDATA wins") << "APPDATA=/srv/a;XDG_DATA_HOME=/x;HOME=/home/u"
                                      << "/srv/a/TallowMere/auth_token.json";
        QTest::newRow("XDG data home") << "XDG_DATA_HOME=/x/data;HOME=/home/u" << "/x/data/TallowMere/auth_token.json";
        QTest::newRow("home") << "HOME=/home/Жанна" << "/home/Жанна/.local/share/TallowMere/auth_token.json";
    }
    void posixFiles()
    {
        QFETCH(QString, env);
        QFETCH(QString, tokenFile);
        QCOMPARE(tokenFilePath(environment(env), PathStyle::Posix), tokenFile);
    }

    void architecture_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<bool>("is64");
        QTest::newRow("AMD64") << "PROCESSOR_ARCHITECTURE=AMD64" << "AMD64" << true;
        QTest::newRow("ARM64") << "PROCESSOR_ARCHITECTURE=ARM64" << "ARM64" << true;
        QTest::newRow("IA64") << "PROCESSOR_ARCHITECTURE=IA64" << "IA64" << true;
        // The name is returned in the case it was given, while the 64-bit test ignores case.
        QTest::newRow("lower-case amd64") << "PROCESSOR_ARCHITECTURE=amd64" << "amd64" << true;
        QTest::newRow("x86") << "PROCESSOR_ARCHITECTURE=x86" << "x86" << false;
        QTest::newRow("empty") << "PROCESSOR_ARCHITECTURE=" << "" << false;
        QTest::newRow("unset") << "" << "" << false;
        // Windows sets the second variable for a 32-bit process on a 64-bit system. It has to win,
        // or the process would take the machine for a 32-bit one.
        QTest::newRow("32-bit process on 64-bit Windows")
            << "PROCESSOR_ARCHITECTURE=x86;PROCESSOR_ARCHITEW6432=AMD64" << "AMD64" << true;
    }
    void architecture()
    {
        QFETCH(QString, env);
        QFETCH(QString, architecture);
        QFETCH(bool, is64);
        // The last argument is a name the Windows rows must not return: with the variable unset
        // they expect an empty string, not x86_64.
        const QString actual = processorArchitecture(environment(env), PathStyle::Windows, QStringLiteral("x86_64"));
        QCOMPARE(actual, architecture);
        QCOMPARE(is64BitArchitecture(actual), is64);
    }

    void programFolders_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<bool>("is64");
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("64-bit, set") << "ProgramFiles=D:\\Apps;ProgramFiles(x86)=D:\\Apps86" << true << "D:\\Apps";
        // A 64-bit lookup does not borrow the x86 folder; it goes straight to the fixed default.
        // The reverse is allowed: the 32-bit row with only ProgramFiles set uses that folder.
        QTest::newRow("64-bit, unset") << "ProgramFiles(x86)=D:\\Apps86" << true << "C:\\Program Files";
        QTest::newRow("32-bit, x86 set") << "ProgramFiles=D:\\Apps;ProgramFiles(x86)=D:\\Apps86" << false
                                         << "D:\\Apps86";
        QTest::newRow("32-bit, only ProgramFiles") << "ProgramFiles=D:\\Apps" << false << "D:\\Apps";
        QTest::newRow("32-bit, neither") << "" << false << "C:\\Program Files (x86)";
    }
    void programFolders()
    {
        QFETCH(QString, env);
        QFETCH(bool, is64);
        QFETCH(QString, programFolder);
        QCOMPARE(programDir(environment(env), PathStyle::Windows, is64), programFolder);
    }

    void pluginFolder()
    {
        QCOMPARE(pluginInstallPath(QStringLiteral("C:\\Program Files"), PathStyle::Windows),
                 QStringLiteral("C:\\Program Files\\Common Files\\Adobe\\CEP\\extensions"));
        // Chains two rules: with nothing set, the POSIX program folder has to be /opt for the
        // joined path to match.
        QCOMPARE(pluginInstallPath(programDir(environment(QString()), PathStyle::Posix, true), PathStyle::Posix),
                 QStringLiteral("/opt/Common Files/Adobe/CEP/extensions"));
    }

    void cacheFolder_data()
    {
        QTest::addColumn<QString>("env");
        // The style travels through the table as an int and is cast back to PathStyle in the test.
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("folder");
        QTest::newRow("windows local app data") << "LOCALAPPDATA=D:\\L;USERPROFILE=C:\\Users\\u" << int(PathStyle::Windows)
                                                << "D:\\L\\Mosswick\\Cache";
        // Variables of the other system are set here and in the "xdg cache" row to show that each
        // style ignores them.
        QTest::newRow("windows profile") << "USERPROFILE=C:\\Users\\u;XDG_CACHE_HOME=/c" << int(PathStyle::Windows)
                                         << "C:\\Users\\u\\AppData\\Local\\Mosswick\\Cache";
        QTest::newRow("windows user name") << "USERNAME=ann" << int(PathStyle::Windows)
                                           << "C:\\Users\\ann\\AppData\\Local\\Mosswick\\Cache";
        QTest::newRow("xdg cache") << "XDG_CACHE_HOME=/c;HOME=/home/u;LOCALAPPDATA=/l" << int(PathStyle::Posix) << "/c/Mosswick";
        QTest::newRow("home") << "HOME=/home/u" << int(PathStyle::Posix) << "/home/u/.cache/Mosswick";
        QTest::newRow("empty xdg cache") << "XDG_CACHE_HOME=;HOME=/home/u" << int(PathStyle::Posix) << "/home/u/.cache/Mosswick";
    }
    void cacheFolder()
    {
        QFETCH(QString, env);
        QFETCH(int, style);
        QFETCH(QString, folder);
        // The qualification is needed: inside the class the plain name finds this test slot and
        // hides the function of the same name.
        QCOMPARE(config_rules::cacheFolder(environment(env), PathStyle(style)), folder);
    }

    void logFolder_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("folder");
        // The Windows log folder is a fixed path written with forward slashes, and no variable set
        // here changes it.
        QTest::newRow("windows") << "XDG_STATE_HOME=/s" << int(PathStyle::Windows) << "C:/temp/Mosswick";
        QTest::newRow("xdg state") << "XDG_STATE_HOME=/s;HOME=/home/u" << int(PathStyle::Posix) << "/s/Mosswick";
        QTest::newRow("home") << "HOME=/home/u" << int(PathStyle::Posix) << "/home/u/.local/state/Mosswick";
    }
    void logFolder()
    {
        QFETCH(QString, env);
        QFETCH(int, style);
        QFETCH(QString, folder);
        QCOMPARE(logBaseFolder(environment(env), PathStyle(style)), folder);
    }

    void baseAddresses_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("address");
        // The build value is passed with a slash at its end and expected without one; the override
        // row loses its slash in the same way, so paths can be appended to either.
        QTest::newRow("build value") << "" << true << "https://api.example";
        QTest::newRow("override") << "MOSSWICK_API_BASE=http://127.0.0.1:5000/" << true << "http://127.0.0.1:5000";
        QTest::newRow("release ignores override") << "MOSSWICK_API_BASE=http://127.0.0.1:5000" << false
                                                  << "https://api.example";
        // An empty override counts as none, so the build value is used although overriding is
        // allowed.
        QTest::newRow("empty override") << "MOSSWICK_API_BASE=" << true << "https://api.example";
    }
    void baseAddresses()
    {
        QFETCH(QString, env);
        QFETCH(bool, allowed);
        QFETCH(QString, address);
        QCOMPARE(baseAddress(environment(env), QStringLiteral("MOSSWICK_API_BASE"),
                             QStringLiteral("https://api.example/"), allowed),
                 address);
    }
};

// Starts a QCoreApplication without Qt Gui, so the tests need no display.
QTEST_GUILESS_MAIN(TestConfigRules)
#include "test_config_rules.moc"
