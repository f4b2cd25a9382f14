/*
 * Holds each lamp's lit flag and countdown: set lights a lamp for at least two ticks or stretches
 * the countdown to period, switching off zeroes it, changed is emitted only when a flag flips, and
 * tick switches a lamp off when its count reaches zero.
 */
#include "Lamps.h"

namespace kavrel {

void Lamps::set(qint32 &count, bool &lit, bool onoff, qint32 period)
{
    const bool was = lit;
    if (onoff) {
        lit = true;
        if (period < 2)
            count = 2;
        else if (count < period)
            count = period;
    } else {
        lit = false;
        count = 0;
    }
    if (lit != was)
        emit changed(m_rxOn, m_txOn);
}

void Lamps::tick()
{
    if (m_rx > 0 && --m_rx == 0)
        setRX(false, 0);
    if (m_tx > 0 && --m_tx == 0)
        setTX(false, 1);
}

} // namespace kavrel
