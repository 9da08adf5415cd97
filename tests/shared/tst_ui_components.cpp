/*
 * Runs the QML tests through Qt Quick Test, which calls the Setup slots by name: the theme first,
 * then each engine's import path.
 */
#include "theme/theme_setup.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { mosswick::setUpTheme(); }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(mosswick_ui, Setup)

#include "tst_ui_components.moc"
