// Golden sessions as text: the packets on the line, and the file that holds a session.
#include "GoldenSession.h"

namespace kavrel::test::golden {

namespace {

constexpr char ESC = 0x1B;
constexpr char SUB = 0x1A;
constexpr char ETX = 0x03;
constexpr int HexPerLine = 48;
constexpr int RunFrom = 8; // a run this long or longer is written XX*N

uchar byteAt(const QByteArray &b, qsizetype at)
{
    return at < b.size() ? uchar(b.at(at)) : 0;
}

int le(const QByteArray &b, qsizetype at, int bytes)
{
    int v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | byteAt(b, at + i);
    return v;
}

QString describeFrame(const QByteArray &p)
{
    const QByteArray payload = p.mid(4);
    const int type = byteAt(payload, 0);
    const int file = byteAt(payload, 1);
    if (p.at(0) == 'F' && type == 1) {
        QByteArray name = payload.mid(5);
        name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
        return QStringLiteral("File start: file %1, %2 bytes, '%3'").arg(file).arg(le(payload, 2, 3)).arg(QString::fromLatin1(name));
    }
    if (p.at(0) == 'F' && type == 2 && payload.size() >= 9) {
        const int pos = le(payload, 2, 3);
        const int n = le(payload, 5, 2);
        const int crc = (byteAt(payload, 7 + n) << 8) | byteAt(payload, 8 + n);
        return QStringLiteral("File data: file %1, bytes %2..%3 (%4), CRC %5")
            .arg(file).arg(pos).arg(pos + n - 1).arg(n).arg(crc, 4, 16, QLatin1Char('0'));
    }
    if (p.at(0) == 'f' && type == 3) {
        QString s = QStringLiteral("File ack: file %1, %2 bytes held").arg(file).arg(le(payload, 2, 3));
        if (payload.size() >= 11) {
            const int from = le(payload, 5, 3);
            s += QStringLiteral(", resend %1..%2").arg(from).arg(from + le(payload, 8, 3) - 1);
        }
        return s;
    }
    if (p.at(0) == 'f' && type == 4)
        return QStringLiteral("File restart: file %1").arg(file);
    return QStringLiteral("%1 frame of type %2, %3 bytes").arg(QLatin1Char(p.at(0))).arg(type).arg(payload.size());
}

QString escaped(const QString &line)
{
    QString out = line;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    return out;
}

QString unescaped(const QString &line)
{
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == u'\\' && i + 1 < line.size()) {
            const QChar c = line.at(++i);
            out += c == u'r' ? QChar(u'\r') : c == u'n' ? QChar(u'\n') : c;
        } else {
            out += line.at(i);
        }
    }
    return out;
}

void appendHex(QByteArray &out, const QString &kind, const QByteArray &bytes, const QString &note)
{
    const QStringList lines = toHexLines(bytes);
    out += (kind + u' ' + lines.value(0) + QStringLiteral("  # ") + note).toUtf8() + '\n';
    for (qsizetype i = 1; i < lines.size(); ++i)
        out += "    " + lines.at(i).toLatin1() + '\n';
}

const char *const Legend = R"(#
# Made by scripts/record-golden.sh from a run against kavrel-r72sim, with the recorder in the
# line between the two; replayed by kavrel_golden_tests, which then plays the unit.
# Do not edit by hand: re-record after a deliberate change of behaviour.
#
# display x|offscreen  the program's windows: on a private Xvfb (for typing) or offscreen
# ini LINE             a line of its settings file; <TTY> is the serial device
# poll HEX             a poll the program may send any number of times (timing decides how
#                      often); answered from the S lines, never compared one by one
# S T HEX|-            from here on the unit answers poll T (I, G or N) with HEX, or not at
#                      all (-); the replay moves on once the program has had this answer
# P HEX                the next packet, other than a poll, the program must send; a text or
#                      emergency command sent again by rule before the answer counts once
# U HEX                a packet the unit sends now
# W N                  wait until the program has logged N lines (floating ones not counted)
# A ACTION             what the recorder did: type TEXT, send-file NAME SIZE, panic (kavrel
#                      --panic), stop (SIGTERM), unplug / plug (the pty), mute / unmute (the
#                      unit's answers cut off on the line)
# L TEXT               its event log in order, time stamps removed; <HOME>, <TTY>, <FILES>,
#                      <BIN> and <VERSION> stand for what differs per run; lines written by
#                      the sound thread float (compared apart from the order)
# H TEXT               its history file, one line per CR LF, \r \n \\ escaped, times <TIME>
# HEX is bytes in hex, XX*N a run of N bytes; indented lines go on with the HEX above; "#"
# starts a note on hex lines.
)";

} // namespace

// ---- Packets

QList<QByteArray> PacketCutter::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    QList<QByteArray> out;
    while (!m_buffer.isEmpty()) {
        qsizetype end = -1;
        if (m_buffer.size() >= 2 && m_buffer.at(0) == m_frameLetter && m_buffer.at(1) == SUB) {
            if (m_buffer.size() >= 4 && m_buffer.size() >= 4 + le(m_buffer, 2, 2))
                end = 4 + le(m_buffer, 2, 2);
        } else if (m_buffer.size() == 1 && m_buffer.at(0) == m_frameLetter) {
            break; // a frame's first byte, or a text's: the next byte tells
        } else if (const qsizetype etx = m_buffer.indexOf(ETX); etx >= 0) {
            end = etx + 1;
        }
        if (end < 0)
            break;
        out << m_buffer.left(end);
        m_buffer.remove(0, end);
    }
    return out;
}

char pollType(const QByteArray &packet)
{
    qsizetype esc = 0;
    while (esc < packet.size() && packet.at(esc) == ESC)
        ++esc;
    const QByteArray body = packet.mid(esc);
    for (const char t : {'I', 'G', 'N'})
        if (body == QByteArray(1, t) + ETX)
            return t;
    return 0;
}

char answeredPoll(const QByteArray &packet)
{
    if (packet.size() < 2 || (packet.at(1) != SUB && packet.at(1) != ETX))
        return 0;
    switch (packet.at(0)) {
    case 'i': return 'I';
    case 'g': return 'G';
    case 'n': return 'N';
    default: return 0;
    }
}

QByteArray stateOf(const QByteArray &report)
{
    if (answeredPoll(report) != 'G')
        return report;
    QList<QByteArray> fields = report.split(SUB);
    if (fields.size() > 2)
        fields[2].clear();
    return fields.join(SUB);
}

bool sentAgainByRule(const QByteArray &packet)
{
    const QByteArray body = packet.startsWith(ESC) ? packet.mid(1) : packet;
    return body.size() > 1 && body.at(1) == SUB && (body.at(0) == 'T' || body.at(0) == 'A');
}

QString describe(const QByteArray &p)
{
    if (p.size() >= 4 && p.at(1) == SUB && (p.at(0) == 'F' || p.at(0) == 'f'))
        return describeFrame(p);
    qsizetype esc = 0;
    while (esc < p.size() && p.at(esc) == ESC)
        ++esc;
    QString s = esc == 0 ? QString() : esc == 1 ? QStringLiteral("ESC ") : QStringLiteral("ESC*%1 ").arg(esc);
    QByteArray body = p.mid(esc);
    if (body.endsWith(ETX))
        body.chop(1);
    for (const char c : std::as_const(body)) {
        const uchar u = uchar(c);
        if (c == SUB)
            s += u'|';
        else if (u >= 0x20 && u < 0x7F)
            s += QLatin1Char(c);
        else
            s += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return s;
}

QStringList toHexLines(const QByteArray &bytes)
{
    QStringList lines;
    QStringList tokens;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype run = 1;
        while (i + run < bytes.size() && bytes.at(i + run) == bytes.at(i))
            ++run;
        const QString hex = QStringLiteral("%1").arg(uchar(bytes.at(i)), 2, 16, QLatin1Char('0'));
        if (run >= RunFrom) {
            tokens << hex + u'*' + QString::number(run);
            i += run;
        } else {
            tokens << hex;
            ++i;
        }
        if (tokens.size() == HexPerLine) {
            lines << tokens.join(u' ');
            tokens.clear();
        }
    }
    if (!tokens.isEmpty() || lines.isEmpty())
        lines << tokens.join(u' ');
    return lines;
}

std::optional<QByteArray> fromHex(const QString &text)
{
    QByteArray out;
    for (const QString &token : text.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int star = int(token.indexOf(u'*'));
        const uint value = token.left(star < 0 ? token.size() : star).toUInt(&ok, 16);
        if (!ok || value > 0xFF || (star < 0 ? token.size() : star) != 2)
            return std::nullopt;
        int count = 1;
        if (star >= 0) {
            count = token.mid(star + 1).toInt(&ok);
            if (!ok || count < 1)
                return std::nullopt;
        }
        out.append(count, char(value));
    }
    return out;
}

// ---- The session file

QString goldenPath(const QString &name)
{
    return QStringLiteral(KAVREL_SOURCE_DIR "/tests/data/golden/") + name + QStringLiteral(".golden");
}

bool isFloating(const QString &logLine)
{
    return logLine.startsWith(QLatin1String("<ERROR> playSounds ("));
}

QByteArray Golden::toText() const
{
    QByteArray out = ("# Golden session " + name + ": " + title + '\n').toUtf8() + Legend + '\n';
    out += x ? "display x\n" : "display offscreen\n";
    for (const QString &l : ini)
        out += ("ini " + l + '\n').toUtf8();
    for (const QByteArray &p : polls)
        appendHex(out, QStringLiteral("poll"), p, describe(p));
    out += "\n# The exchange\n";
    for (const Entry &e : entries) {
        switch (e.kind) {
        case Entry::Kind::Note:
            out += ("# " + e.text + '\n').toUtf8();
            break;
        case Entry::Kind::Answer:
            if (e.none)
                out += QByteArray("S ") + e.poll + " -  # no answer\n";
            else
                appendHex(out, QStringLiteral("S ") + QLatin1Char(e.poll), e.bytes, describe(e.bytes));
            break;
        case Entry::Kind::Expect:
            appendHex(out, QStringLiteral("P"), e.bytes, describe(e.bytes));
            break;
        case Entry::Kind::Send:
            appendHex(out, QStringLiteral("U"), e.bytes, describe(e.bytes));
            break;
        case Entry::Kind::Wait:
            out += "W " + QByteArray::number(e.lines) + '\n';
            break;
        case Entry::Kind::Act:
            out += ("A " + e.text + '\n').toUtf8();
            break;
        }
    }
    out += "\n# The event log\n";
    for (const QString &l : log)
        out += ("L " + l + '\n').toUtf8();
    out += "\n# The history file\n";
    if (!history)
        out += "history none\n";
    else
        for (const QString &l : *history)
            out += ("H " + escaped(l) + '\n').toUtf8();
    return out;
}

std::optional<Golden> Golden::parse(const QByteArray &text, QString *error)
{
    Golden g;
    const QList<QByteArray> lines = text.split('\n');
    QByteArray *carryOn = nullptr; // hex that an indented line goes on with
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        const int number = int(i) + 1;
        const auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return std::nullopt;
        };
        if (line.startsWith(u'#') || line.trimmed().isEmpty()) {
            if (i == 0 && line.startsWith(QLatin1String("# Golden session "))) {
                g.name = line.mid(17).section(QStringLiteral(": "), 0, 0);
                g.title = line.mid(17).section(QStringLiteral(": "), 1);
            }
            carryOn = nullptr;
            continue;
        }
        const QString beforeNote = line.section(u'#', 0, 0);
        if (line.front().isSpace()) {
            const auto more = fromHex(beforeNote);
            if (!carryOn || !more)
                return fail(QStringLiteral("stray hex"));
            *carryOn += *more;
            continue;
        }
        carryOn = nullptr;
        const QString key = line.section(u' ', 0, 0);
        const QString rest = line.mid(key.size() + 1);
        if (key == QLatin1String("display")) {
            g.x = rest == QLatin1String("x");
        } else if (key == QLatin1String("ini")) {
            g.ini << rest;
        } else if (key == QLatin1String("L")) {
            g.log << rest;
        } else if (key == QLatin1String("H")) {
            if (!g.history)
                g.history = QStringList();
            g.history->append(unescaped(rest));
        } else if (key == QLatin1String("history")) {
            g.history.reset();
        } else if (key == QLatin1String("poll")) {
            const auto bytes = fromHex(beforeNote.mid(5));
            if (!bytes)
                return fail(QStringLiteral("bad hex"));
            g.polls << *bytes;
            carryOn = &g.polls.last();
        } else {
            Entry e;
            e.line = number;
            if (key == QLatin1String("W")) {
                bool ok = false;
                e.kind = Entry::Kind::Wait;
                e.lines = rest.toInt(&ok);
                if (!ok)
                    return fail(QStringLiteral("W wants a number"));
            } else if (key == QLatin1String("A")) {
                e.kind = Entry::Kind::Act;
                e.text = rest;
            } else if (key == QLatin1String("S") || key == QLatin1String("P") || key == QLatin1String("U")) {
                QString hex = beforeNote.mid(2);
                if (key == QLatin1String("S")) {
                    e.kind = Entry::Kind::Answer;
                    e.poll = hex.isEmpty() ? 0 : hex.at(0).toLatin1();
                    if (e.poll != 'I' && e.poll != 'G' && e.poll != 'N')
                        return fail(QStringLiteral("S wants I, G or N"));
                    hex = hex.mid(1).trimmed();
                    e.none = hex == QLatin1String("-");
                } else {
                    e.kind = key == QLatin1String("P") ? Entry::Kind::Expect : Entry::Kind::Send;
                }
                if (!e.none) {
                    const auto bytes = fromHex(hex);
                    if (!bytes || bytes->isEmpty())
                        return fail(QStringLiteral("bad hex"));
                    e.bytes = *bytes;
                }
            } else {
                return fail(QStringLiteral("unknown line '%1'").arg(key));
            }
            g.entries.push_back(e);
            if (!e.none && e.kind != Entry::Kind::Wait && e.kind != Entry::Kind::Act)
                carryOn = &g.entries.back().bytes;
        }
    }
    return g;
}

} // namespace kavrel::test::golden
