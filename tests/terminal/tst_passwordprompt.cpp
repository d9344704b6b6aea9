// The password prompt of both command-line programs, run on a pseudo-terminal: however the
// prompt ends, a signal included, the terminal gets its echo back.
#include "testing/buildpaths.h"
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads the mode through whichever end is given; a failed tcgetattr also counts as not echoing.
bool echoes(int terminal) {
    termios mode{};
    return tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & tcflag_t(ECHO)) != 0;
}

// Both ends of a pseudo-terminal, closed when the test ends.
struct PseudoTerminal {
    // openpty is given no terminal settings or window size, so it uses its defaults; an empty path
    // afterwards means it failed, which the test checks.
    PseudoTerminal() {
        char name[256] = {};
        if (openpty(&controller, &device, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    // Only a pair that opened is closed, and copying is disabled so that each descriptor is closed
    // once.
    ~PseudoTerminal() {
        if (!path.isEmpty()) {
            ::close(controller);
            ::close(device);
        }
    }
    Q_DISABLE_COPY_MOVE(PseudoTerminal)

    int controller = -1;
    int device = -1;
    QString path;
};

} // namespace

class TestPasswordPrompt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void echoComesBack_data();
    void echoComesBack();
};

// Each row names the program, how the prompt is ended once echo is off, and how the program must
// end: either by that same signal, which QProcess reports as a crash, or normally with the given
// exit code.
void TestPasswordPrompt::echoComesBack_data() {
    QTest::addColumn<bool>("batch");
    QTest::addColumn<int>("signal"); // sent once echo is off; 0 for typing `typed`
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("endingSignal");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("batch, ctrl+c") << true << SIGINT << QByteArray() << SIGINT << 0;
    QTest::newRow("batch, kill") << true << SIGTERM << QByteArray() << SIGTERM << 0;
    QTest::newRow("batch, terminal closed") << true << SIGHUP << QByteArray() << SIGHUP << 0;
    // \x04 is Ctrl+D, which the terminal turns into end of input; the batch program must then exit
    // with code 2.
    QTest::newRow("batch, end of input") << true << 0 << QByteArray("\x04") << 0 << 2;
    QTest::newRow("add-shop, ctrl+c") << false << SIGINT << QByteArray() << SIGINT << 0;
    QTest::newRow("add-shop, password typed") << false << 0 << QByteArray("demo pw\n") << 0 << 0;
}

void TestPasswordPrompt::echoComesBack() {
    QFETCH(bool, batch);
    QFETCH(int, signal);
    QFETCH(QByteArray, typed);
    QFETCH(int, endingSignal);
    QFETCH(int, exitCode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PseudoTerminal terminal;
    QVERIFY2(!terminal.path.isEmpty(), "no pseudo-terminal");
    QVERIFY(echoes(terminal.controller));
    // What the program writes is read at once, so that it never waits on a full terminal.
    QByteArray shown;
    QSocketNotifier output(terminal.controller, QSocketNotifier::Read);
    connect(&output, &QSocketNotifier::activated, this, [&] {
        char chunk[512];
        const ssize_t got = ::read(terminal.controller, chunk, sizeof chunk);
        if (got > 0)
            shown.append(chunk, got);
    });

    QProcess program;
    // All three standard streams go to the terminal device, so the program prompts on a terminal
    // whose echo it can turn off.
    program.setStandardInputFile(terminal.path);
    program.setStandardOutputFile(terminal.path);
    program.setStandardErrorFile(terminal.path);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The XDG state directory points into the temporary directory, so whatever the programs keep
    // there stays out of the user's own.
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.path());
    program.setProcessEnvironment(environment);
    // The batch run gets a one-row count file for stock-take, and the other run is add-shop on a
    // database inside the temporary directory.
    if (batch) {
        QFile count(dir.filePath(QStringLiteral("count.csv")));
        QVERIFY(count.open(QIODevice::WriteOnly));
        count.write("barcode,quantity\n6901234567892,3\n");
        count.close();
        program.start(veltaro::test::buildPath("VELTARO_BATCH_EXE"),
                      {QStringLiteral("stock-take"), count.fileName(), QStringLiteral("--shop"),
                       QStringLiteral("100001")});
    } else {
        program.start(veltaro::test::buildPath("VELTARO_STANDIN_EXE"),
                      {QStringLiteral("add-shop"), QStringLiteral("--db"),
                       dir.filePath(QStringLiteral("standin.sqlite")), QStringLiteral("100001")});
    }
    QSignalSpy finished(&program, &QProcess::finished);
    // Echo going off shows that the prompt is waiting. The QTRY macros also run the event loop,
    // which lets the notifier drain the program's output.
    QTRY_VERIFY_WITH_TIMEOUT(!echoes(terminal.controller), 60000);

    // The signal goes straight to the program's process; otherwise the bytes are written to the
    // controller as if they were typed.
    if (signal != 0)
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    else
        QCOMPARE(::write(terminal.controller, typed.constData(), size_t(typed.size())),
                 ssize_t(typed.size()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);

    // On failure, the message is everything the program wrote to the terminal.
    QVERIFY2(echoes(terminal.controller), shown.constData());
    QCOMPARE(program.exitStatus(), endingSignal != 0 ? QProcess::CrashExit : QProcess::NormalExit);
    // For a crash QProcess gives the signal as the exit code.
    QCOMPARE(program.exitCode(), endingSignal != 0 ? endingSignal : exitCode);
}

QTEST_GUILESS_MAIN(TestPasswordPrompt)
#include "tst_passwordprompt.moc"
