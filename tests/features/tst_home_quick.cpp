#include "config/app_config.h"
#include "core/record/installed_record.h"
#include "features/catalogue/catalogue_list.h"
#include "features/install_control/install_remove_controller.h"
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

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

// Lists for the sections under test, made the way the home screen makes them.
class Fixtures : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE mosswick::CatalogueList *makeList(const QStringList &titles)
    {
        auto *list = new mosswick::CatalogueList(this);
        mosswick::CatalogueEntries entries;
        qint64 id = 1;
        for (const QString &title : titles)
            entries.append({id++, title, QStringLiteral("1.0"), QStringLiteral("http://127.0.0.1:9/x.zip"),
                            QStringLiteral("banners/%1.png").arg(id)});
        list->replace(entries);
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
        in.close();
        InstalledRecord::setItem(record, type, id, files, QStringLiteral("1.0"));
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(InstalledRecord::encode(record)) < 0 || !out.commit())
            qFatal("cannot write the record");
    }
    Q_INVOKABLE bool isRecorded(const QString &type, qint64 id)
    {
        QFile in(mosswick::AppConfig::installedInfoFile());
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
        return QFileInfo::exists(QDir(mosswick::AppConfig::packsDataPath()).filePath(folder + QStringLiteral("/pack.txt")));
    }
    Q_INVOKABLE void setUndoWindow(mosswick::InstallRemoveController *controller, int milliseconds)
    {
        auto durations = controller->durations();
        durations.undoWindow = std::chrono::milliseconds(milliseconds);
        controller->setDurations(durations);
    }
    Q_INVOKABLE void replace(mosswick::CatalogueList *list, const QStringList &titles)
    {
        mosswick::CatalogueEntries entries;
        qint64 id = 50;
        for (const QString &title : titles)
            entries.append({id++, title, QStringLiteral("1.0"), QString(), QString()});
        list->replace(entries);
    }
};

class Setup : public QObject
{
    Q_OBJECT
    QTemporaryDir m_profile;

public slots:
    void applicationAvailable()
    {
        // A profile of its own: nothing recorded, nothing installed, no service reachable.
        for (const char *name : {"APPDATA", "XDG_DATA_HOME", "XDG_STATE_HOME", "ProgramFiles", "ProgramFiles(x86)"})
            qputenv(name, m_profile.path().toUtf8());
        for (const char *name : {"MOSSWICK_WEB_BASE", "MOSSWICK_API_BASE", "MOSSWICK_IMAGE_BASE"})
            qputenv(name, "http://127.0.0.1:9");
        mosswick::setUpTheme();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixtures"), new Fixtures(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(mosswick_home, Setup)

#include "tst_home_quick.moc"
