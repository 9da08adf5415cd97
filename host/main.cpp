// The executable: picks the application object for the run mode and hands the arguments to the
// application module's entry.

#include "app_main.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(MosswickPlugin)

int main(int argc, char *argv[])
{
    // The arguments after the program name, taken before Qt removes the options it knows.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // The helper must start fast and headless: it never brings up Qt Gui.
    const bool helper = mosswick::isInstallerHelperStart(arguments);
    std::unique_ptr<QCoreApplication> application;
    if (helper)
        application = std::make_unique<QCoreApplication>(argc, argv);
    else
        application = std::make_unique<QGuiApplication>(argc, argv);

    auto entry = mosswick::appMain(arguments);
    // The helper ends the process itself; reaching this point means there is nothing left to run.
    if (helper)
        return 0;
    return application->exec();
}
