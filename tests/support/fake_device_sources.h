#pragma once

#include "core/platform/device_sources.h"

namespace mosswick::test {

// A machine with fixed identifiers that answers at once.
class FakeDeviceSources : public DeviceSources
{
public:
    QCoro::Task<OsDetails> readOsDetails() override { co_return OsDetails{QStringLiteral("test-pc"), QStringLiteral("P"), QStringLiteral("M")}; }
    QCoro::Task<QByteArray> queryHardware(QStringList) override { co_return QByteArrayLiteral("Heading\r\r\nVALUE\r\r\n"); }
    QList<QList<QHostAddress>> interfaceAddresses() override { return {{QHostAddress(QStringLiteral("10.0.0.5"))}}; }
};

} // namespace mosswick::test
