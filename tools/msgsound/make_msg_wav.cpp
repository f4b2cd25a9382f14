// Writes the short chime that announces a new text message: mono, 8-bit unsigned PCM,
// 22 050 Hz, about a third of a second, two rising tones with a soft decay.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Writes x least-significant byte first, as WAV headers require. For example, 16 gives 10 00 00
// 00.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void put16(std::vector<uint8_t> &v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const uint32_t rate = 22050;
    const double pi = 3.14159265358979323846;
    std::vector<uint8_t> samples;
    const double tones[2] = {880.0, 1318.5};
    for (double freq : tones) {
        // 22050 × 0.16 gives 3528 samples per tone. The two tones make 7056 samples in total,
        // about 0.32 s. Because i restarts for each tone, the envelope restarts too.
        const int n = static_cast<int>(rate * 0.16);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            // Ramps linearly over 22050 × 0.005 ≈ 110 samples, so each tone starts without a
            // click.
            const double attack = std::min(1.0, i / (rate * 0.005));
            // By the end of a tone, exp(-14 × 0.16) ≈ 0.11 of full level remains.
            const double env = attack * std::exp(-t * 14.0);
            const double s = std::sin(2 * pi * freq * t) * 0.6 + std::sin(4 * pi * freq * t) * 0.15;
            // |s| is at most 0.75, so 128 ± 110 × 0.75 stays within 45.5 to 210.5 and never wraps
            // the uint8_t.
            samples.push_back(static_cast<uint8_t>(std::lround(128.0 + 110.0 * env * s)));
        }
    }

    std::vector<uint8_t> wav;
    const char *riff = "RIFF";
    wav.insert(wav.end(), riff, riff + 4);
    // 36 counts "WAVE" (4 bytes), the fmt chunk (8 + 16) and the data chunk header (8).
    put32(wav, 36 + static_cast<uint32_t>(samples.size()));
    const char *fmt = "WAVEfmt ";
    wav.insert(wav.end(), fmt, fmt + 8);
    put32(wav, 16);
    put16(wav, 1);    // PCM
    put16(wav, 1);    // mono
    put32(wav, rate);
    put32(wav, rate); // bytes per second
    put16(wav, 1);    // block align
    put16(wav, 8);    // bits per sample
    const char *data = "data";
    wav.insert(wav.end(), data, data + 4);
    put32(wav, static_cast<uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());

    FILE *f = std::fopen(argv[1], "wb");
    // The fclose result is checked too, so a failed final flush also counts as an error.
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
