// Arbitrary byte streams from the R72 through reassembly and packet handling, cut into
// pieces the way reads arrive. Nothing may crash, hang or grow without bound.
#include "Clock.h"
#include "Framing.h"
#include "Lamps.h"
#include "PacketHandler.h"
#include "Records.h"
#include "protocol/Transport.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

namespace {

// A fixed time, so the same input always leads to the same handling.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 15), QTime(12, 0)); }
};

// Accepts every non-empty packet and never queues output, so whatever the handler sends goes
// nowhere and always succeeds.
class NullTransport final : public Transport {
public:
    bool serialMode() const override { return true; }
    bool usable() const override { return true; }
    bool send(const QByteArray &p) override { return !p.isEmpty(); }
    qint64 pendingOutput() const override { return 0; }
    QString peerAddress() const override { return {}; }
    void dropConnection() override {}
    void reinitialise() override {}
};

class Files final : public FileFrameReceiver {
public:
    void fileAcknowledged(const FileAck &a) override
    {
        // Fails the run when a short-form acknowledgement carries a resend position or count; only
        // the long form may.
        if (!a.longForm && (a.resendPosition || a.resendCount))
            std::abort();
    }
    void fileRestart() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Static so the single QCoreApplication is made once, on the first input, and lives for the
    // whole process.
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    DeviceStatus status;
    GpsFix fix;
    MessagingState messaging;
    messaging.pendingText = QStringLiteral("pending");
    EmergencyState emergency;
    NullTransport transport;
    Lamps lamps;
    FixedClock clock;
    Files files;
    int lines = 0;
    PacketHooks hooks;
    hooks.addRichText = [](const QString &, const QString &) {};
    PacketHandler handler(status, fix, messaging, emergency, transport, lamps, clock,
                          [&lines](const QString &) { ++lines; }, hooks);
    PacketAssembler rx([&handler](QByteArrayView p) { handler.parseMsg(p); }, [&lines](const QString &) { ++lines; });
    rx.setFileReceiver(&files);

    // The first byte picks the piece size, so splits land everywhere.
    if (size == 0)
        return 0;
    // Example: a first byte of 130 gives 1 + 130 % 64 = 3, so the rest is fed 3 bytes at a time
    // and the last piece takes what remains.
    const size_t piece = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t n = size - 1;
    for (size_t at = 0; at < n; at += piece) {
        rx.ProcessData(QByteArray(bytes + at, static_cast<qsizetype>(std::min(piece, n - at))));
        // Checked after every piece: the assembler's buffer must never hold more than 65535 + 4
        // bytes.
        if (rx.rxBuffer().size() > 65535 + 4)
            std::abort(); // memory must stay bounded
    }
    return 0;
}
