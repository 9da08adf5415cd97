#include "features/catalogue/catalogue_list.h"
#include "theme/theme_setup.h"

#include <QQmlContext>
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
