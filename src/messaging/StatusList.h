#pragma once

#include "Records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace kavrel {

class Gazetteer;

// A colour as 0xAARRGGBB: the same type and value as a QRgb, kept here so that this logic
// needs QtCore only.
using Rgb = quint32;
constexpr Rgb rgb(int r, int g, int b)
{
    return 0xff000000u | quint32(r & 0xff) << 16 | quint32(g & 0xff) << 8 | quint32(b & 0xff);
}

// One line of the status list as the user sees it. `prefix` ("Alarm:") finds the line.
struct StatusLine {
    QString prefix;
    QString sortKey;
    QString caption;
    bool bold = false;
    Rgb colour = rgb(0, 0, 0);

    friend bool operator==(const StatusLine &, const StatusLine &) = default;
};

// The device status list (`statusList`) without a widget: decides each line's caption and
// style from the device records and redraws only the lines whose inputs changed since the
// previous call. A renderer follows the signals; `lines()` holds what it shows.
class StatusList : public QObject {
    Q_OBJECT
public:
    static constexpr Rgb ConnectedBackground = rgb(176, 255, 176);
    static constexpr Rgb SearchingBackground = rgb(255, 255, 176);
    static constexpr Rgb NotFoundBackground = rgb(255, 128, 128);
    static constexpr Rgb AlarmColour = rgb(192, 32, 32);
    static constexpr Rgb TextColour = rgb(0, 0, 0);

    // `fix` is written too: the status list clears its `changed` flag. `places` (may be null
    // or without data: then there is no Near line) names the place the unit is near.
    StatusList(const DeviceStatus &status, GpsFix &fix, const LinkView &link,
               std::function<void(const QString &)> report, const Gazetteer *places = nullptr,
               QObject *parent = nullptr);

    // GENERAL/UnitsKM: km/h, metres and km, else mph, feet and miles. Shown from the next GPS
    // redraw; on the Near line from the next call.
    void setUnitsKM(bool on) { m_unitsKM = on; }
    bool unitsKM() const { return m_unitsKM; }

    // `reset` redraws every line whatever was shown before.
    void updateStatus(bool reset);

    // The present lines, in sort-key order.
    const QList<StatusLine> &lines() const { return m_lines; }
    // The caption of the line with this prefix; empty when the line is not present.
    QString caption(const QString &prefix) const;
    // The list's background as set by the last redraw of the R72 line.
    Rgb background() const { return m_background; }

signals:
    // The line was found (or added at the end) and given its sort key, caption and style.
    void lineRedrawn(const kavrel::StatusLine &line);
    void allLinesRemoved();
    // The line with this prefix is gone (the Near line without a fix).
    void lineRemoved(const QString &prefix);
    void backgroundChanged(kavrel::Rgb colour);
    // Emitted once at the end of a call that redrew something: measure, fit and sort now.
    void renderFinished();

private:
    // The values last rendered; all zero or empty at start.
    struct Cache {
        bool connected = false;
        RadioState radioState = RadioState::NotReady;
        QString connectedSSID;
        qint16 sightedCountdown = 0;
        QString viaText;
        QString viaDetail;
        qint16 networkType = 0;
        qint16 alarmState = 0;
        qint16 alarmAck = 0;
        qint16 bufferCount = 0;
        float batteryVolts = 0;
        // The Near line: the position and unit it was worked out for, and its caption
        // (empty: no line).
        bool nearKnown = false;
        double nearLatitude = 0;
        double nearLongitude = 0;
        bool nearUnitsKM = true;
        QString nearCaption;
    };

    template <typename Step> void guarded(Step &&step);
    void drawDevice(bool &reset);
    void drawNetwork(bool reset);
    void drawAlarm(bool reset);
    void drawBuffer(bool reset);
    void drawGps(bool reset);
    void drawBattery(bool reset);
    void drawNear(bool reset);
    void remove(const QString &prefix);
    void draw(const QString &prefix, const QString &sortKey, const QString &caption,
              bool bold = false, Rgb colour = TextColour);

    const DeviceStatus &m_status;
    GpsFix &m_fix;
    const LinkView &m_link;
    std::function<void(const QString &)> m_report;
    const Gazetteer *m_places;
    bool m_unitsKM = true;
    Cache m_cache;
    QList<StatusLine> m_lines;
    Rgb m_background = rgb(255, 255, 255);
    bool m_redrawn = false;
    bool m_redrawAll = false; // a reset draws every line, even one that reads the same
};

} // namespace kavrel
