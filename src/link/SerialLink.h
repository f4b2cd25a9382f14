#pragma once

#include "LinkSettings.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

namespace kavrel {

class Clock;
class SerialPort;

// The serial transport: opens the configured port, reads it five times a second into the
// reassembly, notices an adapter that went away, and keeps the "COM" panel's text.
// A device that is gone (unplugged, or missing when it would not open) is looked for once a
// second and reopened as soon as it is back; a device that is there but silent is left to
// link supervision's minute.
class SerialLink : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;
    static constexpr int AdapterCheckMs = 1000;
    static inline const QString WaitingText = QStringLiteral("waiting for the R72's serial adapter");

    SerialLink(SerialPort &port, const LinkSettings &settings, const Clock &clock,
               std::function<void(const QByteArray &)> processData, std::function<void()> clearReassembly,
               Reporter report, std::function<void(const QString &)> notice, QObject *parent = nullptr);

    void tryCOM();
    // Link supervision's re-initialisation: a device known to be gone is left to the
    // adapter watch (nothing to open, no notice each minute); anything else is reopened.
    void reinitialise();
    // `readTimer`'s tick.
    void readTick();
    // `adapterWatch`'s tick: at most one look at the device per second of the clock.
    void adapterTick();
    // The device is known to be gone and is being waited for.
    bool waitingForAdapter() const { return adapterWatch.isActive() && m_adapterGone; }

    QString devicePathFor() const;

    // The "COM" panel: hidden when the text is empty.
    const QString &panelText() const { return m_panel; }

    QTimer readTimer;
    QTimer adapterWatch;

signals:
    void panelChanged(const QString &text);

private:
    void setPanel(const QString &text);
    void watchAdapter(const QString &device, bool showWaiting);
    bool adapterPresent() const;

    SerialPort &m_port;
    const LinkSettings &m_settings;
    const Clock &m_clock;
    std::function<void(const QByteArray &)> m_processData;
    std::function<void()> m_clearReassembly;
    Reporter m_report;
    std::function<void(const QString &)> m_notice;
    QString m_panel;
    QString m_opened;       // the device tryCOM opened last
    QString m_watched;      // the device the adapter watch looks for
    bool m_adapterGone = false;
    bool m_showWaiting = false;
    QDateTime m_nextCheck;
};

} // namespace kavrel
