#pragma once

#include <QObject>

namespace kavrel {

// The status bar's receive and transmit lamps. A lamp switched on stays lit for a number
// of 200 ms ticks; `tick` counts them down.
class Lamps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setRX(bool onoff, qint32 period) { set(m_rx, m_rxOn, onoff, period); }
    void setTX(bool onoff, qint32 period) { set(m_tx, m_txOn, onoff, period); }
    void tick();

    bool rxOn() const { return m_rxOn; }
    bool txOn() const { return m_txOn; }
    qint32 RX() const { return m_rx; }
    qint32 TX() const { return m_tx; }

signals:
    void changed(bool rxOn, bool txOn);

private:
    void set(qint32 &count, bool &lit, bool onoff, qint32 period);

    qint32 m_rx = 0;
    qint32 m_tx = 0;
    bool m_rxOn = false;
    bool m_txOn = false;
};

} // namespace kavrel
