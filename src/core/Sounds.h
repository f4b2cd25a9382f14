#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace kavrel {

// The desktop's sounds. Every call returns at once and never fails towards the caller:
// a laptop without a sound card must still log, alarm and message normally.
class Sounds {
public:
    virtual ~Sounds() = default;
    virtual void beepInformation() = 0;
    virtual void beepWarning() = 0;
    using FailureHandler = std::function<void(const QString &reason)>;
    // Plays a WAV held in memory; a sound already playing is not cut off. `failed` hears,
    // later and on this thread, why the sound could not play.
    virtual void playWav(const QByteArray &wav, FailureHandler failed) = 0;
};

// For windowless runs and tests that do not care about sound.
class SilentSounds final : public Sounds {
public:
    void beepInformation() override {}
    void beepWarning() override {}
    void playWav(const QByteArray &, FailureHandler) override {}
};

} // namespace kavrel
