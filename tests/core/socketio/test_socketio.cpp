// The Socket.IO client against a scriptable server: handshake, auth, events, heartbeat,
// disconnect reasons, reconnection and malformed traffic.
#include "core/errors.h"
#include "core/socketio/socket_io_backoff.h"
#include "core/socketio/socket_io_client.h"
#include "core/socketio/socket_io_packet.h"
#include "event_waits.h"
#include "fake_socket_io_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace mosswick;
using json = nlohmann::ordered_json;

namespace {
// Delays of milliseconds let a whole run of reconnections end within a test. The spread of the
// delays stays at its default of 0.5, so a first delay of 50 ms can fall anywhere between 25 and
// 75 ms; tests must wait for signals and not for exact times.
SocketIoOptions fastOptions(const QString &url)
{
    SocketIoOptions options;
    options.url = QUrl(url);
    options.reconnectionDelay = 50;
    options.reconnectionDelayMax = 200;
    options.reconnectionAttempts = 3;
    options.timeout = 2000;
    return options;
}

// Past every reconnection the client could still have had planned: twice its longest delay.
void runPastReconnection(const SocketIoOptions &options)
{
    // With fastOptions this is 400 ms. A test that expects no further connection has to wait this
    // long, since a count read at once would prove nothing.
    test::runPast(std::chrono::milliseconds(2 * options.reconnectionDelayMax));
}
} // namespace

class TestSessionSocketIo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packetDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::newRow("connect ack") << R"(0{"sid":"a"})" << 0 << R"({"sid":"a"})";
        // A packet without a payload decodes to JSON null, not to an empty object.
        QTest::newRow("disconnect") << "1" << 1 << "null";
        QTest::newRow("event") << R"(2["account_status",{"status":"deactivated"}])" << 2 << R"(["account_status",{"status":"deactivated"}])";
        // The first digit is the type and the digits after it are the ack id: 212 is an event with
        // id 12. The id must not end up in the data.
        QTest::newRow("event with ack id") << R"(212["e",1])" << 2 << R"(["e",1])";
        QTest::newRow("connect error") << R"(4{"message":"no"})" << 4 << R"({"message":"no"})";
        // The namespace runs up to the comma and is left out of the data as well.
        QTest::newRow("other namespace") << R"(2/admin,["e"])" << 2 << R"(["e"])";
    }
    void packetDecoding()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, data);
        const auto packet = SocketIoPacket::decode(text);
        QCOMPARE(int(packet.type), type);
        QCOMPARE(QString::fromStdString(packet.data.dump()), data);
    }

    void packetGarbage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("unknown type") << "9";
        QTest::newRow("not JSON") << "2[oops";
        QTest::newRow("event without name") << "2[]";
        QTest::newRow("event name not text") << "2[5]";
        // A disconnect carries no payload, so even an empty object after it is an error.
        QTest::newRow("disconnect with data") << "1{}";
        // Type 5 is a binary event, which needs its number of attachments and a dash before the
        // payload.
        QTest::newRow("binary without attachments") << "5[\"e\"]";
        QTest::newRow("nested 20,000 deep") << "2[\"e\"," + QString(20000, '[') + QString(20000, ']') + "]";
        // 19,999 repeats and one last member make 20,000. The text is well-formed, so it is not
        // refused for its syntax.
        QTest::newRow("object of 20,000 members") << "2[\"e\",{" + QStringLiteral("\"k\":0,").repeated(19999) + "\"k\":0}]";
    }
    void packetGarbage()
    {
        QFETCH(QString, text);
        // Only a FormatError passes; the client's parse error rests on broken input ending this
        // way and not in some other exception.
        QVERIFY_THROWS_EXCEPTION(FormatError, SocketIoPacket::decode(text));
    }

    // Both times are in milliseconds and are held between 100 and 300,000. Without the lower bound
    // a server sending 0 would make the connection time out at once; without the upper one a dead
    // connection could stay unnoticed for weeks.
    void handshakeHeartbeatIsClamped_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("timeout");
        QTest::newRow("as sent") << R"({"sid":"s","pingInterval":300,"pingTimeout":200})" << 300 << 200;
        QTest::newRow("missing keeps defaults") << R"({"sid":"s"})" << 25000 << 20000;
        // A number in quotes and a fraction are not converted: "1" and 2.5 are treated as if
        // missing.
        QTest::newRow("not integers keep defaults") << R"({"sid":"s","pingInterval":"1","pingTimeout":2.5})" << 25000 << 20000;
        QTest::newRow("int max") << R"({"sid":"s","pingInterval":2147483647,"pingTimeout":2147483647})" << 300000 << 300000;
        // The second value is 2^63, one more than a signed 64-bit integer holds. Read as signed it
        // would turn negative and end at 100, and cut down to an int first it would be 0, so the
        // bound has to be applied to the value as sent.
        QTest::newRow("beyond 64 bits") << R"({"sid":"s","pingInterval":18446744073709551615,"pingTimeout":9223372036854775808})" << 300000 << 300000;
        QTest::newRow("zero") << R"({"sid":"s","pingInterval":0,"pingTimeout":0})" << 100 << 100;
        QTest::newRow("negative") << R"({"sid":"s","pingInterval":-5,"pingTimeout":-9223372036854775807})" << 100 << 100;
    }
    void handshakeHeartbeatIsClamped()
    {
        QFETCH(QString, payload);
        QFETCH(int, interval);
        QFETCH(int, timeout);
        const auto handshake = EngineIoHandshake::decode(payload);
        QCOMPARE(handshake.sid, QStringLiteral("s"));
        QCOMPARE(handshake.pingInterval, interval);
        QCOMPARE(handshake.pingTimeout, timeout);
    }

    void handshakeGarbage_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::newRow("empty") << "";
        // The heartbeat times may be missing, the sid may not.
        QTest::newRow("no sid") << R"({"pingInterval":1})";
        // The object inside is valid, but the handshake itself has to be the object.
        QTest::newRow("array") << R"([{"sid":"s"}])";
        QTest::newRow("nested 20,000 deep") << R"({"sid":"s","x":)" + QString(20000, '[') + QString(20000, ']') + "}";
    }
    void handshakeGarbage()
    {
        QFETCH(QString, payload);
        QVERIFY_THROWS_EXCEPTION(FormatError, EngineIoHandshake::decode(payload));
    }

    // A frame nested 20,000 deep used to overflow the stack when its argument was copied and
    // printed; it is a parse error like any other broken frame, and the client reconnects.
    void deepFrameEndsTransportOnly()
    {
        // The server is declared before the client, so it is destroyed after it and the client
        // never outlives its peer. The tests below keep the same order.
        test::FakeSocketIoServer server;
        SocketIoClient client(fastOptions(server.baseUrl()));
        int calls = 0;
        client.on("account_status", [&calls](const json &) { ++calls; });
        QSignalSpy errors(&client, &SocketIoClient::error);
        QSignalSpy reconnected(&client, &SocketIoClient::reconnected);
        client.connect();
        QTRY_VERIFY(client.connected());
        // Frames are sent as raw text: 4 marks an Engine.IO message and 2 a Socket.IO event inside
        // it.
        server.sendToAll("42[\"account_status\"," + QString(20000, '[') + QString(20000, ']') + "]");
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("parse error"));
        QTRY_COMPARE(reconnected.size(), 1);
        // The handler was registered once, before the first connection, and has to be served by
        // the new one too.
        server.sendToAll(R"(42["account_status",{"status":"active"}])");
        QTRY_COMPARE(calls, 1);
    }

    void packetEncoding()
    {
        SocketIoPacket connect;
        connect.type = SocketIoPacket::Type::Connect;
        // Data left at its default adds nothing to the text: the packet is the type digit alone,
        // not "0null".
        QCOMPARE(connect.encode(), QStringLiteral("0"));
        connect.data = json{{"accessToken", "t"}};
        QCOMPARE(connect.encode(), QStringLiteral(R"(0{"accessToken":"t"})"));
    }

    void backoff_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<QList<int>>("delays");
        // 3000 · 2^n capped at 10000; a random draw whose tenth is even lowers, odd raises.
        QTest::newRow("no spread") << 0.0 << QList<int>{3000, 6000, 10000, 10000};
        // The spread is draw · 0.5 · delay: 0.5 · 0.5 · 3000 = 750, and the tenth 5 is odd, so
        // 3750.
        QTest::newRow("raised by a quarter") << 0.5 << QList<int>{3750, 7500, 10000, 10000};
        // 0.25 · 0.5 · 3000 = 375, and the tenth 2 is even, so 2625. The third delay shows that
        // the cap comes after the spread: 12000 - 1500 = 10500, cut to 10000. Capping first would
        // give 8750.
        QTest::newRow("lowered") << 0.25 << QList<int>{2625, 5250, 10000, 10000};
    }
    void backoff()
    {
        QFETCH(double, random);
        QFETCH(QList<int>, delays);
        // The source of randomness is passed in, so a fixed draw gives exact delays.
        SocketIoBackoff backoff(3000, 10000, 0.5, [random] { return random; });
        QList<int> actual;
        for (int i = 0; i < delays.size(); ++i)
            actual << backoff.duration();
        QCOMPARE(actual, delays);
        // Each call of duration counts as an attempt and moves on to the next, longer delay;
        // asking twice for one wait would skip a step.
        QCOMPARE(backoff.attempts(), delays.size());
        backoff.reset();
        QCOMPARE(backoff.duration(), delays.first());
    }

    void defaultsAndAddress()
    {
        const SocketIoOptions defaults;
        QVERIFY(!defaults.autoConnect && defaults.reconnection && defaults.forceNew && defaults.rejectUnauthorized);
        QCOMPARE(defaults.reconnectionAttempts, 10);
        QCOMPARE(defaults.reconnectionDelay, 3000);
        QCOMPARE(defaults.reconnectionDelayMax, 10000);
        QCOMPARE(defaults.randomizationFactor, 0.5);
        QCOMPARE(defaults.timeout, 20000);
        SocketIoOptions options;
        options.url = QUrl("https://api.example.com");
        // The scheme follows that of the given address, https to wss and http to ws, and a port is
        // kept. EIO=4 names the protocol revision, and the transport is WebSocket from the start,
        // without polling first.
        QCOMPARE(SocketIoClient::transportUrl(options).toString(), QStringLiteral("wss://api.example.com/socket.io/?EIO=4&transport=websocket"));
        options.url = QUrl("http://127.0.0.1:8080");
        QCOMPARE(SocketIoClient::transportUrl(options).toString(), QStringLiteral("ws://127.0.0.1:8080/socket.io/?EIO=4&transport=websocket"));
    }

    void connectsWithAndWithoutAuth()
    {
        test::FakeSocketIoServer server;
        SocketIoClient client(fastOptions(server.baseUrl()));
        QSignalSpy connected(&client, &SocketIoClient::connectedToServer);
        // Lets queued work run first, so that a connection started from the constructor would show
        // by now.
        test::runQueued();
        QVERIFY(!client.opening()); // autoConnect is off
        QCOMPARE(server.connections, 0);
        client.connect();
        QTRY_COMPARE(connected.size(), 1);
        QVERIFY(client.connected());
        QCOMPARE(client.id(), QStringLiteral("sock-1"));
        // 4 for the message and 0 for connect, with nothing after it because no auth was set.
        QCOMPARE(server.received.first(), QStringLiteral("40"));

        client.disconnect();
        // The auth travels in the connect packet, so it has to be set before connect is called. It
        // is set between two connections here, and only the second one carries it.
        client.setAuth(json{{"accessToken", "abc"}});
        client.connect();
        QTRY_COMPARE(connected.size(), 2);
        QCOMPARE(server.received.last(), QStringLiteral(R"(40{"accessToken":"abc"})"));
    }

    void namedEventsReachHandlers()
    {
        test::FakeSocketIoServer server;
        SocketIoClient client(fastOptions(server.baseUrl()));
        QList<json> seen;
        client.on("account_status", [&seen](const json &data) { seen << data; });
        client.connect();
        QTRY_VERIFY(client.connected());
        // Nobody listens for this name, so it must be passed over without an error and without
        // reaching the other handler.
        server.sendToAll(R"(42["other",1])");
        server.sendToAll(R"(42["account_status",{"status":"deactivated"}])");
        // An event without an argument still calls the handler, with JSON null; handlers have to
        // expect that.
        server.sendToAll(R"(42["account_status"])");
        QTRY_COMPARE(seen.size(), 2);
        QVERIFY(seen.first() == json({{"status", "deactivated"}}));
        QVERIFY(seen.last().is_null());
    }

    void heartbeatKeepsConnection()
    {
        test::FakeSocketIoServer server;
        SocketIoClient client(fastOptions(server.baseUrl()));
        // The server sends the pings and the client answers each with "3". A client that did not
        // take the pings as signs of life would have dropped the connection within the time
        // watched here.
        QSignalSpy disconnected(&client, &SocketIoClient::disconnected);
        client.connect();
        QTRY_VERIFY(client.connected());
        // Three pings answered: more than two ping periods and timeouts.
        QTRY_VERIFY(server.received.count("3") >= 3);
        QVERIFY(disconnected.isEmpty());
        QVERIFY(client.connected());
    }

    void pingTimeoutThenReconnect()
    {
        test::FakeSocketIoServer server;
        // Has to be set before connecting: with no ping arriving, the client gives up once the
        // ping interval and the timeout have passed.
        server.sendPings = false;
        SocketIoClient client(fastOptions(server.baseUrl()));
        QSignalSpy disconnected(&client, &SocketIoClient::disconnected);
        QSignalSpy reconnected(&client, &SocketIoClient::reconnected);
        client.connect();
        QTRY_VERIFY(client.connected());
        QTRY_COMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().first().toString(), QStringLiteral("ping timeout"));
        // Switched on before the planned reconnection runs, or the new connection would die the
        // same way.
        server.sendPings = true;
        QTRY_COMPARE(reconnected.size(), 1);
        // The argument is the number of the attempt that succeeded, counted from 1.
        QCOMPARE(reconnected.first().first().toInt(), 1);
        QVERIFY(client.connected());
    }

    void disconnectReasons_data()
    {
        // "client" and "close" are carried out by the test; any other action is sent to the client
        // as a raw frame, the word "garbage" included.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("reconnects");
        // A disconnect asked for by either side is final, while a lost or broken transport is
        // tried again.
        QTest::newRow("server disconnect") << "41" << "io server disconnect" << false;
        QTest::newRow("client disconnect") << "client" << "io client disconnect" << false;
        QTest::newRow("transport close") << "close" << "transport close" << true;
        QTest::newRow("engine close packet") << "1" << "transport close" << true;
        QTest::newRow("garbage frame") << "garbage" << "parse error" << true;
        // The frame is valid JSON, but an event's payload has to be an array beginning with its
        // name.
        QTest::newRow("bad event payload") << "42{}" << "parse error" << true;
    }
    void disconnectReasons()
    {
        QFETCH(QString, action);
        QFETCH(QString, reason);
        QFETCH(bool, reconnects);
        test::FakeSocketIoServer server;
        SocketIoClient client(fastOptions(server.baseUrl()));
        QSignalSpy disconnected(&client, &SocketIoClient::disconnected);
        QSignalSpy errors(&client, &SocketIoClient::error);
        client.connect();
        QTRY_VERIFY(client.connected());
        if (action == "client")
            client.disconnect();
        else if (action == "close")
            server.closeAll();
        else
            server.sendToAll(action);
        QTRY_COMPARE(disconnected.size(), 1);
        QCOMPARE(disconnected.first().first().toString(), reason);
        // The error signal goes with parse errors only; the other reasons are told by disconnected
        // alone.
        QCOMPARE(errors.size(), reason == "parse error" ? 1 : 0);
        // The client takes its leave with a disconnect packet instead of just dropping the
        // connection.
        if (action == "client")
            QTRY_VERIFY(server.received.contains("41"));
        if (reconnects) {
            QTRY_COMPARE(server.connections, 2);
            QTRY_VERIFY(client.connected());
        } else {
            QVERIFY(!client.connected());
            // Past this wait a planned reconnection would have raised the count from 1 to 2.
            runPastReconnection(fastOptions(server.baseUrl()));
            QCOMPARE(server.connections, 1);
        }
    }

    void closedMidHandshakeKeepsTrying()
    {
        test::FakeSocketIoServer server;
        server.behaviour = test::FakeSocketIoServer::Behaviour::CloseAtOnce;
        SocketIoClient client(fastOptions(server.baseUrl()));
        QSignalSpy connectError(&client, &SocketIoClient::connectError);
        QSignalSpy reconnectError(&client, &SocketIoClient::reconnectError);
        QSignalSpy failed(&client, &SocketIoClient::reconnectFailed);
        client.connect();
        // Reaching the limit of attempts is announced once, but it is not the end: the client goes
        // on trying, as the connections counted below show.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
        QCOMPARE(server.connections, 4); // the first try and three attempts
        QCOMPARE(connectError.size(), 4);
        // The first try is not a reconnection, so of the four connect errors three are reported
        // here as well.
        QCOMPARE(reconnectError.size(), 3);
        // Then on at the longest delay (200 ms here), told only once.
        QTRY_VERIFY_WITH_TIMEOUT(server.connections >= 7, 5000);
        QCOMPARE(failed.size(), 1);
        // A server that answers again is joined, and a later loss starts the count afresh.
        server.behaviour = test::FakeSocketIoServer::Behaviour::Normal;
        QTRY_VERIFY(client.connected());
        // Set before the connections are cut; the other way round the first reconnection could
        // succeed, and no second failure would come.
        server.behaviour = test::FakeSocketIoServer::Behaviour::CloseAtOnce;
        server.closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, 5000);
        client.disconnect();
        // Read after disconnect, which has to call off the attempt already planned; otherwise the
        // count would still grow during the wait.
        const int connections = server.connections;
        runPastReconnection(fastOptions(server.baseUrl()));
        QCOMPARE(server.connections, connections);
    }

    void serverBackWithinAttempts()
    {
        quint16 port = 0;
        SocketIoOptions options;
        {
            test::FakeSocketIoServer first;
            // Kept so that the second server can listen where the client still looks for the
            // first.
            port = first.port();
            options = fastOptions(first.baseUrl());
            options.reconnectionDelay = 200;
            options.reconnectionDelayMax = 400;
            options.reconnectionAttempts = 10;
            // Owned by the test object, so a check that returns early does not leak it; on the
            // normal way it is deleted below, while both servers still exist.
            SocketIoClient *client = new SocketIoClient(options, this);
            client->connect();
            QTRY_VERIFY(client->connected());
            // Frees the port as well, without which the second server could not take it.
            first.stop();
            QTRY_VERIFY(!client->connected());
            QSignalSpy reconnected(client, &SocketIoClient::reconnected);
            QSignalSpy reconnectError(client, &SocketIoClient::reconnectError);
            QTRY_VERIFY(!reconnectError.isEmpty()); // an attempt while the server is away
            test::FakeSocketIoServer second(port);
            QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, 5000);
            // How many attempts fail before the second server listens depends on timing, so only a
            // lower bound is checked.
            QVERIFY(reconnected.first().first().toInt() >= 1);
            QVERIFY(client->connected());
            delete client;
        }
    }

    void rejectedAuthDoesNotRetry()
    {
        test::FakeSocketIoServer server;
        server.behaviour = test::FakeSocketIoServer::Behaviour::RejectAuth;
        SocketIoClient client(fastOptions(server.baseUrl()));
        QSignalSpy connectError(&client, &SocketIoClient::connectError);
        // A null token is a value of its own and not the same as setting no auth.
        client.setAuth(json{{"accessToken", nullptr}});
        client.connect();
        QTRY_COMPARE(connectError.size(), 1);
        QCOMPARE(connectError.first().first().toString(), QStringLiteral("Unauthorized: invalid access token"));
        // Reconnection is switched on in these options, so a single connection after the wait
        // shows that a refusal by the server ends the trying.
        runPastReconnection(fastOptions(server.baseUrl()));
        QCOMPARE(server.connections, 1);
        QVERIFY(!client.opening() && !client.connected());
    }

    void handshakeTimeout()
    {
        test::FakeSocketIoServer server;
        server.behaviour = test::FakeSocketIoServer::Behaviour::NoHandshake;
        SocketIoOptions options = fastOptions(server.baseUrl());
        // Shorter than in fastOptions to keep the wait brief. With reconnection off, no second
        // attempt can set opening again before it is checked at the end.
        options.timeout = 300;
        options.reconnection = false;
        SocketIoClient client(options);
        QSignalSpy connectError(&client, &SocketIoClient::connectError);
        client.connect();
        // The client counts as opening as soon as connect has returned, and until the timeout ends
        // the attempt.
        QVERIFY(client.opening());
        QTRY_COMPARE(connectError.size(), 1);
        QCOMPARE(connectError.first().first().toString(), QStringLiteral("timeout"));
        QVERIFY(!client.opening());
    }

    void refusedConnection()
    {
        // Relies on nothing listening on port 9 of the machine that runs the test, so the
        // connection fails before any handshake.
        SocketIoOptions options = fastOptions("http://127.0.0.1:9");
        options.reconnection = false;
        SocketIoClient client(options);
        QSignalSpy connectError(&client, &SocketIoClient::connectError);
        client.connect();
        QTRY_COMPARE(connectError.size(), 1);
        QVERIFY(!client.opening());
    }
};

QTEST_GUILESS_MAIN(TestSessionSocketIo)
#include "test_socketio.moc"
