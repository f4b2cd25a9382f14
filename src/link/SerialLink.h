#pragma once

#include "LinkSettings.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace kavrel {

class serCOMM;

// The serial transport: opens the configured port, reads it five times a second into the
// reassembly, notices an adapter that went away, and keeps the "COM" panel's text.
class SerialLink : public QObject {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;

    SerialLink(serCOMM &port, const LinkSettings &settings, std::function<void(const QByteArray &)> processData,
               std::function<void()> clearReassembly, Reporter report,
               std::function<void(const QString &)> notice, QObject *parent = nullptr);

    void tryCOM();
    // `Timer1`'s tick.
    void readTick();

    QString devicePathFor() const;

    // The "COM" panel: hidden when the text is empty.
    const QString &panelText() const { return m_panel; }

    QTimer Timer1;

signals:
    void panelChanged(const QString &text);

private:
    void setPanel(const QString &text);

    serCOMM &m_port;
    const LinkSettings &m_settings;
    std::function<void(const QByteArray &)> m_processData;
    std::function<void()> m_clearReassembly;
    Reporter m_report;
    std::function<void(const QString &)> m_notice;
    QString m_panel;
};

} // namespace kavrel
