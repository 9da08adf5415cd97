/*
 * Computes a delay that grows with the calls counted since reset() and caps it after the jitter,
 * so no result exceeds the maximum.
 */
#include "socket_io_backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace mosswick {

SocketIoBackoff::SocketIoBackoff(int minMs, int maxMs, double jitter, std::function<double()> random)
    : m_min(minMs)
    , m_max(maxMs)
    , m_jitter(jitter)
    , m_random(random ? std::move(random) : [] { return QRandomGenerator::global()->generateDouble(); })
{
}

int SocketIoBackoff::duration()
{
    double ms = m_min * std::pow(2.0, std::min(m_attempts, 30));
    ++m_attempts;
    if (m_jitter > 0) {
        // One draw gives both size and sign: at 3000 ms and jitter 0.5, 0.75 yields 1125, and its
        // odd first decimal, 7, adds it.
        const double rand = m_random();
        const double deviation = std::floor(rand * m_jitter * ms);
        ms = (static_cast<int>(std::floor(rand * 10)) & 1) == 0 ? ms - deviation : ms + deviation;
    }
    return static_cast<int>(std::max(0.0, std::min(ms, static_cast<double>(m_max))));
}

} // namespace mosswick
