#pragma once

#include "WifiBackend.h"

#include <QStringList>
#include <deque>

namespace kavrel::test {

// A Wi-Fi layer the test answers by hand: it records every request, and a read is answered
// at once with `reading` unless `holdReads` keeps it for `answerRead()`. Connect and disconnect
// requests are answered at once too, unless `holdRequests` keeps them for `answerRequest()`:
// a held answer comes after whatever the test changed meanwhile, as a slow service's would.
class RecordingWifi final : public WifiBackend {
public:
    bool present = true;
    QString openCode = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
    WifiReading reading;
    bool holdReads = false;
    bool scanAccepted = true;
    QString connectError; // the refusal of the next connect requests, empty to accept
    bool holdRequests = false;
    int reads = 0;
    int scans = 0;
    int disconnects = 0;
    QList<QByteArray> connects;
    QStringList passphrases;
    std::deque<std::function<void(const WifiReading &)>> heldReads;
    std::deque<std::function<void()>> heldRequests;

    bool open(QString *code) override
    {
        if (!present)
            *code = openCode;
        return present;
    }
    void close() override { present = false; }
    bool isOpen() const override { return present; }
    void read(std::function<void(const WifiReading &)> done) override
    {
        ++reads;
        if (holdReads)
            heldReads.push_back(std::move(done));
        else
            done(reading);
    }
    void answerRead()
    {
        auto done = std::move(heldReads.front());
        heldReads.pop_front();
        done(reading);
    }
    void requestScan(std::function<void(bool)> done) override
    {
        ++scans;
        done(scanAccepted);
    }
    void connectNetwork(const QByteArray &ssid, const QString &passphrase,
                        std::function<void(const QString &)> done) override
    {
        connects << ssid;
        passphrases << passphrase;
        answer([this, done] { done(connectError); });
    }
    void disconnectAdapter(std::function<void()> done) override
    {
        ++disconnects;
        answer(std::move(done));
    }
    void answerRequest()
    {
        auto done = std::move(heldRequests.front());
        heldRequests.pop_front();
        done();
    }

    void answer(std::function<void()> done)
    {
        if (holdRequests)
            heldRequests.push_back(std::move(done));
        else
            done();
    }

    // The adapter in NetworkManager's words.
    void adapter(quint32 deviceState, QList<AccessPointInfo> aps = {})
    {
        reading = WifiReading{};
        reading.enumerated = true;
        reading.adapterCount = 1;
        reading.deviceState = deviceState;
        reading.radioQueried = true;
        reading.listed = true;
        reading.accessPoints = std::move(aps);
    }
};

// An R72-like access point (WPA2-Personal, infrastructure).
inline AccessPointInfo r72Ap(const QByteArray &ssid, int strength, bool active = false)
{
    AccessPointInfo ap;
    ap.ssid = ssid;
    ap.strength = strength;
    ap.mode = 2;
    ap.flags = 1;
    ap.rsnFlags = 0x188; // pairwise and group CCMP, pre-shared key
    ap.active = active;
    return ap;
}

} // namespace kavrel::test
