// The bare themed window: the application's fonts and theme, its frameless main window with the
// title bar, the border and the notification layer, and no screen inside. Measured by
// measure_startup.sh next to the empty Qt Quick window, to show what the window itself costs.
#include "theme/theme_setup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    mosswick::setUpTheme();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/pages/MainWindow.qml")));
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
