#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace mosswick {

// What the services ask of the screens. The UI layer sets the process-wide instance; until it
// does, requests are dropped. `context` is the asking screen's item: callers check that it
// still exists before they ask.
class UiNavigator
{
public:
    virtual ~UiNavigator() = default;

    // Replaces the current screen with the login screen.
    virtual void redirectToLogin(QObject *context, bool deactivated = false, const QString &message = {}) = 0;
    // Replaces the screen of `context` with the home screen greeting `name`.
    virtual void showHomePage(QObject *context, const QString &name) = 0;
    // The sign-in warning dialog with a code text such as "Code: State".
    virtual void showErrorDialog(QObject *context, const QString &code) = 0;

    static UiNavigator *instance();
    static void setInstance(std::shared_ptr<UiNavigator> navigator);
};

} // namespace mosswick
