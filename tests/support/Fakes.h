/*
 * Small fakes for tests: a clock that reads whatever time a test puts in t, sounds that record the
 * name of each call in played, a desktop that refuses every request, and a collector for lines a
 * routine logs.
 */
#pragma once

#include "Clock.h"
#include "Desktop.h"
#include "Sounds.h"
#include "QtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>

namespace kavrel::test {

class FakeClock final : public Clock {
public:
    QDateTime t = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5));
    QDateTime now() const override { return t; }
};

class RecordingSounds final : public Sounds {
public:
    QStringList played;
    void beepInformation() override { played << QStringLiteral("information"); }
    void beepWarning() override { played << QStringLiteral("warning"); }
    QString wavFailure; // when set, every message sound fails with it
    void playWav(const QByteArray &, FailureHandler failed) override
    {
        played << QStringLiteral("wav");
        // The failure handler runs only when wavFailure is set and a handler was given; "wav" is
        // recorded either way.
        if (!wavFailure.isEmpty() && failed)
            failed(wavFailure);
    }
};

class NoDesktop final : public Desktop {
public:
    bool openFile(const QString &, QString *) override { return false; }
    bool startProgram(const QString &, const QStringList &) override { return false; }
    bool programInstalled(const QString &) const override { return false; }
};

// Collects what a routine reports through its log function.
struct LogLines {
    QStringList lines;
    std::function<void(const QString &)> fn()
    {
        // The function captures this, so the LogLines must outlive every routine that holds it.
        return [this](const QString &l) { lines << l; };
    }
};

} // namespace kavrel::test
