// Renders the shared components in their states, and the whole screens at scale 1 and 2, to PNG
// files for people to look at:
//   mosswick_gallery [output folder]   (default: pictures/ next to the program)
#include "component_gallery.h"
#include "screen_fixtures.h"
#include "theme/theme_setup.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

#if defined(__SANITIZE_ADDRESS__)
// A viewer tool: what the image and font plug-ins leave at exit is not worth a report here.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace {

// Catalogue lists for the screens.
class GalleryFixtures : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE mosswick::CatalogueList *makeList(const QStringList &titles)
    {
        auto *list = new mosswick::CatalogueList(this);
        list->replace(mosswick::screen_fixtures::entriesTitled(
            titles, 1, [](mosswick::CatalogueEntry &entry) { entry.version = QStringLiteral("1.4.2"); }));
        return list;
    }
    // A catalogue to look at, with a plugin title long enough to reach the card's buttons.
    Q_INVOKABLE mosswick::CatalogueList *plugins()
    {
        return makeList({QStringLiteral("Colour Match Pro"),
                         QStringLiteral("Film Burn Transitions With A Title Long Enough To Reach The Buttons"),
                         QStringLiteral("Glow Studio"), QStringLiteral("Audio Ducker"), QStringLiteral("Lens Flares")});
    }
    Q_INVOKABLE mosswick::CatalogueList *packs()
    {
        QStringList titles;
        for (int i = 1; i <= 9; ++i)
            titles << QStringLiteral("Pack %1").arg(i);
        return makeList(titles);
    }
};

const QString scaleOption = QStringLiteral("--scale");

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scaled pass draws at that device pixel ratio, as a high-density screen would.
    QString suffix;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == scaleOption) {
            qputenv("QT_SCALE_FACTOR", argv[i + 1]);
            suffix = QStringLiteral("@") + QString::fromLocal8Bit(argv[i + 1]) + QStringLiteral("x");
        }
    }
    QTemporaryDir profile;
    mosswick::screen_fixtures::useOwnProfile(profile.path());
    // The software renderer needs no GPU and draws the same on every machine.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    mosswick::setUpTheme();

    QStringList arguments = QCoreApplication::arguments();
    const qsizetype scaleAt = arguments.indexOf(scaleOption);
    if (scaleAt > 0)
        arguments.remove(scaleAt, 2);
    const QDir output(arguments.size() > 1
                          ? arguments[1]
                          : QCoreApplication::applicationDirPath() + QStringLiteral("/pictures"));
    QQmlEngine engine;
    // Qt 6.4 does not search the resource root of qt_add_qml_module by default.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("galleryFixtures"), new GalleryFixtures(&engine));
    mosswick::ComponentGallery gallery(&engine, output, suffix);
    QProcess scaled;
    QObject::connect(&gallery, &mosswick::ComponentGallery::finished, &app, [&](int failures) {
        if (failures != 0 || !suffix.isEmpty()) {
            QCoreApplication::exit(failures == 0 ? 0 : 1);
            return;
        }
        // The whole screens once more at scale 2, in a process of their own (the scale is fixed
        // when the application starts).
        scaled.setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(&scaled, &QProcess::finished, &app, [](int code, QProcess::ExitStatus status) {
            QCoreApplication::exit(status == QProcess::NormalExit && code == 0 ? 0 : 1);
        });
        scaled.start(QCoreApplication::applicationFilePath(), {output.absolutePath(), scaleOption, QStringLiteral("2")});
    });
    gallery.start();
    return app.exec();
}

#include "gallery_main.moc"
