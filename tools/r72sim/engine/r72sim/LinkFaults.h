#pragma once

#include <QByteArray>

#include <functional>
#include <random>

namespace kavrel::sim {

// The one way bytes leave the unit. It can play a bad link: say nothing at all, lose a
// share of the packets, or cut each packet into small pieces written one at a time.
// Losses and piece sizes come from a seeded generator, so a run can be repeated.
class LinkFaults {
public:
    static constexpr quint32 DefaultSeed = 72;

    explicit LinkFaults(std::function<void(const QByteArray &)> write);

    // One whole packet or frame.
    void send(const QByteArray &packet);

    void setSilent(bool on) { m_silent = on; }
    bool silent() const { return m_silent; }
    void setDropPercent(int percent);
    int dropPercent() const { return m_dropPercent; }
    void setChunking(bool on) { m_chunking = on; }
    bool chunking() const { return m_chunking; }
    void setSeed(quint32 seed);
    quint32 seed() const { return m_seed; }

    int packetsSent() const { return m_sent; }
    int packetsLost() const { return m_lost; } // silenced or dropped

private:
    std::function<void(const QByteArray &)> m_write;
    bool m_silent = false;
    bool m_chunking = false;
    int m_dropPercent = 0;
    quint32 m_seed = DefaultSeed;
    std::mt19937 m_dropRandom;
    std::mt19937 m_chunkRandom;
    int m_sent = 0;
    int m_lost = 0;
};

} // namespace kavrel::sim
