/*
 * Receives a file that the program sends in binary frames, using the payload from byte 4 on. A
 * start frame announces the file number, a 24-bit size and a name, and discards any earlier
 * partial data. Data frames carry a 1-based position, a length, the bytes and a CRC, and only
 * bytes that extend the held prefix without a gap are kept. Starts and data frames that pass the
 * checks are answered with an acknowledgement of the bytes held, plus a resend range when later
 * bytes were seen but not kept. Seeded fault settings can drop data frames, corrupt them, suppress
 * the acknowledgements or send a one-time restart. When the held count reaches the announced size,
 * the file is written into the receive folder or kept in memory, and it becomes m_last.
 */
#include "r72sim/FileReceiver.h"

#include "r72sim/LinkFaults.h"
#include "r72sim/Wire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace kavrel::sim {

namespace {

constexpr char StartType = 1;
constexpr char DataType = 2;
constexpr char AckType = 3;
constexpr char RestartType = 4;
// A start payload is 1 type byte, 1 number byte and a 3-byte size; the name follows.
constexpr qsizetype StartHeader = 5; // type, number, size
// Type 1 + number 1 + position 3 + length 2 + CRC 2 = 9 bytes besides the data.
constexpr qsizetype DataOverhead = 9; // type, number, position, length, CRC

// Little-endian read: the bytes 0x10 0x27 0x00 give 0x002710 = 10000.
qint64 le(const QByteArray &b, qsizetype at, int bytes)
{
    qint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | uchar(b.at(at + i));
    return v;
}

// Writes the low 24 bits, least significant byte first.
void putLe24(QByteArray &b, qint64 v)
{
    for (int i = 0; i < 3; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

FileReceiver::FileReceiver(LinkFaults &link, std::function<void(const QString &)> trace)
    : m_link(link)
    , m_trace(std::move(trace))
{
    // Seeds the fault streams at construction, so runs with the same seed drop and corrupt the
    // same frames.
    setSeed(LinkFaults::DefaultSeed);
}

void FileReceiver::setSeed(quint32 seed)
{
    // Streams apart from the link's and from each other: one fault never shifts another.
    m_dropRandom.seed(seed ^ 0xF11EDu);
    m_corruptRandom.seed(seed ^ 0xC0FFEEu);
}

void FileReceiver::setDropPercent(int percent)
{
    m_dropPercent = std::clamp(percent, 0, 100);
}

void FileReceiver::setCorruptPercent(int percent)
{
    m_corruptPercent = std::clamp(percent, 0, 100);
}

bool FileReceiver::roll(std::mt19937 &random, int percent)
{
    // With a percent of 0 nothing is drawn, so the stream does not advance; 100 always hits, since
    // random() % 100 is 0..99.
    return percent > 0 && int(random() % 100) < percent;
}

void FileReceiver::onFrame(const QByteArray &frame)
{
    // Frames with no type byte, and types other than start and data, are ignored without any trace
    // or count.
    const char type = frame.size() > 4 ? frame.at(4) : 0;
    if (type == StartType)
        onStart(frame.mid(4));
    else if (type == DataType)
        onData(frame.mid(4));
}

void FileReceiver::onStart(const QByteArray &p)
{
    ++m_starts;
    // A start that is too short is not acknowledged, and the current transfer carries on
    // untouched.
    if (p.size() < StartHeader) {
        ++m_ignored;
        m_trace(QStringLiteral("   file start of %1 bytes ignored: too short").arg(p.size()));
        return;
    }
    // The name runs to the first NUL, or to the end of the frame when there is none.
    QByteArray name = p.mid(StartHeader);
    if (const qsizetype nul = name.indexOf('\0'); nul >= 0)
        name.truncate(nul);

    m_number = uchar(p.at(1));
    m_size = le(p, 2, 3);
    m_name = QString::fromLatin1(name);
    m_data.clear();
    m_seen = 0;
    m_complete = false;
    m_trace(QStringLiteral("   file %1 '%2': %3 bytes announced")
                .arg(QString::number(m_number), m_name, QString::number(m_size)));
    // A zero-byte file completes at once, before its acknowledgement.
    if (m_size == 0)
        finish();
    acknowledge();
}

void FileReceiver::onData(const QByteArray &p)
{
    ++m_dataFrames;
    // The drop is rolled before any check, so a dropped frame is never acknowledged; frames
    // ignored below also get no acknowledgement.
    if (roll(m_dropRandom, m_dropPercent)) {
        ++m_lost;
        m_trace(QStringLiteral("   file data lost (file-drop)"));
        return;
    }
    const auto ignore = [this](const QString &why) {
        ++m_ignored;
        m_trace(QStringLiteral("   file data ignored: ") + why);
    };
    if (p.size() < DataOverhead)
        return ignore(QStringLiteral("frame too short"));
    const int number = uchar(p.at(1));
    const qint64 pos = le(p, 2, 3);
    const qint64 len = le(p, 5, 2);
    if (len != p.size() - DataOverhead)
        return ignore(QStringLiteral("length field %1, frame carries %2").arg(len).arg(p.size() - DataOverhead));
    // A file number of 0, which a start with number 0 sets, makes every data frame be ignored.
    if (m_number == 0 || number != m_number)
        return ignore(QStringLiteral("for file %1, receiving %2").arg(number).arg(m_number));
    // Example: position 101 with 100 bytes gives end 200, which must not exceed the announced
    // size.
    const qint64 end = pos - 1 + len; // last byte of the frame, 1-based
    if (pos < 1 || end > m_size)
        return ignore(QStringLiteral("bytes %1..%2 outside the %3 announced").arg(pos).arg(end).arg(m_size));

    const QByteArray data = p.mid(7, len);
    // The CRC follows the data, with its high byte first, unlike the little-endian header fields.
    const quint16 crc = quint16((uchar(p.at(7 + len)) << 8) | uchar(p.at(8 + len)));
    const bool injected = roll(m_corruptRandom, m_corruptPercent);
    const qint64 held = m_data.size();
    // A frame that is rejected here, or that lands past a gap, still raises m_seen, so the
    // acknowledgement asks for the missing range to be sent again.
    if (injected || crc != wire::crc16(data)) {
        ++m_badCrc;
        m_seen = std::max(m_seen, end);
        m_trace(QStringLiteral("   file data %1..%2: bad CRC%3, not kept")
                    .arg(pos).arg(end).arg(injected ? QStringLiteral(" (file-corrupt)") : QString()));
    } else if (pos > held + 1) {
        m_seen = std::max(m_seen, end);
        m_trace(QStringLiteral("   file data %1..%2: gap after byte %3, not kept").arg(pos).arg(end).arg(held));
    } else if (end > held) {
        m_data += data.mid(held - (pos - 1));
    }
    // m_complete makes finish() run once per file.
    if (!m_complete && m_data.size() == m_size)
        finish();
    acknowledge();
    // The restart is sent once, after the acknowledgement, when the held bytes first reach the set
    // mark.
    if (m_restartAt && m_data.size() >= *m_restartAt) {
        m_restartAt.reset();
        sendRestart();
    }
}

void FileReceiver::acknowledge()
{
    const qint64 held = m_data.size();
    const bool missing = m_seen > held;
    if (m_noAck) {
        m_trace(QStringLiteral("   no acknowledgement of %1 bytes (file-noack)").arg(held));
        return;
    }
    QByteArray payload;
    // Acknowledgement layout: type, file number, bytes held as 24 bits, then an optional resend
    // start and count.
    payload.append(AckType).append(char(m_number));
    putLe24(payload, held);
    if (missing) {
        // Example: with 100 bytes held and 300 seen, the resend range is start 101, count 200.
        putLe24(payload, held + 1);
        putLe24(payload, m_seen - held);
        m_trace(QStringLiteral("-> f ack %1, resend %2..%3").arg(held).arg(held + 1).arg(m_seen));
    } else {
        m_trace(QStringLiteral("-> f ack %1").arg(held));
    }
    m_link.send(wire::binaryFrame('f', payload));
}

void FileReceiver::sendRestart()
{
    m_trace(QStringLiteral("-> f restart (file %1 at %2 bytes)").arg(m_number).arg(m_data.size()));
    m_link.send(wire::binaryFrame('f', QByteArray(1, RestartType) + char(m_number)));
}

QString FileReceiver::safeName(const QString &announced, int number)
{
    // Drops everything up to the last '/' or '\'; when neither is present, the -1 + 1 keeps the
    // whole string.
    QString name = announced.mid(std::max(announced.lastIndexOf(QLatin1Char('/')),
                                          announced.lastIndexOf(QLatin1Char('\\'))) + 1);
    name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // Example: "dir/.." strips to "..", which becomes "file-<number>".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("file-%1").arg(number);
    return name;
}

void FileReceiver::finish()
{
    m_complete = true;
    ReceivedFile f{m_number, m_name, m_data, {}};
    QString where = QStringLiteral(" (kept in memory)");
    if (!m_dir.isEmpty()) {
        const QString path = QDir(m_dir).filePath(safeName(m_name, m_number));
        // Never follow a link planted in the folder: it could point outside.
        if (QFileInfo(path).isSymLink())
            QFile::remove(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
        // failed write leaves no partial file at the path.
        QSaveFile out(path);
        // The folder is created on demand; if any step fails, f.path stays empty and the error
        // goes to the trace.
        if (QDir().mkpath(m_dir) && out.open(QIODevice::WriteOnly) && out.write(m_data) == m_data.size()
            && out.commit()) {
            f.path = path;
            where = QStringLiteral(" -> ") + path;
        } else {
            where = QStringLiteral(" (not written to %1: %2)").arg(path, out.errorString());
        }
    }
    m_trace(QStringLiteral("   file '%1' complete: %2 bytes%3").arg(m_name, QString::number(m_data.size()), where));
    // Each completed file replaces the previous one in m_last.
    m_last = std::move(f);
}

QString FileReceiver::describe() const
{
    QString state = QStringLiteral("none yet");
    if (m_starts > 0) {
        state = QStringLiteral("%1 '%2', %3 of %4 bytes held")
                    .arg(QString::number(m_number), m_name, QString::number(m_data.size()), QString::number(m_size));
        // Shows the range that the next acknowledgement would ask to have sent again.
        if (m_seen > m_data.size())
            state += QStringLiteral(", missing %1..%2").arg(m_data.size() + 1).arg(m_seen);
        state += m_complete ? QStringLiteral(", complete") : QStringLiteral(", receiving");
    }
    // Names and folders go in by concatenation: a "%1" inside them must stay as it is.
    return QStringLiteral("file ") + state
        + QStringLiteral("; starts %1, data frames %2 (lost %3, bad CRC %4, ignored %5)\n"
                         "file faults: drop %6%, corrupt %7%, noack %8, restart at %9; saved to ")
              .arg(m_starts)
              .arg(m_dataFrames)
              .arg(m_lost)
              .arg(m_badCrc)
              .arg(m_ignored)
              .arg(m_dropPercent)
              .arg(m_corruptPercent)
              .arg(m_noAck ? QStringLiteral("on") : QStringLiteral("off"))
              .arg(m_restartAt ? QString::number(*m_restartAt) : QStringLiteral("off"))
        + (m_dir.isEmpty() ? QStringLiteral("memory only") : m_dir);
}

} // namespace kavrel::sim
