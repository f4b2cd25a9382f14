#pragma once

#include "GlobalKey.h"
#include "ScreenSaver.h"

#include <QList>
#include <QString>

namespace kavrel::test {

// A global key the test presses by hand.
class RecordingGlobalKey final : public GlobalKey {
public:
    QList<int> grabs;  // every key grab() was asked for
    int releases = 0;
    int held = 0;      // the key held now, 0 for none
    QString refusal;   // when set, grab() fails with this reason

    bool grab(int functionKey, QString *why) override
    {
        grabs << functionKey;
        held = 0;
        if (!refusal.isEmpty()) {
            *why = refusal;
            return false;
        }
        held = functionKey;
        return true;
    }
    void release() override
    {
        ++releases;
        held = 0;
    }

    // The user presses the key; only a held key is reported.
    void press()
    {
        if (held)
            emit pressed();
    }
    // The desktop takes the key away.
    void lose(const QString &why)
    {
        held = 0;
        emit lost(why);
    }
};

class RecordingScreenSaver final : public ScreenSaver {
public:
    int cancels = 0;
    void CancelScreenSaver() override { ++cancels; }
};

} // namespace kavrel::test
