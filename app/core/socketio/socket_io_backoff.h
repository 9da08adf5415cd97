#pragma once

#include <functional>

namespace mosswick {

// Delays between reconnection attempts: min · 2^attempt, spread by ±factor at random, capped at max.
class SocketIoBackoff
{
public:
    SocketIoBackoff(int minMs, int maxMs, double jitter, std::function<double()> random = {});

    int duration(); // the next delay; counts one attempt
    int attempts() const { return m_attempts; }
    void reset() { m_attempts = 0; }

private:
    int m_min;
    int m_max;
    double m_jitter;
    int m_attempts = 0;
    std::function<double()> m_random;
};

} // namespace mosswick
