// orvanta-cli --isolate: each item in a worker process of its own.
#include "CliHarness.h"

#include <QThread>

// Compares the threads each video encoder gets with and without --isolate. Both runs take the same
// short and long clip in parallel, and their encoder lines are picked from the log files.
class IsolateTest : public CliHarness {
    Q_OBJECT

private slots:
    void isolatedItemsTakeTheScheduledThreads() {
        if (QThread::idealThreadCount() < 4) {
            QSKIP("needs a machine with 4 cores or more");
        }
        const QString shortOne = clip("threads", "short.mkv", 0.4);
        const QString longOne = clip("threads", "long.mkv", 4);
        QMap<QString, QStringList> lines;
        for (const QString& mode : {QString(), QStringLiteral("--isolate")}) {
            const QString log = at("threads" + mode + ".log");
            QStringList arguments{
                "--scene",    "fast", "--parallel", "2",    "--output-dir", at("threads-out" + mode),
                "--log-file", log,    shortOne,     longOne};
            // An empty string must not be put in the list, as it would reach the tool as an
            // argument.
            if (!mode.isEmpty()) {
                arguments.prepend(mode);
            }
            QCOMPARE(cli(arguments).exitCode, 0);
            for (const QString& line : QString::fromUtf8(contentOf(log)).split('\n')) {
                if (line.contains("video encoder libx264: ")) {
                    lines[mode].append(line.section("video encoder libx264: ", 1));
                }
            }
            // Parallel items log in varying order; sorting makes the two runs comparable.
            lines[mode].sort();
        }
        QCOMPARE(lines[QString()].size(), 2);
        // Without this, an even split in both modes would also pass the comparison below.
        QVERIFY2(lines[QString()][0] != lines[QString()][1], "the longer item must get more threads");
        QCOMPARE(lines["--isolate"], lines[QString()]);
    }
};

QTEST_GUILESS_MAIN(IsolateTest)
#include "IsolateTest.moc"
