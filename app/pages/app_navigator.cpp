#include "app_navigator.h"

#include <QQmlEngine>

namespace mosswick {

AppNavigator::AppNavigator(QObject *parent)
    : QObject(parent)
{
}

AppNavigator *AppNavigator::instance()
{
    // Owned by the service side's shared pointer; QML only borrows it.
    static const std::shared_ptr<AppNavigator> navigator = [] {
        std::shared_ptr<AppNavigator> made(new AppNavigator(nullptr));
        UiNavigator::setInstance(made);
        return made;
    }();
    return navigator.get();
}

AppNavigator *AppNavigator::create(QQmlEngine *, QJSEngine *)
{
    AppNavigator *navigator = instance();
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

QUrl AppNavigator::loginScreen()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/features/auth/LoginPage.qml"));
}

QUrl AppNavigator::homeScreen()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/features/home/HomePage.qml"));
}

QUrl AppNavigator::warningDialog()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/features/auth/WarningDialog.qml"));
}

// A request from a screen that is already gone is dropped: the action belongs to that screen.
void AppNavigator::redirectToLogin(QObject *context, bool deactivated, const QString &message)
{
    if (!context)
        return;
    Q_EMIT loginRequested(deactivated, message);
}

void AppNavigator::showHomePage(QObject *context, const QString &name)
{
    if (!context)
        return;
    Q_EMIT homeRequested(name);
}

void AppNavigator::showErrorDialog(QObject *context, const QString &code)
{
    if (!context)
        return;
    Q_EMIT errorDialogRequested(code);
}

} // namespace mosswick
