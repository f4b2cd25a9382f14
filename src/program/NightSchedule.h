#pragma once

#include "Clock.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace kavrel {

// GENERAL/NightMode.
enum class NightMode { Off, On, Auto };

// As the settings file holds it: "Off", "On", "Auto".
QString nightModeText(NightMode mode);
// Any case; anything else reads as Off.
NightMode nightModeFrom(const QString &text);

struct SunPlace {
    double latitude = 0;
    double longitude = 0;
};

// Whether the windows are dark. Off and On say so; Auto follows the sun where the unit last
// had a valid fix: night from civil dusk until the sun is a degree above civil dawn, so a
// sun that lingers near the threshold (or a fix that wanders) cannot make the screen
// flicker. Before any fix the clock alone decides: night from 19:00 to 07:00 local time.
class NightSchedule : public QObject {
    Q_OBJECT
public:
    // The sun's centre below this makes it night, above the second day again.
    static constexpr double DuskElevation = -6.0;
    static constexpr double DawnElevation = -5.0;
    static constexpr int EveningHour = 19;
    static constexpr int MorningHour = 7;
    // Auto looks again this often, so a switch comes well within a minute of the threshold.
    static constexpr int CheckIntervalMs = 30000;

    // `unitFix`: the unit's position now, none while it has no valid fix.
    using UnitFix = std::function<std::optional<SunPlace>()>;
    NightSchedule(const Clock &clock, UnitFix unitFix, QObject *parent = nullptr);

    NightMode mode() const { return m_mode; }
    // Decides at once; Auto starts the check timer, the others stop it.
    void setMode(NightMode mode);
    bool night() const { return m_night; }

    // The crew's own choice while Auto is set: held until the sun next crosses dusk or
    // dawn, then Auto leads again.
    void overrideAuto(bool night);
    bool overridden() const { return m_override.has_value(); }

    // The check timer's handler.
    void evaluate();

    QTimer checkTimer;

signals:
    void nightChanged(bool night);

private:
    bool autoNight(bool wasNight) const;
    void show(bool night);

    const Clock &m_clock;
    UnitFix m_unitFix;
    std::optional<SunPlace> m_lastFix;
    NightMode m_mode = NightMode::Off;
    std::optional<bool> m_auto; // Auto's own decision, once made
    std::optional<bool> m_override;
    bool m_night = false;
};

} // namespace kavrel
