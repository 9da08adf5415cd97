// Renders the shared components in their states to PNG files for people to look at:
//   mosswick_gallery [output folder]   (default: gallery/ next to the program)
#include "component_gallery.h"
#include "theme/theme_setup.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

#if defined(__SANITIZE_ADDRESS__)
// A viewer tool: what the image and font plug-ins leave at exit is not worth a report here.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}
#endif

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The software renderer needs no GPU and draws the same on every machine.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    mosswick::setUpTheme();

    const QStringList arguments = QCoreApplication::arguments();
    const QDir output(arguments.size() > 1
                          ? arguments[1]
                          : QCoreApplication::applicationDirPath() + QStringLiteral("/pictures"));
    QQmlEngine engine;
    // Qt 6.4 does not search the resource root of qt_add_qml_module by default.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    mosswick::ComponentGallery gallery(&engine, output);
    QObject::connect(&gallery, &mosswick::ComponentGallery::finished, &app,
                     [](int failures) { QCoreApplication::exit(failures == 0 ? 0 : 1); });
    gallery.start();
    return app.exec();
}
