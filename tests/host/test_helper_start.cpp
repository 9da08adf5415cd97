// A helper start's exit code is the helper's own outcome; an entry that comes back without having
// ended the process never reported one, and the start fails.

#include "helper_start.h"

#include <QTest>

#include <stdexcept>

using namespace mosswick;

namespace {
using Entry = std::function<QCoro::Task<>(QStringList)>;

QCoro::Task<> returns(QStringList)
{
    co_return;
}

QCoro::Task<> raisesInside(QStringList)
{
    throw std::runtime_error("extraction failed");
    co_return;
}

// Not a coroutine: the raise leaves the call itself.
QCoro::Task<> raisesBeforeStarting(QStringList)
{
    throw std::runtime_error("no entry");
}
} // namespace

Q_DECLARE_METATYPE(Entry)

class TestHelperStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryWithoutExitFails_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::newRow("returns") << Entry(returns);
        QTest::newRow("raises inside the entry") << Entry(raisesInside);
        QTest::newRow("raises before the entry runs") << Entry(raisesBeforeStarting);
        QTest::newRow("raises something other than an exception") << Entry([](QStringList) -> QCoro::Task<> {
            throw 42;
        });
    }

    void entryWithoutExitFails()
    {
        QFETCH(Entry, entry);
        QStringList received;
        const Entry recording = [&received, entry](QStringList arguments) {
            received = arguments;
            return entry(std::move(arguments));
        };
        const QStringList arguments{QStringLiteral("--install-helper"), QStringLiteral("--mode"),
                                    QStringLiteral("install")};
        QCOMPARE(runInstallerHelper(arguments, recording), 1);
        QCOMPARE(received, arguments);
    }
};

QTEST_GUILESS_MAIN(TestHelperStart)
#include "test_helper_start.moc"
