#pragma once

#include <QObject>
#include <QString>

namespace kavrel {

// A function key that reaches the program whatever program has the focus.
class GlobalKey : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Takes F`functionKey` (1-12) for the whole desktop, without modifier keys, whatever the
    // state of Num Lock and Caps Lock. False with a short reason when it cannot be had.
    virtual bool grab(int functionKey, QString *why) = 0;
    // Gives back whatever grab() took; harmless when nothing is held.
    virtual void release() = 0;

signals:
    // The key is ours for sure now: `holder` names who keeps it for us ("the X server").
    void held(const QString &holder);
    // A press, on the user-interface thread. A held key's auto-repeat is not a new press.
    void pressed();
    // The key was taken from us, or a grab that could only be started was refused later.
    void lost(const QString &why);
};

} // namespace kavrel
