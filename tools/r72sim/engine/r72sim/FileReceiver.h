#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <random>

namespace kavrel::sim {

class LinkFaults;

// The unit's side of a file transfer: takes the program's File start and File data frames,
// keeps the bytes that arrive in order and answers every frame it hears with a File
// acknowledgement.
//
// Acknowledgement policy. The unit remembers `held` (bytes kept in order) and `seen`, the
// furthest byte any frame of this file has reached, kept or not (a gap, a bad CRC, or an
// empty frame beyond the held bytes all reveal data the unit lacks). While seen > held the
// answer is the long form asking for positions held+1 .. seen; otherwise the short form.
// Because the request always starts at held+1, it matches what the program still has to
// resend after each kept resend chunk, so the program does not restart a resend it is
// already doing. Frames the unit cannot use at all (another file number, no file, beyond
// the announced size, length field not matching the frame) are ignored without an answer,
// as is a frame lost to `file-drop`.
class FileReceiver {
public:
    static constexpr qint64 MaxSize = 0xFFFFFF; // the 24-bit size field

    struct ReceivedFile {
        int number = 0;
        QString name; // as announced
        QByteArray bytes;
        QString path; // where it was written; empty when kept in memory only
    };

    FileReceiver(LinkFaults &link, std::function<void(const QString &)> trace);

    // A whole binary frame from its "F"; other frame types are ignored.
    void onFrame(const QByteArray &frame);

    // Folder for completed files; empty keeps them in memory only.
    void setReceiveDir(const QString &dir) { m_dir = dir; }
    QString receiveDir() const { return m_dir; }

    // Faults, drawn from generators restarted by setSeed, so a run can be repeated.
    void setSeed(quint32 seed);
    void setDropPercent(int percent);
    int dropPercent() const { return m_dropPercent; }
    void setCorruptPercent(int percent);
    int corruptPercent() const { return m_corruptPercent; }
    void setNoAck(bool on) { m_noAck = on; }
    bool noAck() const { return m_noAck; }
    // Sends a File restart now / once `bytes` are held (nullopt disarms).
    void sendRestart();
    void setRestartAt(std::optional<qint64> bytes) { m_restartAt = bytes; }
    std::optional<qint64> restartAt() const { return m_restartAt; }

    int startsReceived() const { return m_starts; }
    int dataFramesReceived() const { return m_dataFrames; } // lost ones included
    int fileNumber() const { return m_number; }             // 0 before the first File start
    qint64 size() const { return m_size; }
    qint64 held() const { return m_data.size(); }
    bool complete() const { return m_complete; }
    const std::optional<ReceivedFile> &lastFile() const { return m_last; }

    // The file name as it is written into the receive folder.
    static QString safeName(const QString &announced, int number);

    QString describe() const;

private:
    void onStart(const QByteArray &frame);
    void onData(const QByteArray &frame);
    void acknowledge();
    void finish();
    bool roll(std::mt19937 &random, int percent);

    LinkFaults &m_link;
    std::function<void(const QString &)> m_trace;
    QString m_dir;

    int m_number = 0;
    QString m_name;
    qint64 m_size = 0;
    QByteArray m_data;
    qint64 m_seen = 0;
    bool m_complete = false;
    std::optional<ReceivedFile> m_last;

    int m_dropPercent = 0;
    int m_corruptPercent = 0;
    bool m_noAck = false;
    std::optional<qint64> m_restartAt;
    std::mt19937 m_dropRandom;
    std::mt19937 m_corruptRandom;

    int m_starts = 0;
    int m_dataFrames = 0;
    int m_lost = 0;    // file-drop
    int m_badCrc = 0;  // real or file-corrupt
    int m_ignored = 0; // unusable frames
};

} // namespace kavrel::sim
