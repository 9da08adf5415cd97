// Device identity: wmic output parsing, the address fallback, the fingerprint and its failures.
#include "await_task.h"
#include "console_capture.h"
#include "core/errors.h"
#include "core/auth/device_info_service.h"
#include "core/platform/device_sources.h"
#include "core/platform/posix/posix_device_sources.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mosswick;

namespace {
// Sources whose answers each test sets; a missing hardware answer raises like a missing wmic.
class FakeSources : public DeviceSources
{
public:
    QCoro::Task<OsDetails> readOsDetails() override
    {
        // Counted and recorded before the failure check, so a read that raises still counts.
        ++osReads;
        if (osFails)
            throw Error(QStringLiteral("registry key missing"));
        OsDetails copy = os; // a co_return of the member itself would move from it
        co_return copy;
    }
    // Only the first argument ("cpu", "baseboard", "diskdrive") picks the answer. The whole
    // argument line goes into `queries` before the lookup, so a query that raises is recorded too.
    QCoro::Task<QByteArray> queryHardware(QStringList arguments) override
    {
        queries << arguments.join(QLatin1Char(' '));
        const auto it = hardware.constFind(arguments.value(0));
        if (it == hardware.constEnd())
            throw Error(QStringLiteral("wmic: not found"));
        co_return *it;
    }
    QList<QList<QHostAddress>> interfaceAddresses() override { return addresses; }

    // The host name goes into the device name only; the other two texts open the string that the
    // fingerprint digests.
    OsDetails os{QStringLiteral("pc.example.org"), QStringLiteral("00330-80000"), QStringLiteral("{MID}")};
    bool osFails = false;
    int osReads = 0;
    QHash<QString, QByteArray> hardware;
    QStringList queries;
    QList<QList<QHostAddress>> addresses;
};

// Only the operating system details are faked; hardware goes through the real wmic path.
class WmicSources : public DeviceSources
{
public:
    // queryHardware is left to the base class, which starts whatever `wmic` PATH leads to. That is
    // why the tests with these sources change PATH.
    QCoro::Task<OsDetails> readOsDetails() override { co_return OsDetails{}; }
};

// Builds the expected fingerprint from readable text: 64 lower-case hex digits of the SHA-256 over
// the UTF-8 bytes.
QString sha(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
} // namespace

class TestSessionDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseWmicOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        // The value is the line after the heading, trimmed at both ends. Here the carriage returns
        // and padding fall away and "BFEBFBFF000906EA" is left.
        QTest::newRow("wmic with CR CR LF") << "ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n" << "BFEBFBFF000906EA";
        QTest::newRow("several disks take the first") << "SerialNumber  \r\r\nS3Z9NB0K  \r\r\nWD-123  \r\r\n" << "S3Z9NB0K";
        QTest::newRow("blank value line") << "SerialNumber\r\n   \r\n" << "";
        // With no line break there is no second line, which gives "Unknown". The row "heading and
        // newline only" differs by one character: its second line exists but is empty, so the
        // result is the empty string.
        QTest::newRow("heading only, no newline") << "SerialNumber" << "Unknown";
        QTest::newRow("no output") << "" << "Unknown";
        QTest::newRow("heading and newline only") << "SerialNumber\n" << "";
        QTest::newRow("inner blanks kept") << "SerialNumber\n To Be Filled \n" << "To Be Filled";
    }
    void parseWmicOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(DeviceInfoService::parseWmicOutput(output), expected);
    }

    void firstIpv4_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QString>("expected");
        QTest::newRow("IPv6-only interface skipped") << QStringList{"fe80::1", "2001:db8::5"} << QStringList{"192.168.1.20"} << "192.168.1.20";
        QTest::newRow("loopback and link-local skipped") << QStringList{"127.0.0.1", "169.254.3.4"} << QStringList{"10.0.0.2", "10.0.0.3"} << "10.0.0.2";
        QTest::newRow("order of interfaces") << QStringList{"172.16.0.9"} << QStringList{"10.0.0.2"} << "172.16.0.9";
        QTest::newRow("none") << QStringList{"::1"} << QStringList{} << "";
    }
    void firstIpv4()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, expected);
        const auto toAddresses = [](const QStringList &texts) {
            QList<QHostAddress> result;
            for (const QString &text : texts)
                result << QHostAddress(text);
            return result;
        };
        QCOMPARE(DeviceInfoService::firstIpv4({toAddresses(first), toAddresses(second)}), expected);
    }

    void fingerprintOfAllFields()
    {
        FakeSources sources;
        sources.hardware = {{"cpu", "ProcessorId\r\r\nCPU1\r\r\n"}, {"baseboard", "SerialNumber\r\r\nBOARD\r\r\n"}, {"diskdrive", "SerialNumber\r\r\nDISK\r\r\nDISK2\r\r\n"}};
        sources.addresses = {{QHostAddress("10.1.2.3")}};
        DeviceInfoService service(sources);
        const auto details = test::await(service.getDeviceDetails());
        QCOMPARE(details.deviceName, QStringLiteral("pc.example.org"));
        QCOMPARE(details.deviceIp, sha("00330-80000-{MID}-CPU1-BOARD-DISK"));
        QCOMPARE(sources.queries, QStringList({"cpu get ProcessorId", "baseboard get SerialNumber", "diskdrive get SerialNumber"}));
        // One getDeviceDetails call reads the operating system details twice. The count is checked
        // before the second call below, which reads them again.
        QCOMPARE(sources.osReads, 2);
        // Nothing is cached: the same machine gives the same identifier again.
        QCOMPARE(test::await(service.getDeviceDetails()).deviceIp, details.deviceIp);
    }

    void blankDiskSerialChangesDigest()
    {
        FakeSources sources;
        sources.hardware = {{"cpu", "ProcessorId\nCPU1\n"}, {"baseboard", "SerialNumber\nBOARD\n"}, {"diskdrive", "SerialNumber\n  \n"}};
        DeviceInfoService service(sources);
        // A blank serial is an empty part, not "Unknown", and its separator stays: the digested
        // text ends in "BOARD-".
        QCOMPARE(test::await(service.generateDeviceFingerprint()), sha("00330-80000-{MID}-CPU1-BOARD-"));
    }

    // The answers the Windows sources give on the machine of the Wine test (test_device_identity):
    // both sides expect the same identifier.
    void identifierOfTheWindowsTestMachine()
    {
        FakeSources sources;
        sources.os = {QStringLiteral("wine-pc"), QStringLiteral("00330-80000-00000-AA123"),
                      QStringLiteral("{5A8B1C2D-3E4F-4A5B-9C6D-7E8F9A0B1C2D}")};
        sources.hardware = {{"cpu", "ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n"},
                            {"baseboard", "SerialNumber    \r\r\n/7XK2Q13/CNWS2 \r\r\n\r\r\n"},
                            {"diskdrive", "SerialNumber          \r\r\nS4EWNX0R123456        \r\r\n"
                                          "WD-WX11A2345678        \r\r\n\r\r\n"}};
        DeviceInfoService service(sources);
        // The digest is written out instead of computed with sha(), so a change to the format
        // cannot move both sides of the comparison together.
        QCOMPARE(test::await(service.generateDeviceFingerprint()),
                 QStringLiteral("51e4947c2322ad5c386f2c9268ea77b72cf67a66a551aaaa16364193fd81c6aa"));
    }

    void withoutWmic()
    {
        FakeSources sources;
        test::ConsoleCapture console;
        DeviceInfoService service(sources);
        const auto details = test::await(service.getDeviceDetails());
        // Each failed query puts "Unknown" in its place and prints its own line; the fingerprint
        // is still made from what remains.
        QCOMPARE(details.deviceIp, sha("00330-80000-{MID}-Unknown-Unknown-Unknown"));
        QCOMPARE(details.deviceIp.size(), 64);
        QCOMPARE(console.lines(), QStringList({"Error getting CPU ID: wmic: not found", "Error getting Motherboard ID: wmic: not found",
                                               "Error getting Hard Drive Serial: wmic: not found"}));
    }

    void osDetailsUnreadable_data()
    {
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<QString>("expectedIp");
        QTest::newRow("address fallback") << true << "192.168.0.7";
        QTest::newRow("no address") << false << "No IP found";
    }
    void osDetailsUnreadable()
    {
        QFETCH(bool, withAddress);
        QFETCH(QString, expectedIp);
        FakeSources sources;
        sources.osFails = true;
        if (withAddress)
            sources.addresses = {{QHostAddress("::1")}, {QHostAddress("192.168.0.7")}};
        test::ConsoleCapture console;
        const auto details = test::await(DeviceInfoService(sources).getDeviceDetails());
        QCOMPARE(details.deviceName, QStringLiteral("Unknown"));
        QCOMPARE(details.deviceIp, expectedIp);
        // `hardware` is empty, so any hardware query would have added an "Error getting" line. The
        // single line shows that the failed read leads straight to the address fallback.
        QCOMPARE(console.lines(), QStringList({"Error retrieving device info: registry key missing"}));
    }

    void wmicRunsWithoutShell()
    {
        // A stand-in wmic on PATH records its arguments one per line; a shell would have split
        // or expanded them.
        QTemporaryDir dir;
        const QString log = dir.filePath("args.txt");
        QFile script(dir.filePath("wmic"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + log.toUtf8() + "'; done\nprintf 'ProcessorId  \\r\\r\\nBFEB-42  \\r\\r\\n'\nexit 3\n");
        // Closed before it is run: the content has to be flushed, and Linux refuses to execute a
        // file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toUtf8() + ':' + oldPath);
        WmicSources sources;
        const QString cpu = test::await(DeviceInfoService(sources).getCPUID());
        // Restored before the first check, because a failing QCOMPARE returns at once and would
        // leave the changed PATH to the tests that follow.
        qputenv("PATH", oldPath);
        QCOMPARE(cpu, QStringLiteral("BFEB-42")); // the exit code is not examined
        QFile args(log);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("cpu\nget\nProcessorId\n"));
    }

    void wmicMissing()
    {
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        // PATH holds nothing but an empty directory, so the program cannot be started even where a
        // real `wmic` is installed.
        qputenv("PATH", empty.path().toUtf8());
        WmicSources sources;
        test::ConsoleCapture console;
        const QString serial = test::await(DeviceInfoService(sources).getHardDriveSerial());
        qputenv("PATH", oldPath);
        QCOMPARE(serial, QStringLiteral("Unknown"));
        // Only the beginning is compared; the rest is the text of the start failure.
        QVERIFY(console.anyLineStartsWith("Error getting Hard Drive Serial: "));
    }

    void processorIdFromCpuInfo()
    {
        const QString x86 = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\nmodel name\t: Intel\nstepping\t: 10\n\nprocessor\t: 1\nvendor_id\t: Other\n";
        // Vendor, family, model and stepping of the first processor are joined. "model name" must
        // not be taken for "model", and the second block's vendor "Other" must not replace the
        // first.
        QCOMPARE(PosixDeviceSources::processorIdFromCpuInfo(x86), QStringLiteral("GenuineIntel-6-158-10"));
        // Without the x86 fields the "Serial" line is the answer; empty text gives an empty
        // string.
        QCOMPARE(PosixDeviceSources::processorIdFromCpuInfo("processor : 0\nSerial : 00000000abcd\n"), QStringLiteral("00000000abcd"));
        QCOMPARE(PosixDeviceSources::processorIdFromCpuInfo(""), QString());
    }

    void posixStandInsAnswer()
    {
        // Whatever this machine offers, the answer has the fixed shape.
        PosixDeviceSources sources;
        const auto details = test::await(DeviceInfoService(sources).getDeviceDetails());
        QVERIFY(!details.deviceName.isEmpty());
        // 64 characters mean a fingerprint: a dotted IPv4 address has at most 15, and "No IP
        // found" has 11.
        QCOMPARE(details.deviceIp.size(), 64);
    }
};

// Gives the tests a QCoreApplication, and so an event loop for the awaited tasks, without needing
// a display.
QTEST_GUILESS_MAIN(TestSessionDevice)
#include "test_auth_device.moc"
