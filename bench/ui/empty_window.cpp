// The reference for the startup benchmark: the smallest Qt Quick window, made the same way the
// application makes its own (an engine loading a Window from QML). A QML file given as the first
// argument is loaded instead, to measure what a single import or element costs.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (argc > 1)
        engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    else
        engine.loadData("import QtQuick\nWindow { width: 900; height: 710; visible: true; color: \"#161616\" }");
    return app.exec();
}
