// Sending a file as a crew member does: real key presses on the program's window under Xvfb
// open File > Send File, type the path and press Enter; the simulated unit on a pty
// receives the file into a folder, where it is compared with the original.
#include "PrivateX.h"
#include "ProgramRun.h"
#include "SimRun.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace kavrel::test;

namespace {

TEST(FileTransferSystem, AFileChosenInTheDialogArrivesWhole)
{
    if (!PrivateX::available())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    PrivateX x;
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
        x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^Kavrel R72$")})
            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty());
    x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    // File > Send File: each key once the window it is meant for is there to take it.
    const qint64 pid = run.process().processId();
    const QStringList shown = x.visibleWindows(pid);
    x.xdotool({QStringLiteral("key"), QStringLiteral("alt+f")});
    ASSERT_FALSE(x.waitForNewWindow(pid, shown).isEmpty()) << "the File menu did not open";
    x.xdotool({QStringLiteral("key"), QStringLiteral("s")});
    const QString dialog = x.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^Send File$")})
                               .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(dialog.isEmpty());
    ASSERT_TRUE(x.waitForFocus(dialog)) << "the file dialog never took the keyboard";
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});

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
