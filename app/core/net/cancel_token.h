#pragma once

#include <QObject>

namespace mosswick {

// Cooperative cancellation of one install attempt. The controller sets it; the downloader reads it
// and also listens for the signal, so that a cancel aborts a transfer that is waiting for data.
// Both run on the UI thread, so a plain flag suffices.
class CancelToken : public QObject
{
    Q_OBJECT

public:
    bool isCancelled() const { return m_cancelled; }
    // Once cancelled, a token stays cancelled.
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace mosswick
