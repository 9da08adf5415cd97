#pragma once

#include "core/seams/notifier.h"
#include "core/seams/ui_navigator.h"
#include "core/platform/url_opener.h"

#include <QStringList>

namespace mosswick::test {

// Records what the services ask of the screens, as "call(args)" texts in order.
class FakeUi : public UiNavigator, public Notifier
{
public:
    void redirectToLogin(QObject *, bool deactivated, const QString &message) override
    {
        // Called with true and "bye", this records "redirectToLogin(true,bye)". Both values go
        // into one arg() call, so a "%1" inside the message stays as it is.
        calls << QStringLiteral("redirectToLogin(%1,%2)").arg(deactivated ? QStringLiteral("true") : QStringLiteral("false"), message);
    }
    void showHomePage(QObject *, const QString &name) override { calls << QStringLiteral("HomePage(%1)").arg(name); }
    void showErrorDialog(QObject *, const QString &code) override { calls << QStringLiteral("dialog(%1)").arg(code); }
    void showSnackBarError(QObject *, const QString &message) override { calls << QStringLiteral("error(%1)").arg(message); }
    void showSnackBarWarning(QObject *) override { calls << QStringLiteral("warning()"); }
    void showSnackBarInfo(QObject *, const QString &message) override { calls << QStringLiteral("info(%1)").arg(message); }

    QStringList calls;
};

// Remembers the addresses it was asked to open.
class FakeUrlOpener : public UrlOpener
{
public:
    QCoro::Task<bool> canLaunch(QString) override { co_return launchable; }
    // Records the address whatever launchable says; that flag only sets the answer of canLaunch().
    QCoro::Task<> launch(QString url) override
    {
        opened << url;
        co_return;
    }

    bool launchable = true;
    QStringList opened;
};

} // namespace mosswick::test
