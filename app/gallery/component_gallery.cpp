/*
 * Shows QML scenes one at a time in a fresh window and saves a picture of each. start loads the
 * catalogue and collects its scenes; then showScene, applyPointer and photograph hand over to one
 * another, with timers giving the scene time to settle and react. m_current tells all of them
 * which scene is in hand, and m_failures counts the scenes without a picture until finished
 * reports it.
 */
#include "component_gallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

namespace mosswick {

ComponentGallery::ComponentGallery(QQmlEngine *engine, const QDir &output, const QString &suffix, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_output(output)
    , m_suffix(suffix)
{
}

ComponentGallery::~ComponentGallery()
{
    // Objects made by QQmlComponent::create belong to the caller. The item goes before the
    // catalogue, whose scenes supply the component it was made from, and before the window member
    // is destroyed.
    delete m_item;
    delete m_catalogue;
}

void ComponentGallery::start()
{
    m_component = std::make_unique<QQmlComponent>(
        m_engine, QUrl(QStringLiteral("qrc:/qt/qml/MosswickGallery/GalleryScenes.qml")));
    m_catalogue = m_component->create();
    if (!m_catalogue) {
        QTextStream(stderr) << m_component->errorString();
        // Name the component file that is broken: its own compile errors are more telling.
        const QDir shared(QStringLiteral(":/qt/qml/Mosswick/shared"));
        for (const QString &file : shared.entryList({QStringLiteral("*.qml")})) {
            QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc") + shared.filePath(file)));
            if (component.isError())
                QTextStream(stderr) << component.errorString();
        }
        // Emitted from the event loop, after start has returned: a slot that calls
        // QCoreApplication::exit would have no effect before exec is running.
        QTimer::singleShot(0, this, [this] { Q_EMIT finished(1); });
        return;
    }
    QQmlListReference scenes(m_catalogue, "scenes");
    for (qsizetype i = 0; i < scenes.count(); ++i) {
        // The list only borrows these objects, so m_catalogue has to stay alive for the whole run.
        if (m_suffix.isEmpty() || scenes.at(i)->property("screen").toBool())
            m_scenes.append(scenes.at(i));
    }
    // Creates the output folder itself with any missing parents, since QImage::save does not
    // create folders.
    m_output.mkpath(QStringLiteral("."));
    QTimer::singleShot(0, this, &ComponentGallery::showScene);
}

void ComponentGallery::showScene()
{
    // The previous item leaves before the window that displays it. On the first call both are
    // still null and this does nothing.
    delete m_item;
    m_item = nullptr;
    m_window.reset();
    // m_current starts at -1, so the first call shows scene 0. With three scenes the fourth call
    // finishes the run, and with none the first call does.
    if (++m_current >= m_scenes.size()) {
        Q_EMIT finished(m_failures);
        return;
    }
    QObject *scene = m_scenes[m_current];
    auto *component = qvariant_cast<QQmlComponent *>(scene->property("item"));
    m_window = std::make_unique<QQuickWindow>();
    m_window->setColor(QColor(0xFF161616u));
    m_window->resize(scene->property("width").toInt(), scene->property("height").toInt());
    m_window->show();
    // The result is null when the scene has no component, when creation fails, or when the root
    // object is not a QQuickItem.
    m_item = component ? qobject_cast<QQuickItem *>(component->create()) : nullptr;
    if (!m_item) {
        QTextStream(stderr) << scene->property("name").toString() << ": "
                            << (component ? component->errorString() : QStringLiteral("no item")) << '\n';
        ++m_failures;
        // A broken scene counts as one failure and the run goes on. Going through the event loop
        // keeps a row of broken scenes from nesting calls.
        QTimer::singleShot(0, this, &ComponentGallery::showScene);
        return;
    }
    // This sets the visual parent only; m_item is still deleted by this class.
    m_item->setParentItem(m_window->contentItem());
    QTimer::singleShot(scene->property("settle").toInt(), this, &ComponentGallery::applyPointer);
}

QQuickItem *ComponentGallery::findTarget() const
{
    const QString name = m_scenes[m_current]->property("target").toString();
    // findChild searches descendants only, so the root item has to be compared separately.
    if (m_item->objectName() == name)
        return m_item;
    return m_item->findChild<QQuickItem *>(name);
}

void ComponentGallery::applyPointer()
{
    const QString pointer = m_scenes[m_current]->property("pointer").toString();
    // The digits after "tab" give the number of key presses: "tab3" presses Tab three times, and a
    // bare "tab" converts to 0 and presses nothing.
    if (pointer.startsWith(QLatin1String("tab"))) {
        m_window->requestActivate();
        for (int i = 0, tabs = pointer.mid(3).toInt(); i < tabs; ++i)
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QTimer::singleShot(150, this, &ComponentGallery::photograph);
        return;
    }
    QQuickItem *target = pointer.isEmpty() ? nullptr : findTarget();
    if (target) {
        // Real input through the window system layer, as a user's pointer arrives.
        const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
        QTest::mouseMove(m_window.get(), at);
        // Any other non-empty pointer value only hovers. No release follows the press, so the
        // picture shows the button held down.
        if (pointer == QLatin1String("press"))
            QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, at);
    } else if (!pointer.isEmpty()) {
        QTextStream(stderr) << "no target for " << m_scenes[m_current]->property("name").toString() << '\n';
    }
    // The pause lets the reaction to the input be drawn first. A scene whose target was not found
    // is still photographed and does not count as a failure.
    QTimer::singleShot(150, this, &ComponentGallery::photograph);
}

void ComponentGallery::photograph()
{
    const QString name = m_scenes[m_current]->property("name").toString();
    const QImage image = m_window->grabWindow();
    const QString path = m_output.filePath(name + m_suffix + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        QTextStream(stderr) << "could not write " << path << '\n';
        ++m_failures;
    } else {
        QTextStream(stdout) << path << '\n';
    }
    // A direct call is enough here, because photograph itself runs from a timer and the stack does
    // not grow from scene to scene.
    showScene();
}

} // namespace mosswick
