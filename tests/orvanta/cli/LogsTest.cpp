// What orvanta-cli tells people: the log file, the live view on a terminal, --quiet.
#include "CliHarness.h"

#include <pty.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The screen a terminal shows after the text: lines, carriage returns, cursor up and erase below.
QStringList terminalScreen(const QByteArray& text) {
    // There is one empty row from the start, so that row is a valid index at any time. Moving up
    // stops at row 0, and moving down adds a row when it passes the last.
    QStringList screen{QString()};
    int row = 0;
    int column = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
            qsizetype end = i + 2;
            while (end < text.size() && !std::isalpha(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // The number between the bracket and the letter, at least 1: "\033[3A" gives 3, while
            // "\033[A" has no digits, reads as 0 and becomes 1.
            const int count = std::max(1, text.mid(i + 2, end - i - 2).toInt());
            if (end < text.size() && text[end] == 'A') {
                row = std::max(0, row - count);
            } else if (end < text.size() && text[end] == 'J') {
                // Erases from the cursor on: the rest of this row and all rows under it.
                screen[row] = screen[row].left(column);
                screen = screen.mid(0, row + 1);
            }
            // Continues after the letter. Sequences other than A and J are skipped without effect,
            // and one cut off at the end of the text ends the loop.
            i = end;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
            column = 0;
            // After a move up, the next row may exist already; it is then written over and no row
            // is added.
            if (row >= screen.size()) {
                screen.append(QString());
            }
        } else {
            QString& line = screen[row];
            // Overwrites one cell and keeps what is to its right: X at column 1 of "abc" gives
            // "aXc". A row shorter than the column is first filled with spaces.
            line = line.left(column).leftJustified(column, ' ') + QChar(c) + line.mid(column + 1);
            ++column;
        }
    }
    // Empty rows at the bottom are dropped, so the line end after the last message does not count
    // as a line.
    while (!screen.isEmpty() && screen.last().isEmpty()) {
        screen.removeLast();
    }
    return screen;
}

} // namespace

// Checks where each kind of message goes: log file, standard output or standard error. The live
// view needs a real terminal, so that test starts the tool on a pseudo-terminal and replays the
// captured bytes with terminalScreen, which leaves only the lines a person would still see at the
// end.
class LogsTest : public CliHarness {
    Q_OBJECT

private slots:
    void ffmpegMessagesGoToTheLog() {
        // A transport stream cut between two key frames: FFmpeg's decoder complains until the next one.
        const QString whole =
            fixtures->make("whole.ts", {"-f", "lavfi", "-t", "4", "-i", "testsrc2=size=320x240:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast", "-g", "50"});
        QFile source(whole);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray stream = source.readAll();
        // Drops about the first quarter of the stream. A transport stream consists of packets of
        // 188 bytes, so the cut is rounded down to a whole number of them: 190000 bytes give
        // 47500, then 252 packets, or 47376 bytes.
        const QString clip = writeFile("cut.ts", stream.mid(stream.size() / 4 / 188 * 188));
        QVERIFY(!clip.isEmpty());
        const QString log = QDir(work.path()).filePath("run.log");
        const QString outputs = QDir(work.path()).filePath("logged");
        const CliRun quiet = cli({"--scene", "fast", "--output-dir", outputs, "--log-file", log, clip});
        // " @ 0x" is part of the prefix FFmpeg puts before its own messages, so this also catches
        // lines that bypass the tool's "FFmpeg:" label.
        QVERIFY2(!quiet.err.contains("FFmpeg:") && !quiet.err.contains(" @ 0x"), qPrintable(quiet.err));
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        QVERIFY2(text.contains("FFmpeg: [h264 @"), qPrintable(text));
        QVERIFY2(text.contains("Core: "), qPrintable(text));
        // Whether the damaged clip can be converted is not the point here, so either outcome is
        // accepted as long as the log names it.
        QVERIFY2(text.contains(QStringLiteral("Completed %1 -> ").arg(clip)) ||
                     text.contains(QStringLiteral("Failed %1: ").arg(clip)),
                 qPrintable(text));
        const CliRun verbose = cli({"--scene", "fast", "--output-dir", outputs, "--verbose", clip});
        QVERIFY2(verbose.err.contains("FFmpeg: ["), qPrintable(verbose.err));
    }

    void liveViewKeepsEveryReason_data() {
        QTest::addColumn<bool>("verbose");
        QTest::addColumn<QByteArray>("term");
        QTest::addColumn<bool>("pipedOutput");
        QTest::newRow("quiet") << false << QByteArray("xterm") << false;
        // The core's and FFmpeg's lines arrive from other threads while the view is drawn.
        QTest::newRow("verbose") << true << QByteArray("xterm") << false;
        // A terminal that takes no cursor codes gets plain lines.
        QTest::newRow("dumb terminal") << false << QByteArray("dumb") << false;
        // | tee log: the results go to the pipe, the view to the terminal on standard error.
        QTest::newRow("piped output") << false << QByteArray("xterm") << true;
    }

    void liveViewKeepsEveryReason() {
        QFETCH(bool, verbose);
        QFETCH(QByteArray, term);
        QFETCH(bool, pipedOutput);
        const QString clip = shortClip();
        const QString missing = QDir(work.path()).filePath("gone.mkv");
        const QString outputs = QDir(work.path()).filePath("live-" + QString(QTest::currentDataTag()));
        const QByteArray program = ORVANTA_CLI;
        QList<QByteArray> arguments{program,
                                    "--scene",
                                    "fast",
                                    "--parallel",
                                    "1",
                                    "--output-dir",
                                    outputs.toLocal8Bit(),
                                    clip.toLocal8Bit(),
                                    missing.toLocal8Bit(),
                                    clip.toLocal8Bit()};
        if (verbose) {
            arguments.append("--verbose");
        }
        const QProcessEnvironment environment = cliEnvironment();
        // Made before the fork: the child only calls what is safe there.
        std::vector<std::pair<QByteArray, QByteArray>> variables;
        // Only these variables are handed over; execv leaves the child the rest of the test's own
        // environment.
        for (const char* key : {"QUORVEXPRO_HOME", "LOCALAPPDATA", "XDG_CONFIG_HOME"}) {
            variables.emplace_back(key, environment.value(key).toLocal8Bit());
        }
        // The pointers lead into the byte arrays in arguments, so that list has to stay alive and
        // unchanged until execv. The null pointer added at the end is how execv finds the end of
        // the list.
        std::vector<char*> argv;
        for (const QByteArray& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.constData()));
        }
        argv.push_back(nullptr);
        int terminal = -1;
        winsize size{};
        // Wide enough that the long paths stay on one row, because terminalScreen knows nothing of
        // line wrapping.
        size.ws_row = 40;
        size.ws_col = 400;
        int pipe[2] = {-1, -1};
        QVERIFY(::pipe(pipe) == 0);
        // In the child, standard input, output and error are all the new terminal; the parent
        // reads what is shown there through terminal.
        const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
        QVERIFY(child >= 0);
        if (child == 0) {
            for (const auto& [key, value] : variables) {
                setenv(key.constData(), value.constData(), 1);
            }
            setenv("TERM", term.constData(), 1);
            // Only standard output moves to the pipe. Standard error remains on the terminal, as
            // in a shell pipeline.
            if (pipedOutput) {
                dup2(pipe[1], STDOUT_FILENO);
            }
            close(pipe[0]);
            close(pipe[1]);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit leaves without running the test program's exit
            // handlers a second time, and 127 fails the check for exit code 1.
            _exit(127);
        }
        QByteArray seen;
        char buffer[4096];
        // Ends when the child's side of the terminal is closed, which read reports on Linux as an
        // error and not as 0.
        for (ssize_t got; (got = read(terminal, buffer, sizeof(buffer))) > 0;) {
            seen.append(buffer, got);
        }
        close(terminal);
        // The parent's own writing end must be closed first, or the next loop would wait for an
        // end of file that never comes. The pipe is read only after the terminal, so the child's
        // output there must fit in the pipe's buffer, as these few lines do.
        close(pipe[1]);
        QByteArray piped;
        for (ssize_t got; (got = read(pipe[0], buffer, sizeof(buffer))) > 0;) {
            piped.append(buffer, got);
        }
        close(pipe[0]);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1);
        if (term == "dumb") {
            QVERIFY2(!seen.contains('\033'), seen.constData());
            QVERIFY(seen.contains("Started "));
        }
        if (pipedOutput) {
            // The view was drawn on the terminal, and nothing of it reached the pipe.
            QVERIFY2(seen.contains(" fps ") && seen.contains('\033'), seen.constData());
            QVERIFY2(!piped.contains('\033') && !piped.contains(" fps "), piped.constData());
        }
        QStringList screen = terminalScreen(seen);
        // Plain-line output has these lines and the live view need not, so they are removed to let
        // all rows share one expected screen.
        screen.removeIf([](const QString& line) { return line.startsWith("Started "); });
        if (verbose) {
            const qsizetype before = screen.size();
            screen.removeIf(
                [](const QString& line) { return line.startsWith("Core: ") || line.startsWith("FFmpeg: "); });
            // Something must have been removed, or --verbose printed none of the lines it is there
            // for.
            QVERIFY2(screen.size() < before, qPrintable(screen.join('\n')));
        }
        // The order is fixed by --parallel 1. The same clip comes first and third, so its second
        // output finds short.mp4 taken and becomes "short (1).mp4".
        const QStringList expected{
            QStringLiteral("%1 -> %2").arg(clip, QDir(outputs).filePath("short.mp4")),
            QStringLiteral("%1: Cannot open input file (No such file or directory)").arg(missing),
            QStringLiteral("%1 -> %2").arg(clip, QDir(outputs).filePath("short (1).mp4")),
            QStringLiteral("Successful: 2, Failed: 1"),
            QStringLiteral("The logs are in %1").arg(QDir(work.path()).filePath("data/QuorvexPro/logs")),
        };
        if (pipedOutput) {
            // The results on the pipe, the failure and where its log is on the terminal.
            QCOMPARE(terminalScreen(piped), (QStringList{expected[0], expected[2], expected[3]}));
            QCOMPARE(screen, (QStringList{expected[1], expected[4]}));
            return;
        }
        // An exact comparison: leftovers of the drawn view, or a message it overwrote, would show
        // as a difference.
        QCOMPARE(screen, expected);
    }

    void quietPrintsOnlyFailuresAndTheSummary() {
        const QString good = shortClip();
        const QString missing = at("quiet-missing.mkv");
        const CliRun run = cli({"-q", "-s", "fast", "-o", at("quiet-out"), "-j", "1", good, missing});
        QCOMPARE(run.exitCode, 1);
        // The summary is all that standard output may hold. The finished item gets no line,
        // although its file is checked for below; the failure and the log folder go to standard
        // error.
        QCOMPARE(run.out, QString("Successful: 1, Failed: 1\n"));
        QCOMPARE(run.err.split('\n', Qt::SkipEmptyParts),
                 (QStringList{
                     QStringLiteral("%1: Cannot open input file (No such file or directory)").arg(missing),
                     QStringLiteral("The logs are in %1").arg(at("data/QuorvexPro/logs"))}));
        QVERIFY(QFile::exists(at("quiet-out/short.mp4")));
    }
};

QTEST_GUILESS_MAIN(LogsTest)
#include "LogsTest.moc"
