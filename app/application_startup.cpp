#include "application_startup.h"

#include "core/utils/console.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <memory>

namespace mosswick {

QCoro::Task<> startApplication()
{
    // The engine lives as long as the process: the window it shows is the application.
    static std::unique_ptr<QQmlApplicationEngine> engine;
    engine = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, qApp,
        [] {
            consoleLine(QStringLiteral("The main window could not be created"));
            QCoreApplication::exit(1);
        },
        Qt::QueuedConnection);
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/pages/MainWindow.qml")));
    co_return;
}

} // namespace mosswick
