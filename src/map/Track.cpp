/*
 * Keeps a rolling history of the unit's positions and writes it out as GPX. Each add first drops
 * points older than KeptSeconds by the clock's time, then refuses out-of-range or 0/0 positions, a
 * repeat of the last place, and a point under a second after the last, and caps the count at
 * MaxPoints by dropping the oldest. trackGpx writes the points with locale-independent decimals
 * and UTC times, and exportTrackGpx writes them through QSaveFile, which replaces the target only
 * on commit.
 */
#include "Track.h"

#include "Clock.h"
#include "Paths.h"
#include "Records.h"

#include <QSaveFile>
#include <QXmlStreamWriter>
#include <cmath>

namespace kavrel {

namespace {

// xsd:decimal: plain digits, never an exponent, whatever the user's locale.
QString decimal(double v, int places)
{
    // Fixed notation never has an exponent: 12.5 at 7 places is "12.5000000", trimmed to "12.5";
    // 3.0 ends as "3".
    QString s = QString::number(v, 'f', places);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    // A tiny negative rounds to "-0.0000000", which trims to "-0".
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

QString utcText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

} // namespace

QDateTime Track::now() const
{
    return m_clock.nowUtc();
}

void Track::dropOld(const QDateTime &now)
{
    // A point exactly KeptSeconds old is still kept.
    const QDateTime oldest = now.addSecs(-KeptSeconds);
    while (!m_points.empty() && m_points.front().time < oldest)
        m_points.pop_front();
}

bool Track::add(const GpsFix &fix)
{
    if (!fix.valid) {
        // An invalid fix still ages out old points.
        dropOld(now());
        return false;
    }
    return add(fix.latitude, fix.longitude, double(fix.altitude));
}

bool Track::add(double latitude, double longitude, std::optional<double> altitude)
{
    const QDateTime t = now();
    dropOld(t);
    // 0/0 is what the unit reports before it has ever had a position.
    if (!(std::abs(latitude) <= 90 && std::abs(longitude) <= 180) || (latitude == 0 && longitude == 0))
        return false;
    // GPX longitudes stop short of 180 E, which is the meridian 180 W too (also once rounded).
    if (longitude >= 180 - 5e-8)
        longitude -= 360;
    if (altitude && !std::isfinite(*altitude))
        altitude.reset();
    if (!m_points.empty()) {
        const TrackPoint &last = m_points.back();
        if (last.latitude == latitude && last.longitude == longitude)
            return false;
        // A clock set back is no reason to drop positions.
        if (t >= last.time && last.time.msecsTo(t) < 1000)
            return false;
    }
    m_points.push_back({t, latitude, longitude, altitude});
    // One past the cap drops the oldest, so the count never exceeds MaxPoints.
    if (m_points.size() > MaxPoints)
        m_points.pop_front();
    return true;
}

QByteArray trackGpx(const Track &track)
{
    const QString name = QLatin1String(AppTitle) + QStringLiteral(" track");
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://www.topografix.com/GPX/1/1"));
    w.writeStartElement(QStringLiteral("gpx"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    w.writeAttribute(QStringLiteral("creator"), QLatin1String(AppTitle));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeTextElement(QStringLiteral("name"), name);
    w.writeStartElement(QStringLiteral("author"));
    w.writeTextElement(QStringLiteral("name"), QLatin1String(AppTitle));
    w.writeEndElement();
    w.writeTextElement(QStringLiteral("time"), utcText(track.now()));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("trk"));
    w.writeTextElement(QStringLiteral("name"), name);
    w.writeStartElement(QStringLiteral("trkseg"));
    for (const TrackPoint &p : track.points()) {
        w.writeStartElement(QStringLiteral("trkpt"));
        w.writeAttribute(QStringLiteral("lat"), decimal(p.latitude, 7));
        w.writeAttribute(QStringLiteral("lon"), decimal(p.longitude, 7));
        if (p.altitude)
            w.writeTextElement(QStringLiteral("ele"), decimal(*p.altitude, 2));
        w.writeTextElement(QStringLiteral("time"), utcText(p.time));
        w.writeEndElement();
    }
    w.writeEndDocument();
    return bytes;
}

TrackExportResult exportTrackGpx(const Track &track, const QString &path)
{
    const QByteArray bytes = trackGpx(track);
    QSaveFile out(path);
    // The write is committed only when every byte went out, so a failed export leaves the old file
    // as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return {false, 0, QStringLiteral("Could not write the track to '%1': %2.").arg(path, out.errorString())};
    const int n = int(track.size());
    return {true, n,
            (n == 1 ? QStringLiteral("1 point") : QStringLiteral("%1 points").arg(n))
                + QStringLiteral(" exported to '%1'.").arg(path)};
}

} // namespace kavrel
