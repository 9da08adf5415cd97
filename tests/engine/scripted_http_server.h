#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace mosswick::test {

// A loopback HTTP server that answers each request with a script of raw writes, pauses, stalls and
// an early close, so tests control exactly which chunks a client sees and when.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        QByteArray data;
        int delayMs = 0;             // pause before writing
        bool waitForRelease = false; // stall until release() before writing
        bool close = false;          // close the connection after writing
    };

    ScriptedHttpServer();
    QString url(const QString &path = QStringLiteral("/archive.zip")) const;
    void setScript(QList<Step> steps) { m_steps = std::move(steps); }
    void release();
    bool stalled() const { return m_stalledAt >= 0; }
    QByteArray lastRequest() const { return m_request; }

    static QByteArray head(int status, std::optional<qint64> contentLength);
    // A whole answer: status, length, body, then close.
    static QList<Step> answer(int status, const QByteArray &body);

private:
    void onConnection();
    void runStep(int index);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QList<Step> m_steps;
    QByteArray m_request;
    int m_stalledAt = -1;
};

} // namespace mosswick::test
