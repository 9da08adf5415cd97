#pragma once

namespace mosswick {

// Cooperative cancellation of one install attempt. The controller sets it; the downloader reads it
// at each chunk. Both run on the UI thread, so a plain flag suffices.
class CancelToken
{
public:
    bool isCancelled() const { return m_cancelled; }
    // Once cancelled, a token stays cancelled.
    void cancel() { m_cancelled = true; }

private:
    bool m_cancelled = false;
};

} // namespace mosswick
