// One real round trip through the system credential store (Secret Service via QtKeychain).
#include "await_task.h"
#include "core/platform/keychain_secure_store.h"

#include <QTest>
#include <QUuid>

using namespace mosswick;

class TestSessionKeychain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip()
    {
        KeychainSecureStore store(QStringLiteral("Mosswick-test-") + QUuid::createUuid().toString(QUuid::Id128));
        QCOMPARE(test::await(store.read("access_token")), std::optional<QString>()); // nothing stored yet
        const QString value = QString::fromUtf8("eyJ.h\u00e9llo.sig");
        test::await(store.write("access_token", value));
        QCOMPARE(test::await(store.read("access_token")).value_or(QString()), value);
        test::await(store.write("access_token", "second"));
        QCOMPARE(test::await(store.read("access_token")).value_or(QString()), QStringLiteral("second"));
        test::await(store.remove("access_token"));
        QCOMPARE(test::await(store.read("access_token")), std::optional<QString>());
        test::await(store.remove("access_token")); // removing what is not there is not a failure
    }
};

QTEST_GUILESS_MAIN(TestSessionKeychain)
#include "test_auth_keychain.moc"
