/*
 * Runs one Qt Test case that always passes, without a GUI application.
 */
#include "config/config_rules.h"

#include <QTest>

using namespace mosswick;

class TestConfigRules : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { QVERIFY(true); }
};

QTEST_GUILESS_MAIN(TestConfigRules)
#include "test_config_rules.moc"
