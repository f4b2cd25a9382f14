#pragma once

#include "Framing.h"
#include "Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

namespace kavrel {

class Clock;
class MessageHistory;
class TextMessaging;
class Transport;

// Sending one file through the R72: a File start, then chunks of up to 1024 bytes, one a
// second, while the R72 acknowledges what it holds in order and asks for ranges again. The
// sender goes back to the first unacknowledged byte after 3 seconds without progress and
// gives up after six frames in a row without it. Only cellular and Wi-Fi networks carry
// files; on any other the transfer waits.
class FileTransfer : public QObject, public FileFrameReceiver {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString &)>;
    static constexpr int ChunkSize = 1024;
    static constexpr qint64 SizeLimit = 16777216; // sizes travel in 24 bits

    FileTransfer(DeviceStatus &status, TextMessaging &text, MessageHistory &history, Transport &transport,
                 const Clock &clock, Reporter report, std::function<void(const QString &)> info,
                 QObject *parent = nullptr);

    // The Send File command, once the user has chosen `path`.
    void SendFile(const QString &path);
    // One step of the sender (`fileTimer`'s tick).
    void fileTimerTick();
    // Cancel: the transfer ends.
    void endTransfer();

    void fileAcknowledged(const FileAck &ack) override;
    void fileRestart() override;

    bool active() const { return fileNumber != 0; }

    QString fileName;
    QByteArray fileData;
    quint8 fileNumber = 0;
    qint32 nextPosition = 0;
    qint32 lastChunkLength = 0;
    qint32 ackedBytes = 0;
    qint32 resendPosition = 0;
    qint32 resendCount = 0;
    int lastProgressTime = 0; // milliseconds since midnight
    qint32 sendAttempts = 0;
    QTimer fileTimer;

private:
    bool networkCarriesFiles() const
    {
        return m_status.network() == NetworkType::Cellular || m_status.network() == NetworkType::WiFi;
    }
    void restartTimer(int ms);
    QString progressText(qint32 acked) const;
    // The name as the R72 receives it.
    QString sentName() const { return QString::fromLatin1(fileName.toLatin1()); }

    DeviceStatus &m_status;
    TextMessaging &m_text;
    MessageHistory &m_history;
    Transport &m_transport;
    const Clock &m_clock;
    Reporter m_report;
    std::function<void(const QString &)> m_info;
    QDateTime m_armedAt; // when fileTimer was last started, on our clock
};

} // namespace kavrel
