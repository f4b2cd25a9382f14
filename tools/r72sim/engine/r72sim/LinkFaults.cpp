/*
 * Every outgoing packet passes through send: silence first, then a drop roll, then survivors are
 * counted and written whole or in random pieces through the write callback. The constructor seeds
 * both generators.
 */
#include "r72sim/LinkFaults.h"

#include <algorithm>

namespace kavrel::sim {

LinkFaults::LinkFaults(std::function<void(const QByteArray &)> write)
    : m_write(std::move(write))
{
    setSeed(DefaultSeed);
}

void LinkFaults::setDropPercent(int percent)
{
    m_dropPercent = std::clamp(percent, 0, 100);
}

void LinkFaults::setSeed(quint32 seed)
{
    m_seed = seed;
    // Separate streams: switching chunking on must not change which packets are lost.
    m_dropRandom.seed(seed);
    m_chunkRandom.seed(seed ^ 0x5EED5EEDu);
}

void LinkFaults::send(const QByteArray &packet)
{
    if (packet.isEmpty())
        return;
    if (m_silent) {
        ++m_lost;
        return;
    }
    // The roll is drawn only when percent > 0, so a zero setting leaves the drop stream
    // unadvanced; 100 drops every packet.
    if (m_dropPercent > 0 && int(m_dropRandom() % 100) < m_dropPercent) {
        ++m_lost;
        return;
    }
    ++m_sent;
    if (!m_write)
        return;
    if (!m_chunking) {
        m_write(packet);
        return;
    }
    for (qsizetype pos = 0; pos < packet.size();) {
        // Pieces are 1 to 7 bytes; mid clips the final piece to what remains.
        const qsizetype piece = 1 + qsizetype(m_chunkRandom() % 7);
        m_write(packet.mid(pos, piece));
        pos += piece;
    }
}

} // namespace kavrel::sim
