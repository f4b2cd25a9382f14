/*
 * Builds the console's command table for the simulated unit. Each command has a name, a usage
 * line, a help line and a handler over part of the engine's state: status, GPS, message replies,
 * incoming texts, link faults or the file receiver. execute matches the first word of a line
 * against the names in the order they were added and passes the rest as trimmed arguments. A
 * handler that returns false with no reply gets "usage: " plus its usage line. Handlers hold
 * references taken from the engine at construction, so the engine must outlive the interpreter.
 */
#include "r72sim/Commands.h"

#include "r72sim/Engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kavrel::sim {

namespace {

// Exact lower-case words only; anything else yields nullopt, which the handlers turn into a usage
// reply.
std::optional<bool> onOff(const QString &s)
{
    if (s == QLatin1String("on"))
        return true;
    if (s == QLatin1String("off"))
        return false;
    return std::nullopt;
}

std::optional<int> toInt(const QString &s)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Text that does not parse and values that are not finite are both refused.
std::optional<double> toDouble(const QString &s)
{
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Splits on single blanks and skips the empty parts that runs of blanks leave.
QStringList words(const QString &s)
{
    return s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// The order of the add calls is the order of the help listing, with help first and status and quit
// last.
CommandInterpreter::CommandInterpreter(Engine &engine)
    : m_e(engine)
{
    add("help", "help", "list the commands", [this](const QString &, QString *r) {
        *r = help();
        return true;
    });
    addStatusCommands();
    addGpsCommands();
    addMessageCommands();
    addLinkCommands();
    addFileCommands();
    add("status", "status", "show the unit's state and counters", [this](const QString &, QString *r) {
        *r = m_e.describe();
        return true;
    });
    add("quit", "quit", "leave (command-line tool only)", [](const QString &, QString *r) {
        *r = QStringLiteral("quit is handled by the command-line tool");
        return false;
    });
}

// Duplicate names are accepted, but execute only ever reaches the first.
void CommandInterpreter::add(const QString &name, const QString &usage, const QString &help,
                             std::function<bool(const QString &, QString *)> run)
{
    m_commands.push_back({name, usage, help, std::move(run)});
}

// reply may be null; replies then go into a local string. An empty or blank line succeeds with an
// empty reply.
bool CommandInterpreter::execute(const QString &line, QString *reply)
{
    QString dummy;
    QString &r = reply ? *reply : dummy;
    r.clear();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return true;
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    const QString name = trimmed.left(space < 0 ? trimmed.size() : space);
    // Only the first blank separates name from arguments, and inner blanks stay: "buffer   5"
    // gives name "buffer" and args "5", while "via Sat one" gives "Sat one".
    const QString args = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    for (const Command &c : m_commands) {
        if (c.name != name)
            continue;
        if (c.run(args, &r))
            return true;
        // A handler that set its own message on failure, such as quit, keeps it.
        if (r.isEmpty())
            r = QStringLiteral("usage: ") + c.usage;
        return false;
    }
    r = QStringLiteral("unknown command '%1' (try help)").arg(name);
    return false;
}

QString CommandInterpreter::help() const
{
    // Each description starts two columns after the longest usage line.
    qsizetype width = 0;
    for (const Command &c : m_commands)
        width = std::max(width, c.usage.size());
    QStringList lines;
    for (const Command &c : m_commands)
        lines << c.usage.leftJustified(width + 2) + c.help;
    return lines.join(QLatin1Char('\n'));
}

void CommandInterpreter::addStatusCommands()
{
    UnitStatus &s = m_e.status();
    add("net", "net N", "network type (0 none, 1 satellite, 3 radio, 11 cellular, 12 Globalstar, 14 Iridium, 19 Wi-Fi)",
        [&s](const QString &a, QString *r) {
            const auto n = toInt(a);
            if (!n)
                return false;
            s.setNetworkType(*n);
            // A real unit names the network it uses; the two never disagree.
            s.setViaText(UnitStatus::viaTextFor(*n));
            *r = QStringLiteral("network type ") + QString::number(*n) + QStringLiteral(", via \"")
                 + s.viaText() + u'"';
            return true;
        });
    // Only these four words are accepted; each maps to the state constant stored in the unit
    // status.
    add("alarm", "alarm raise|silence|end|cancel", "alarm state 6, 5, 0 or 3",
        [&s](const QString &a, QString *r) {
            static const QList<std::pair<QString, int>> states{
                {"raise", UnitStatus::AlarmActive},
                {"silence", UnitStatus::AlarmSilenced},
                {"end", UnitStatus::AlarmOff},
                {"cancel", UnitStatus::AlarmCancelled}};
            for (const auto &[word, state] : states) {
                if (a == word) {
                    s.setAlarmState(state);
                    *r = QStringLiteral("alarm state %1").arg(state);
                    return true;
                }
            }
            return false;
        });
    add("ack", "ack on|off", "alarm acknowledged (5) or not (0)", [&s](const QString &a, QString *r) {
        const auto on = onOff(a);
        if (!on)
            return false;
        s.setAlarmAcknowledged(*on);
        *r = QStringLiteral("alarm acknowledgement %1").arg(*on ? UnitStatus::AckValue : 0);
        return true;
    });
    add("buffer", "buffer N", "packets waiting in the unit", [&s](const QString &a, QString *r) {
        const auto n = toInt(a);
        // Negative counts are refused.
        if (!n || *n < 0)
            return false;
        s.setBufferCount(*n);
        *r = QStringLiteral("buffer %1").arg(*n);
        return true;
    });
    add("battery", "battery VOLTS", "supply voltage, e.g. 12.5", [&s](const QString &a, QString *r) {
        const auto v = toDouble(a);
        // Accepts 0 to 300 V, stored as hundredths rounded to the nearest: 3.14159 becomes 314 and
        // is reported as "3.14 V".
        if (!v || *v < 0 || *v > 300)
            return false;
        s.setBatteryHundredths(int(std::lround(*v * 100)));
        *r = QStringLiteral("battery %1 V").arg(s.batteryHundredths() / 100.0, 0, 'f', 2);
        return true;
    });
    add("via", "via TEXT", "network name (blanks allowed)", [&s](const QString &a, QString *r) {
        // Any text is taken as is, blanks included, since execute keeps the arguments' inner
        // blanks; an empty text is accepted too.
        s.setViaText(a);
        *r = QStringLiteral("via \"%1\"").arg(a);
        return true;
    });
    add("detail", "detail N N N", "the three network detail numbers", [&s](const QString &a, QString *r) {
        const QStringList w = words(a);
        std::array<int, 3> d{};
        // Exactly three integers are needed; the detail is stored only after all three parse.
        if (w.size() != 3)
            return false;
        for (int i = 0; i < 3; ++i) {
            const auto n = toInt(w.at(i));
            if (!n)
                return false;
            d[size_t(i)] = *n;
        }
        s.setViaDetail(d);
        *r = QStringLiteral("detail %1.%2.%3").arg(d[0]).arg(d[1]).arg(d[2]);
        return true;
    });
}

void CommandInterpreter::addGpsCommands()
{
    GpsTrack &g = m_e.gps();
    add("gps", "gps on|off", "GPS fix valid or not (off also stops the motion)", [&g](const QString &a, QString *r) {
        const auto on = onOff(a);
        if (!on)
            return false;
        g.setOn(*on);
        *r = QStringLiteral("gps ") + yesNo(*on);
        return true;
    });
    add("track", "track on|off", "follow the built-in loop, or keep the manual heading and speed",
        [&g](const QString &a, QString *r) {
            const auto on = onOff(a);
            if (!on)
                return false;
            g.setFollowsTrack(*on);
            *r = QStringLiteral("track ") + yesNo(*on);
            return true;
        });
    add("heading", "heading DEG", "steer by hand (leaves the track)", [&g](const QString &a, QString *r) {
        const auto v = toDouble(a);
        if (!v)
            return false;
        g.setHeading(*v);
        *r = QStringLiteral("heading %1").arg(g.heading());
        return true;
    });
    add("speed", "speed KNOTS", "speed by hand (leaves the track)", [&g](const QString &a, QString *r) {
        const auto v = toDouble(a);
        if (!v || *v < 0)
            return false;
        g.setSpeedKnots(*v);
        *r = QStringLiteral("speed %1 kn").arg(*v);
        return true;
    });
    add("pos", "pos LAT LON", "jump to a position (degrees)", [&g](const QString &a, QString *r) {
        const QStringList w = words(a);
        const auto lat = toDouble(w.value(0));
        const auto lon = toDouble(w.value(1));
        if (w.size() != 2 || !lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180)
            return false;
        g.setPosition(*lat, *lon);
        *r = QStringLiteral("position %1 %2").arg(*lat, 0, 'f', 5).arg(*lon, 0, 'f', 5);
        return true;
    });
    add("altitude", "altitude M", "altitude in metres", [&g](const QString &a, QString *r) {
        const auto n = toInt(a);
        if (!n)
            return false;
        g.setAltitude(*n);
        *r = QStringLiteral("altitude %1 m").arg(*n);
        return true;
    });
    add("sats", "sats N", "satellites in use", [&g](const QString &a, QString *r) {
        const auto n = toInt(a);
        if (!n || *n < 0)
            return false;
        g.setSatellites(*n);
        *r = QStringLiteral("%1 satellites").arg(*n);
        return true;
    });
}

void CommandInterpreter::addMessageCommands()
{
    MessageReplies &replies = m_e.replies();
    IncomingTexts &incoming = m_e.incoming();
    add("reply", "reply normal|reject|retry|silent", "answer to the program's texts: t then s, x, e, or none",
        [&replies](const QString &a, QString *r) {
            const auto m = MessageReplies::modeFromName(a);
            if (!m)
                return false;
            replies.setMode(*m);
            *r = QStringLiteral("reply ") + a;
            return true;
        });
    add("reply-delay", "reply-delay SECONDS", "time from t to s in normal mode (default 3)",
        [&replies](const QString &a, QString *r) {
            const auto v = toDouble(a);
            if (!v || *v < 0)
                return false;
            // Seconds to milliseconds, rounded: 2.5 becomes 2500.
            replies.setDelayMs(std::llround(*v * 1000));
            *r = QStringLiteral("reply delay %1 s").arg(*v);
            return true;
        });
    add("text", "text [FROM|[FIRSTLINE|]]BODY",
        "incoming text; without FROM the program shows the first line or Server",
        [this, &incoming](const QString &a, QString *r) {
            if (a.isEmpty())
                return false;
            // One part is the body alone, two parts are FROM and body, and with more, the third
            // and later parts form the body again: "Base|Alert|a|b" gives from "Base", first line
            // "Alert" and body "a|b", while "|Hi" gives an empty FROM.
            const QStringList parts = a.split(QLatin1Char('|'));
            QString from, first, body;
            if (parts.size() == 1) {
                body = parts.at(0);
            } else if (parts.size() == 2) {
                from = parts.at(0);
                body = parts.at(1);
            } else {
                from = parts.at(0);
                first = parts.at(1);
                body = parts.mid(2).join(QLatin1Char('|'));
            }
            const int n = incoming.send(from, first, body, m_e.elapsedMs());
            *r = QStringLiteral("incoming text %1 sent").arg(n);
            return true;
        });
    add("repeat", "repeat SECONDS", "repeat interval of incoming texts until receipt (default 10)",
        [&incoming](const QString &a, QString *r) {
            const auto v = toDouble(a);
            // Intervals below 0.1 s are refused, so the shortest repeat is 100 ms.
            if (!v || *v < 0.1)
                return false;
            incoming.setRepeatMs(std::llround(*v * 1000));
            *r = QStringLiteral("repeat every %1 s").arg(*v);
            return true;
        });
    add("error", "error CODE", "send a command error \"?\" with that code", [this](const QString &a, QString *r) {
        // The code must be a single word.
        if (a.isEmpty() || a.contains(QLatin1Char(' ')))
            return false;
        m_e.sendPacket({"?", wire::fieldText(a)});
        *r = QStringLiteral("sent ?|") + a;
        return true;
    });
    // The first field is the packet type. Splitting happens at every '|', so a field cannot
    // contain one, and empty fields are kept: "a||b" sends three fields.
    add("raw", "raw TYPE|FIELD|...", "send any text packet, '|' between fields", [this](const QString &a, QString *r) {
        if (a.isEmpty())
            return false;
        QByteArrayList fields;
        for (const QString &f : a.split(QLatin1Char('|')))
            fields << wire::fieldText(f);
        m_e.sendPacket(fields);
        *r = QStringLiteral("sent ") + a;
        return true;
    });
}

void CommandInterpreter::addLinkCommands()
{
    LinkFaults &link = m_e.link();
    add("silent", "silent on|off", "answer nothing at all", [&link](const QString &a, QString *r) {
        const auto on = onOff(a);
        if (!on)
            return false;
        link.setSilent(*on);
        *r = QStringLiteral("silent ") + yesNo(*on);
        return true;
    });
    add("drop", "drop PERCENT", "lose that share of outgoing packets", [&link](const QString &a, QString *r) {
        const auto n = toInt(a);
        if (!n || *n < 0 || *n > 100)
            return false;
        link.setDropPercent(*n);
        *r = QStringLiteral("drop %1%").arg(*n);
        return true;
    });
    add("seed", "seed N", "restart the fault generators (default 72)", [this, &link](const QString &a, QString *r) {
        bool ok = false;
        // toUInt refuses negative numbers and text, so the seed is always an unsigned value.
        const uint n = a.toUInt(&ok);
        if (!ok)
            return false;
        link.setSeed(n);
        // Both fault generators get the same seed, so they restart together.
        m_e.files().setSeed(n);
        *r = QStringLiteral("seed %1").arg(n);
        return true;
    });
    add("chunk", "chunk on|off", "write each packet in pieces of 1 to 7 bytes", [&link](const QString &a, QString *r) {
        const auto on = onOff(a);
        if (!on)
            return false;
        link.setChunking(*on);
        *r = QStringLiteral("chunk ") + yesNo(*on);
        return true;
    });
    add("polls", "polls on|off", "trace every poll, or a summary every 10 s", [this](const QString &a, QString *r) {
        const auto on = onOff(a);
        if (!on)
            return false;
        m_e.setTracePolls(*on);
        *r = QStringLiteral("polls ") + yesNo(*on);
        return true;
    });
}

void CommandInterpreter::addFileCommands()
{
    FileReceiver &files = m_e.files();
    // Shared by both percentage commands; it returns the parsed value only when it lies within 0
    // to 100.
    const auto percent = [](const QString &a) {
        const auto n = toInt(a);
        return n && *n >= 0 && *n <= 100 ? n : std::nullopt;
    };
    add("file-drop", "file-drop PERCENT", "ignore that share of incoming File data frames",
        [&files, percent](const QString &a, QString *r) {
            const auto n = percent(a);
            if (!n)
                return false;
            files.setDropPercent(*n);
            *r = QStringLiteral("file-drop %1%").arg(*n);
            return true;
        });
    add("file-corrupt", "file-corrupt PERCENT", "treat that share of File data frames as failing the CRC",
        [&files, percent](const QString &a, QString *r) {
            const auto n = percent(a);
            if (!n)
                return false;
            files.setCorruptPercent(*n);
            *r = QStringLiteral("file-corrupt %1%").arg(*n);
            return true;
        });
    add("file-noack", "file-noack on|off", "acknowledge no File start or File data", [&files](const QString &a, QString *r) {
        const auto on = onOff(a);
        if (!on)
            return false;
        files.setNoAck(*on);
        *r = QStringLiteral("file-noack ") + yesNo(*on);
        return true;
    });
    add("file-restart", "file-restart", "send a File restart now", [&files](const QString &a, QString *r) {
        // Takes no arguments; any text after the name gives the usage reply.
        if (!a.isEmpty())
            return false;
        files.sendRestart();
        *r = QStringLiteral("File restart sent");
        return true;
    });
    add("file-restart-at", "file-restart-at N|off", "send a File restart once N bytes are held",
        [&files](const QString &a, QString *r) {
            if (a == QLatin1String("off")) {
                files.setRestartAt(std::nullopt);
                *r = QStringLiteral("file-restart-at off");
                return true;
            }
            const auto n = toInt(a);
            // Either "off" or a byte count from 1 to FileReceiver::MaxSize; anything else is
            // refused.
            if (!n || *n < 1 || *n > FileReceiver::MaxSize)
                return false;
            files.setRestartAt(*n);
            *r = QStringLiteral("File restart at %1 bytes").arg(*n);
            return true;
        });
}

} // namespace kavrel::sim
