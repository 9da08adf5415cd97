/*
 * Runs QML tests of the home screen's sections against a temporary profile, helped by a C++ object
 * that the QML side knows as fixtures. Setup switches the process to that profile before an engine
 * exists, then gives each engine its own Fixtures. The QML code calls it to fill catalogue lists,
 * to write the installed record and pack files, and to read back what changed. These calls meet in
 * the profile's record file, which is opened afresh each time it is needed. Addresses are kept
 * only once keepOpenedUrls has run.
 */
#include "config/app_config.h"
#include "core/platform/url_opener.h"
#include "core/record/installed_record.h"
#include "features/catalogue/catalogue_list.h"
#include "features/install_control/install_remove_controller.h"
#include "screen_fixtures.h"
#include "theme/theme_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QSaveFile>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <nlohmann/json.hpp>

#include <memory>

// A statically linked QML plugin has to be referenced by name once; without this the linker may
// drop it and the module's import fails.
Q_IMPORT_QML_PLUGIN(MosswickPlugin)

// Keeps the addresses it is asked to open instead of opening them.
class KeptUrls : public mosswick::UrlOpener
{
public:
    QStringList urls;
    // Answering true lets a caller that asks first go on to launch, so its address still ends up
    // in urls.
    QCoro::Task<bool> canLaunch(QString) override { co_return true; }
    QCoro::Task<> launch(QString url) override
    {
        urls << url;
        co_return;
    }
};

// Lists for the sections under test, made the way the home screen makes them.
class Fixtures : public QObject
{
    Q_OBJECT
    std::shared_ptr<KeptUrls> m_urls;

public:
    using QObject::QObject;
    // Records an item as installed with files below its kind's folder, as an install does;
    // answers the folder that holds it.
    Q_INVOKABLE QString recordInstalled(const QString &type, qint64 id, const QStringList &files,
                                        const QString &version)
    {
        // Any type other than plugin goes below the packs folder. Only the paths are recorded; the
        // files themselves are not created.
        const QString base = type == QLatin1String("plugin") ? mosswick::AppConfig::pluginInstallPath()
                                                             : mosswick::AppConfig::packsDataPath();
        const QString record = mosswick::AppConfig::installedInfoFile();
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        if (QFile in(record); in.open(QIODevice::ReadOnly))
            document = nlohmann::ordered_json::parse(in.readAll().toStdString(), nullptr, false);
        // With exceptions switched off, text that does not parse gives a discarded value, which is
        // no object. A damaged record is thus started anew like a missing one, while a readable
        // one keeps its other entries.
        if (!document.is_object())
            document = nlohmann::ordered_json::object();
        // An item takes two keys: type plugin with id 7 gives plugin-7 for the paths and
        // plugin-7-version for the version.
        const std::string key = QStringLiteral("%1-%2").arg(type).arg(id).toStdString();
        nlohmann::ordered_json paths = nlohmann::ordered_json::array();
        for (const QString &file : files)
            paths.push_back(QDir(base).filePath(file).toStdString());
        document[key] = paths;
        document[key + "-version"] = version.toStdString();
        QDir().mkpath(QFileInfo(record).path());
        QFile out(record);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        out.write(QByteArray::fromStdString(document.dump()));
        // Only the part before the first slash counts: Foo/bin/a.txt gives the folder Foo below
        // base.
        return QDir(base).filePath(files.value(0).section(QLatin1Char('/'), 0, 0));
    }
    // From now on, addresses are kept here rather than opened.
    Q_INVOKABLE void keepOpenedUrls()
    {
        // Another call starts with an empty list again. The pointer is also held here so that
        // openedUrls can read what launch added.
        m_urls = std::make_shared<KeptUrls>();
        mosswick::UrlOpener::setInstance(m_urls);
    }
    Q_INVOKABLE QStringList openedUrls() const { return m_urls ? m_urls->urls : QStringList(); }
    Q_INVOKABLE QString fileUrl(const QString &path) const { return QUrl::fromLocalFile(path).toString(); }
    Q_INVOKABLE mosswick::CatalogueList *makeList(const QStringList &titles)
    {
        // The parent keeps the list in C++ ownership; without one, the QML engine could
        // garbage-collect an object returned from an invokable method.
        auto *list = new mosswick::CatalogueList(this);
        // The download link points at this machine itself, so following it causes no outside
        // traffic. Banner numbers run one ahead of the ids: id 4 gets banners/5.png.
        list->replace(mosswick::screen_fixtures::entriesTitled(titles, 1, [](mosswick::CatalogueEntry &entry) {
            entry.version = QStringLiteral("1.0");
            entry.linkDownload = QStringLiteral("http://127.0.0.1:9/x.zip");
            entry.bannerImage = QStringLiteral("banners/%1.png").arg(entry.id + 1);
        }));
        return list;
    }
    // Records an installed item in the profile's record, as an install would have.
    Q_INVOKABLE void record(const QString &type, qint64 id, const QStringList &files)
    {
        using mosswick::InstalledRecord;
        const QString file = mosswick::AppConfig::installedInfoFile();
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile in(file);
        InstalledRecord::Json record = in.open(QIODevice::ReadOnly) ? InstalledRecord::decode(in.readAll(), file)
                                                                    : InstalledRecord::Json::object();
        // The commit below renames a temporary file over this one, which Windows refuses while it
        // is still open.
        in.close();
        InstalledRecord::setItem(record, type, id, files, QStringLiteral("1.0"));
        QSaveFile out(file);
        // The old record stays in place until commit succeeds. A failure ends the whole run, since
        // later checks would rest on an entry that was not written.
        if (!out.open(QIODevice::WriteOnly) || out.write(InstalledRecord::encode(record)) < 0 || !out.commit())
            qFatal("cannot write the record");
    }
    Q_INVOKABLE bool isRecorded(const QString &type, qint64 id)
    {
        QFile in(mosswick::AppConfig::installedInfoFile());
        // A record that cannot be opened, such as one not yet created, answers false.
        return in.open(QIODevice::ReadOnly)
               && mosswick::InstalledRecord::containsItem(mosswick::InstalledRecord::decode(in.readAll(), in.fileName()), type, id);
    }
    // A pack in its own folder below the packs folder, with one file, recorded.
    Q_INVOKABLE void installPack(qint64 id, const QString &folder)
    {
        const QString path = QDir(mosswick::AppConfig::packsDataPath()).filePath(folder + QStringLiteral("/pack.txt"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("pack") != 4)
            qFatal("cannot write the pack");
        record(QStringLiteral("pack"), id, {QDir::toNativeSeparators(path)});
    }
    Q_INVOKABLE bool packFileExists(const QString &folder)
    {
        // Looks at the disk alone, so a test can tell a deleted file from a deleted record entry,
        // which isRecorded covers.
        return QFileInfo::exists(QDir(mosswick::AppConfig::packsDataPath()).filePath(folder + QStringLiteral("/pack.txt")));
    }
    Q_INVOKABLE void setUndoWindow(mosswick::InstallRemoveController *controller, int milliseconds)
    {
        // The set is read, changed in one member and handed back whole, so the controller's other
        // durations stay as they were.
        auto durations = controller->durations();
        durations.undoWindow = std::chrono::milliseconds(milliseconds);
        controller->setDurations(durations);
    }
    Q_INVOKABLE void replace(mosswick::CatalogueList *list, const QStringList &titles)
    {
        list->replace(mosswick::screen_fixtures::entriesTitled(
            titles, 50, [](mosswick::CatalogueEntry &entry) { entry.version = QStringLiteral("1.0"); }));
    }
};

// Qt Quick Test calls these slots by name, so renaming one silently disables it. The temporary
// profile is deleted together with this object.
class Setup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_profile;

public slots:
    void applicationAvailable()
    {
        mosswick::screen_fixtures::useOwnProfile(m_profile.path());
        mosswick::setUpTheme();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Owned by the engine, so the fixtures and the lists they made go away with it.
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), new Fixtures(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(mosswick_home, Setup)

#include "tst_home_quick.moc"
