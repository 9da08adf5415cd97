#pragma once

#include "core/seams/ui_navigator.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// The application's one navigator, seen from both sides: the services ask through UiNavigator,
// and the main window's route stack follows the signals. Screens change only by replacing the
// current route; there is no way back.
class AppNavigator : public QObject, public UiNavigator
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The screens' addresses, the one place that names them. By address rather than as
    // components, so that each screen is compiled only when it is first shown.
    Q_PROPERTY(QUrl loginScreen READ loginScreen CONSTANT)
    Q_PROPERTY(QUrl homeScreen READ homeScreen CONSTANT)
    Q_PROPERTY(QUrl warningDialog READ warningDialog CONSTANT)

public:
    static AppNavigator *instance();
    static AppNavigator *create(QQmlEngine *, QJSEngine *);

    static QUrl loginScreen();
    static QUrl homeScreen();
    static QUrl warningDialog();

    void redirectToLogin(QObject *context, bool deactivated = false, const QString &message = {}) override;
    void showHomePage(QObject *context, const QString &name) override;
    void showErrorDialog(QObject *context, const QString &code) override;

Q_SIGNALS:
    void loginRequested(bool deactivated, const QString &message);
    void homeRequested(const QString &name);
    void errorDialogRequested(const QString &code);

private:
    // Not default-constructible on purpose: QML would otherwise build its own navigator instead
    // of calling create(), and the services' requests would never reach the window.
    explicit AppNavigator(QObject *parent);
};

} // namespace mosswick
