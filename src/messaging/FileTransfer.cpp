/*
 * Sends one file through the R72 as a File start frame followed by numbered data chunks, driven by
 * the single-shot `fileTimer`. `SendFile` loads the file and arms the timer, and each
 * `fileTimerTick` sends one frame and re-arms it. `fileAcknowledged` and `fileRestart` move the
 * shared positions (`nextPosition`, `ackedBytes`, `resendPosition`, `resendCount`) that the next
 * tick reads. Byte positions are 1-based, and 0 means the File start has yet to go. A `fileNumber`
 * of 0 means no transfer is running, which is how `endTransfer` stops everything.
 */
#include "FileTransfer.h"

#include "Clock.h"
#include "MessageHistory.h"
#include "Messages.h"
#include "Poller.h"
#include "TextMessaging.h"
#include "protocol/Transport.h"

#include <QFile>
#include <QFileInfo>

namespace kavrel {

FileTransfer::FileTransfer(DeviceStatus &status, TextMessaging &text, MessageHistory &history, Transport &transport,
                           const Clock &clock, Reporter report, std::function<void(const QString &)> info,
                           QObject *parent)
    : QObject(parent), m_status(status), m_text(text), m_history(history), m_transport(transport), m_clock(clock),
      m_report(std::move(report)), m_info(std::move(info))
{
    fileTimer.setObjectName(QStringLiteral("fileTimer"));
    fileTimer.setSingleShot(true);
    fileTimer.setTimerType(Qt::PreciseTimer);
    connect(&fileTimer, &QTimer::timeout, this, &FileTransfer::fileTimerTick);
    // TextMessaging ends a transfer through this hook, with the same reset as Cancel here.
    m_text.endFileTransfer = [this] { endTransfer(); };
}

void FileTransfer::restartTimer(int ms)
{
    fileTimer.stop();
    fileTimer.setInterval(ms);
    fileTimer.start();
    // The start time is taken from the injected clock, so `fileTimerTick` can tell a tick that
    // fired early.
    m_armedAt = m_clock.now();
}

QString FileTransfer::progressText(qint32 acked) const
{
    // For example, 512 of 2048 bytes acknowledged gives 25%; an empty file shows 100% rather than
    // dividing by zero.
    const double percent = fileData.isEmpty() ? 100.0 : static_cast<double>(acked) * 100.0 / fileData.size();
    // Joined, not substituted twice: a name like "r%1.bin" must show as it is.
    return QStringLiteral("Sending: File '") + fileName + QStringLiteral("' ") + QString::number(qRound(percent))
           + u'%';
}

void FileTransfer::SendFile(const QString &path)
{
    // One transfer at a time, and never over a text being sent.
    if (active() || !m_text.composeEnabled())
        return;
    const QFileInfo info(path);
    if (path.isEmpty())
        return;
    if (!info.exists() || !info.isFile()) {
        m_info(QStringLiteral("File not found '%1'").arg(path));
        return;
    }
    if (info.size() >= SizeLimit) {
        const QString m = QStringLiteral("File too large to send '%1' (limit 16 MB)").arg(info.fileName());
        m_report(QStringLiteral("<WARNING> ") + m);
        m_info(m);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_info(QStringLiteral("Could not open file '%1' - %2").arg(path, file.errorString()));
        return;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || data.size() >= SizeLimit) {
        m_info(QStringLiteral("Could not open file '%1' - %2").arg(path, file.errorString()));
        return;
    }
    file.close();

    // Cycles 1..255 and never gives 0, because 0 means no transfer is running.
    fileNumber = fileNumber >= 255 ? 1 : fileNumber + 1;
    fileData = data;
    fileName = info.fileName();
    ackedBytes = 0;
    lastProgressTime = 0;
    resendCount = 0;
    resendPosition = 0;
    nextPosition = 0;
    lastChunkLength = 0;
    sendAttempts = 0;
    // A 1 ms interval sends the File start almost at once.
    restartTimer(1);
    m_report(QStringLiteral("<BUFFER> File Transfer '%1'").arg(fileName));
    // The name travels one byte a character: say so before it goes if that changes it.
    if (sentName() != fileName)
        m_report(QStringLiteral("<WARNING> File name '") + fileName + QStringLiteral("' reaches the R72 as '")
                 + sentName() + u'\'');
    m_text.beginFileSending(QStringLiteral("Sending: File '%1'").arg(fileName),
                            networkCarriesFiles() ? QString() : QStringLiteral(" (Waiting for cell network...)"));
}

void FileTransfer::fileTimerTick()
{
    if (fileNumber == 0) {
        fileTimer.stop();
        return;
    }
    const QDateTime now = m_clock.now();
    // One frame a second at most is the link's rule: a tick that comes early waits out the rest.
    if (m_armedAt.isValid()) {
        // For example, an interval of 1000 ms with 400 ms gone on the clock re-arms for the
        // remaining 600 ms.
        const qint64 early = fileTimer.interval() - m_armedAt.msecsTo(now);
        if (early > 0) {
            fileTimer.stop();
            fileTimer.setInterval(static_cast<int>(early));
            fileTimer.start();
            m_armedAt = now;
            return;
        }
    }
    fileTimer.stop();

    if (!networkCarriesFiles()) {
        // With no network at all the attempt count starts over; any other network that cannot
        // carry files keeps it.
        if (m_status.network() == NetworkType::None)
            sendAttempts = 0;
        restartTimer(200);
        return;
    }

    // More than five means six frames in a row have gone without progress.
    if (sendAttempts > 5) {
        sendAttempts = 0;
        const QString name = fileName;
        m_text.SendClick(); // the Cancel path: hands the text back and ends the transfer
        m_report(QStringLiteral("<WARNING> Could not send file. No response from server"));
        m_info(QStringLiteral("Could not send file '%1'. No response from server").arg(name));
        return;
    }

    QByteArray frame;
    // Position 0 means nothing has been sent yet or the R72 asked for a restart.
    if (nextPosition == 0) {
        frame = msg::fileStart(fileNumber, static_cast<quint32>(fileData.size()), fileName.toLatin1());
        ackedBytes = 0;
        resendPosition = 0;
        lastProgressTime = msecsOfDay(now);
    } else if (resendPosition >= 1) {
        const qint32 from = resendPosition;
        qint32 length;
        // For example, a request for 3000 bytes from byte 1 goes out as 1024 bytes at 1, then 1024
        // at 1025, then the last 952 at 2049, which clears the request.
        if (resendCount <= ChunkSize) {
            length = resendCount;
            resendPosition = 0;
        } else {
            length = ChunkSize;
            resendCount -= ChunkSize;
            resendPosition += ChunkSize;
        }
        // mid() never reaches outside the file, whatever range the R72 asked for.
        frame = msg::fileData(fileNumber, static_cast<quint32>(from), fileData.mid(from - 1, qMax(length, 0)));
    } else {
        // After 3 seconds without progress, sending starts again at the first byte not yet
        // acknowledged.
        if (SecondsSince(lastProgressTime, now) >= 3.0) {
            lastProgressTime = msecsOfDay(now);
            nextPosition = ackedBytes + 1;
        }
        const QByteArray chunk = fileData.mid(nextPosition - 1, ChunkSize);
        frame = msg::fileData(fileNumber, static_cast<quint32>(nextPosition), chunk);
        lastChunkLength = static_cast<qint32>(chunk.size());
        nextPosition += lastChunkLength;
    }
    ++sendAttempts;
    if (networkCarriesFiles())
        m_transport.send(frame);
    // 1 second while data remains to send; 5 seconds after the File start or once the last chunk
    // is out, waiting for an acknowledgement.
    restartTimer(nextPosition != 0 && nextPosition <= fileData.size() ? 1000 : 5000);
}

void FileTransfer::fileAcknowledged(const FileAck &ack)
{
    // Nothing runs: an acknowledgement changes nothing.
    if (fileNumber == 0)
        return;
    const qint32 a = static_cast<qint32>(ack.heldBytes);
    const int now = msecsOfDay(m_clock.now());
    // Only a larger held count counts as progress; a repeated or smaller one changes nothing here.
    if (a > ackedBytes) {
        ackedBytes = a;
        lastProgressTime = now;
        sendAttempts = 0;
        if (nextPosition < ackedBytes)
            nextPosition = ackedBytes + 1;
    }
    // A short acknowledgement carries no resend request, so any pending request is dropped.
    if (!ack.longForm) {
        resendPosition = 0;
    } else if (static_cast<qint32>(ack.resendPosition) != resendPosition
               || static_cast<qint32>(ack.resendCount) != resendCount) {
        resendPosition = static_cast<qint32>(ack.resendPosition);
        resendCount = static_cast<qint32>(ack.resendCount);
        lastProgressTime = now;
        sendAttempts = 0;
    }
    // The File start was acknowledged with nothing held yet, so data begins at byte 1.
    if (nextPosition == 0 && a == 0) {
        nextPosition = 1;
        lastProgressTime = now;
    }
    // The transfer is complete only when every byte is held and no resend is pending.
    if (fileData.size() != ackedBytes || resendPosition != 0) {
        if (a >= 1)
            m_text.setFileProgress(progressText(a));
        return;
    }
    m_history.addRichText(QString(), QStringLiteral("File '") + sentName() + u'\'');
    m_report(QStringLiteral("<SENT> File Sent OK '%1'").arg(fileName));
    endTransfer();
    m_text.SendClick(); // the Cancel path hands back what the user had typed
}

void FileTransfer::fileRestart()
{
    // The next tick sends the File start again under the same file number.
    if (fileNumber != 0)
        nextPosition = 0;
}

void FileTransfer::endTransfer()
{
    fileName.clear();
    fileData.clear();
    // Zero makes `active()` false, and the next tick stops the timer.
    fileNumber = 0;
}

} // namespace kavrel
