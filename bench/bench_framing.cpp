// Reassembly throughput: ProcessData over a recorded stream of mixed packets and file
// frames, read in 4 KiB pieces, beside a plain memchr scan for ETX over the same bytes.
#include "Framing.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

// Repeats three packets each round, adds a text packet every 10th round and an acknowledgement
// frame every 7th. The loop stops only once the size reaches 16 MiB, so the stream overshoots by
// at most one round.
QByteArray recordedStream()
{
    const QByteArray status("n\x1A" "14\x1A" "0\x1A" "0\x1A" "1\x1A" "0\x1A" "2\x1A" "Iridium$SBD\x1A" "1\x1A" "2\x1A" "3\x03");
    const QByteArray position("g\x1A" "1\x1A" "1103123456\x1A" "0\x1A" "5076000\x1A" "-129000\x1A" "342\x1A" "12\x1A" "12\x1A"
                              "9\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x03");
    const QByteArray input("i\x1A" "1\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A" "0\x1A"
                           "0\x1A" "120\x1A" "330\x1A" "500\x1A" "1250\x03");
    // Built by concatenation because the 180 padding bytes come from QByteArray's repeat
    // constructor.
    const QByteArray text = QByteArray("R\x1A" "17\x1A" "612\x1A\x1A" "Base\x1A") + QByteArray(180, 'm') + '\x03';
    // The explicit length 9 keeps the embedded zero bytes, which a plain C-string constructor
    // would stop at.
    const QByteArray ack("f\x1A\x05\x00\x03\x01\x00\x04\x00", 9);
    QByteArray s;
    int i = 0;
    while (s.size() < 16 * 1024 * 1024) {
        s += status;
        s += position;
        s += input;
        if (++i % 10 == 0)
            s += text;
        if (i % 7 == 0)
            s += ack;
    }
    return s;
}

// The static local builds the stream on the first call only, so both benchmarks share it and its
// construction falls outside the timed loops.
const QByteArray &stream()
{
    static const QByteArray s = recordedStream();
    return s;
}

// Counts acknowledgements so the run can prove that file frames were really decoded, and is not
// merely fast.
struct CountFrames : kavrel::FileFrameReceiver {
    int acks = 0;
    void fileAcknowledged(const kavrel::FileAck &) override { ++acks; }
    void fileRestart() override {}
};

void BM_ProcessData(benchmark::State &state)
{
    const QByteArray &s = stream();
    const qsizetype piece = 4096;
    for (auto _ : state) {
        int packets = 0;
        CountFrames frames;
        // The packet callback only counts, so the time measured is reassembly itself. The second
        // argument is left empty.
        kavrel::PacketAssembler rx([&packets](QByteArrayView) { ++packets; }, {});
        rx.setFileReceiver(&frames);
        // fromRawData wraps each 4096-byte slice without copying it, and qMin shortens the last
        // piece. The static stream outlives every slice.
        for (qsizetype at = 0; at < s.size(); at += piece)
            rx.ProcessData(QByteArray::fromRawData(s.constData() + at, qMin(piece, s.size() - at)));
        benchmark::DoNotOptimize(packets);
        // Zero acknowledgements means the file frames were not decoded, so the timing would not be
        // comparable.
        if (frames.acks == 0)
            state.SkipWithError("no frames decoded");
    }
    // Lets the library report throughput in bytes per second.
    state.SetBytesProcessed(state.iterations() * s.size());
}

void BM_MemchrEtx(benchmark::State &state)
{
    const QByteArray &s = stream();
    for (auto _ : state) {
        int found = 0;
        const char *p = s.constData();
        const char *end = p + s.size();
        // Counts every 0x03 byte, including any inside binary frames. It is a bare scan for
        // comparison, not a parser.
        while (const void *hit = std::memchr(p, 0x03, static_cast<size_t>(end - p))) {
            ++found;
            p = static_cast<const char *>(hit) + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * s.size());
}

BENCHMARK(BM_ProcessData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrEtx)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
