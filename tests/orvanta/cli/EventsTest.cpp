// orvanta-cli --json: the event stream, its fields and its heartbeat.
#include "CliHarness.h"

#include "MediaProbe.h"

#include <QDateTime>
#include <QJsonArray>

// Runs orvanta-cli with --json and checks what it prints, one JSON object to a line. One test
// counts the events of a plain batch, one holds each event against a table of fields and types,
// and one measures the gaps between progress events. The last two read the events through the
// harness's CliRun, while the first parses the raw output itself. They are data checks on a
// finished run: the tool has exited before the first event is looked at.
class EventsTest : public CliHarness {
    Q_OBJECT

private slots:
    void jsonEventStream() {
        const QString input = shortClip();
        const QString outputs = QDir(work.path()).filePath("json");
        QString out;
        QCOMPARE(
            runCli({"--scene", "fast", "--output-dir", outputs, "--parallel", "2", "--json", input, input},
                   &out),
            0);
        // Counts events by name; a name that never came reads as 0 in the comparisons below. The
        // loop leaves the final event in last, so the checks after it also prove that
        // batchFinished ends the stream.
        QMap<QString, int> counts;
        QJsonObject last;
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
            last = document.object();
            ++counts[last["event"].toString()];
            if (last["event"] == "progress") {
                QVERIFY(last["percent"].isDouble());
            }
            if (last["event"] == "completed") {
                QVERIFY(QFile::exists(last["output"].toString()));
            }
        }
        // The same clip is given twice, so both counts must be exactly 2. Progress and
        // outputResolved get only a lower bound of one for each item.
        QCOMPARE(counts["started"], 2);
        QCOMPARE(counts["completed"], 2);
        QVERIFY(counts["progress"] >= 2);
        QVERIFY(counts["outputResolved"] >= 2);
        QCOMPARE(last["event"].toString(), QString("batchFinished"));
        QCOMPARE(last["succeeded"].toInt(), 2);
        QCOMPARE(last["failed"].toInt(), 0);
    }

    void jsonEventsCarryEveryField_data() {
        QTest::addColumn<QStringList>("mode");
        // An empty list adds no argument at all, so both rows can be put in front of the same
        // command line.
        QTest::newRow("in process") << QStringList{};
        QTest::newRow("isolated") << QStringList{"--isolate"};
    }

    void jsonEventsCarryEveryField() {
        QFETCH(QStringList, mode);
        const QString scenes = writeFile("pair.json", TwoOutputScenes);
        const QString clip = shortClip();
        const QString missing = QDir(work.path()).filePath("missing.mkv");
        // Each row gets its own folder, "fields" or "fields--isolate". The checks below expect the
        // plain name short.mp4, so the second row must not find the first row's outputs in place.
        const QString outputs = QDir(work.path()).filePath("fields" + mode.join(""));
        const CliRun run = cli(mode + QStringList{"--scenes", scenes, "--scene", "pair", "--output-dir",
                                                  outputs, "--parallel", "2", "--json", clip, missing});
        // One readable and one missing input: a single failed item is enough for exit code 1, even
        // though the other item completes.
        QCOMPARE(run.exitCode, 1);

        // Every line is an event, and every event carries its time, in order.
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // A line that did not become an event would make the two counts differ.
        QCOMPARE(run.events.size(), lines.size());
        QDateTime previous;
        for (const QJsonObject& event : run.events) {
            const QDateTime time = QDateTime::fromString(event["time"].toString(), Qt::ISODateWithMs);
            // A time written without a zone would be parsed as local time, so the UTC check also
            // requires the zone to be in the text.
            QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC, qPrintable(event["time"].toString()));
            // The first event has no predecessor, which the invalid previous lets through. Equal
            // times are allowed, as two events can fall in the same millisecond.
            QVERIFY(!previous.isValid() || previous <= time);
            previous = time;
        }

        // The documented fields of each event and their JSON types: s string, n number, b bool, a array, N
        // number or null.
        const QMap<QString, QString> fields{
            {"batchStarted",
             "tool:s version:s ffmpeg:s coreInterface:n coreHome:s scene:s outputDirectory:s items:n "
             "parallel:n skipExisting:b"},
            {"started", "item:n file:s"},
            {"outputResolved", "item:n file:s output:s"},
            {"progress", "item:n file:s percent:n frames:n fps:n speed:n elapsed:n eta:N"},
            {"completed", "item:n file:s output:s outputs:a elapsed:n"},
            {"failed", "item:n file:s error:s started:b logFolder:s"},
            {"batchFinished", "succeeded:n failed:n skipped:n stopped:b logFolder:s"},
        };
        for (const QJsonObject& event : run.events) {
            const QString name = event["event"].toString();
            QVERIFY2(fields.contains(name), qPrintable(name));
            for (const QString& field : fields[name].split(' ')) {
                // Splits an entry such as "eta:N" into the key eta and the type N. N matches none
                // of the four letters tested below and so ends in the last branch, number or null.
                const QString key = field.section(':', 0, 0);
                const QChar type = field.section(':', 1)[0];
                // A key that is absent gives an undefined value, which is neither null nor of any
                // JSON type. Each branch below then yields false, so this tests presence as well
                // as type.
                const QJsonValue value = event[key];
                const bool ok = type == 's'   ? value.isString()
                                : type == 'n' ? value.isDouble()
                                : type == 'b' ? value.isBool()
                                : type == 'a' ? value.isArray()
                                              : value.isDouble() || value.isNull();
                QVERIFY2(ok, qPrintable(name + "." + key));
            }
            // The 2 stands for "event" and "time", which the table leaves out because each event
            // has them. For "started" that makes 2 + 2 = 4 members. A new field in the tool's
            // output must be added to the table, or this fails.
            QCOMPARE(event.size(), fields[name].split(' ').size() + 2); // and nothing undocumented
        }

        // value(0) gives an empty object when there is no such event, so its absence shows up as a
        // failed comparison and not as an index out of range.
        const QJsonObject started = eventsNamed(run.events, "batchStarted").value(0);
        QCOMPARE(run.events.first(), started);
        QCOMPARE(started["tool"].toString(), QString("orvanta-cli"));
        QCOMPARE(started["coreInterface"].toInt(), 4);
        QCOMPARE(started["items"].toInt(), 2);
        QCOMPARE(started["parallel"].toInt(), 2);
        QCOMPARE(started["scene"].toString(), QString("pair"));

        // Parallel batches name the outputs before running the item; the stream says it once.
        const QList<QJsonObject> resolved = eventsNamed(run.events, "outputResolved");
        // Both inputs appear once each and in the order given, even with two items in parallel and
        // although the second input does not exist. This also guarantees that resolved[0] below is
        // there.
        QCOMPARE(filesOf(resolved), (QStringList{clip, missing}));
        QCOMPARE(resolved[0]["output"].toString(), QDir(outputs).filePath("short.mp4"));
        const QList<QJsonObject> completed = eventsNamed(run.events, "completed");
        QCOMPARE(completed.size(), 1);
        // The scene makes two files from one item. "output" carries the first of them, and
        // "outputs" lists both in this order.
        const QStringList written{QDir(outputs).filePath("short.mp4"),
                                  QDir(outputs).filePath("short_copy.mkv")};
        QCOMPARE(completed[0]["output"].toString(), written[0]);
        QCOMPARE(completed[0]["outputs"].toArray().toVariantList(),
                 QVariantList(written.begin(), written.end()));
        for (const QString& file : written) {
            QVERIFY2(probeMedia(file.toStdString()).video.packets == 25, qPrintable(file));
        }
        // Counts the progress events that have frames, fps, speed and a numeric eta all at once.
        // One is enough, because an event sent before the first frame may still hold zeros or a
        // null eta.
        int rated = 0;
        for (const QJsonObject& progress : eventsNamed(run.events, "progress")) {
            QVERIFY(progress["percent"].toDouble() >= 0 && progress["percent"].toDouble() <= 100);
            QVERIFY(progress["frames"].toInt() >= 0 && progress["frames"].toInt() <= 25);
            QVERIFY(progress["fps"].toDouble() >= 0);
            // The rates come with the percentages, in a worker process as here.
            rated += progress["frames"].toInt() > 0 && progress["fps"].toDouble() > 0 &&
                     progress["speed"].toDouble() > 0 && progress["eta"].isDouble();
        }
        QVERIFY2(rated >= 1, qPrintable(run.out));
        const QList<QJsonObject> failed = eventsNamed(run.events, "failed");
        QCOMPARE(filesOf(failed), QStringList{missing});
        // Only the start of the message is compared; the operating system's reason may follow it.
        QVERIFY(failed[0]["error"].toString().startsWith("Cannot open input file"));
        QCOMPARE(failed[0]["logFolder"].toString(), QDir(work.path()).filePath("data/QuorvexPro/logs"));
        const QJsonObject finished = run.events.last();
        QCOMPARE(finished["event"].toString(), QString("batchFinished"));
        QCOMPARE(finished["succeeded"].toInt(), 1);
        QCOMPARE(finished["failed"].toInt(), 1);
        QCOMPARE(finished["skipped"].toInt(), 0);
        QCOMPARE(finished["stopped"].toBool(), false);
    }

    void progressBeatsWithoutADuration() {
        // A raw stream has no duration, so no percentage moves; the heartbeat still reports rates.
        const QString raw =
            fixtures->make("raw.h264", {"-f", "lavfi", "-t", "6", "-i", "testsrc2=size=640x480:rate=25",
                                        "-c:v", "libx264", "-preset", "ultrafast", "-f", "h264"});
        // An encoder slow enough that the item runs for seconds however fast the machine is.
        const QString scenes = writeFile("steady.json", R"json({ "version": 1, "scenes": [
  { "name": "steady", "nodes": [
    { "type": "videoEncoder", "id": "v", "codec": "libx264", "options": { "preset": "slower", "threads": "1" } },
    { "type": "output", "container": "mp4", "extension": "mp4", "video": "v" } ] } ] })json");
        // The input is 6 seconds at 25 frames a second, so 150 frames go through the slow
        // single-threaded encoder. No --parallel is given, as a single item is measured.
        const CliRun run = cli({"--scenes", scenes, "--scene", "steady", "--output-dir",
                                QDir(work.path()).filePath("beat"), "--json", raw});
        QCOMPARE(run.exitCode, 0);
        QList<QDateTime> times;
        int rated = 0;
        for (const QJsonObject& event : run.events) {
            const QString name = event["event"].toString();
            // The start and the end of the item are taken in along with the beats, so the wait
            // before the first beat and the one after the last are measured too.
            if (name == "started" || name == "progress" || name == "completed") {
                times.append(QDateTime::fromString(event["time"].toString(), Qt::ISODateWithMs));
            }
            // An event that reports 100 is left out, since the checks inside hold only while the
            // item is under way: the percentage stays at 0 and eta is null for lack of a duration.
            if (name == "progress" && event["percent"].toDouble() < 100) {
                QCOMPARE(event["percent"].toDouble(), 0.0);
                QVERIFY(event["eta"].isNull());
                rated += event["frames"].toInt() > 0 && event["fps"].toDouble() > 0 &&
                         event["speed"].toDouble() > 0;
            }
        }
        // Guards the test itself: an item that finished sooner would meet the limit on gaps below
        // without needing a beat in between.
        QVERIFY2(times.first().msecsTo(times.last()) >= 1000, "the item must run for more than a second");
        QVERIFY(rated >= 1);
        // Starts at 1 because each time is compared with the one before it. The limit is the one
        // second of the heartbeat plus 500 ms.
        for (int i = 1; i < times.size(); ++i) {
            // At least once a second; the margin is for a loaded machine.
            QVERIFY2(times[i - 1].msecsTo(times[i]) <= 1500, qPrintable(run.out));
        }
    }
};

QTEST_GUILESS_MAIN(EventsTest)
#include "EventsTest.moc"
