// Sending a file as a crew member does: real key presses on the program's window under Xvfb
// open File > Send File, type the path and press Enter; the simulated unit on a pty
// receives the file into a folder, where it is compared with the original.
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

// A private X server for the test, on the first free display number.
class Xvfb {
public:
    Xvfb()
    {
        m_proc.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        if (m_proc.waitForReadyRead(10000))
            display = QStringLiteral(":") + QString::fromLatin1(m_proc.readLine().trimmed());
    }
    ~Xvfb()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
    }
    QString display;

private:
    QProcess m_proc;
};

QString xdotool(const QString &display, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

TEST(FileTransferSystem, AFileChosenInTheDialogArrivesWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    Xvfb x;
    ASSERT_FALSE(x.display.isEmpty());

    QTemporaryDir received;
    QTemporaryDir files;
    QByteArray content(2500, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + 17) % 256);
    const QString path = files.path() + QStringLiteral("/payload.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    SimRun sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--pty"), sim.ptyPath(), QStringLiteral("--receive-dir"), received.path()}));
    ASSERT_TRUE(sim.waitForPty());
    ASSERT_TRUE(sim.command(QStringLiteral("net 19")));

    ProgramRun run;
    run.writeIni("[R72]\nUseCOM=True\nDevice=" + sim.ptyPath().toUtf8() + "\n[WINDOW]\nFormState=0\n");
    run.setDisplay(x.display);
    run.start();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<INFO> Found R72 attached to COM port")).isEmpty())
        << run.allOutput().toStdString();

    const QString window =
        xdotool(x.display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Kavrel R72$")})
            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty());
    xdotool(x.display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool(x.display, {QStringLiteral("key"), QStringLiteral("alt+f")});
    QThread::msleep(300);
    xdotool(x.display, {QStringLiteral("key"), QStringLiteral("s")});
    ASSERT_FALSE(xdotool(x.display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QStringLiteral("^Send File$")})
                     .isEmpty());
    QThread::msleep(300);
    xdotool(x.display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path});
    xdotool(x.display, {QStringLiteral("key"), QStringLiteral("Return")});

    ASSERT_FALSE(run.waitForLine(QStringLiteral("<BUFFER> File Transfer 'payload.bin'")).isEmpty())
        << run.allOutput().toStdString();
    ASSERT_FALSE(run.waitForLine(QStringLiteral("<SENT> File Sent OK 'payload.bin'"), 30000).isEmpty())
        << run.allOutput().toStdString() << sim.allOutput().toStdString();
    QFile got(received.path() + QStringLiteral("/payload.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == content);

    run.signal(SIGTERM);
    EXPECT_TRUE(run.waitForExit());
}

} // namespace
