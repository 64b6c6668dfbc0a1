// The order a parallel batch starts its items in and the threads each gets: the decision from durations,
// the durations read from files, and the processor starting its items in that order.
#include "Fixtures.h"

#include "engine/BatchProcessor.h"
#include "engine/BatchSchedule.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Durations = QList<qint64>;
using Indices = QList<qsizetype>;
using Threads = QList<int>;

constexpr qint64 Second = 1000000;

Durations seconds(std::initializer_list<qint64> list) {
    Durations durations;
    for (const qint64 s : list) {
        durations.append(s * Second);
    }
    return durations;
}

// A folder's listing: 30 items of 5 s, then the 2 of 120 s.
Durations mixedBatch() {
    Durations durations(30, 5 * Second);
    durations << 120 * Second << 120 * Second;
    return durations;
}

Indices mixedOrder() {
    Indices order{30, 31};
    for (qsizetype i = 0; i < 30; ++i) {
        order.append(i);
    }
    return order;
}

Threads mixedThreads(int longItems) {
    Threads threads(30, 2);
    threads << longItems << longItems;
    return threads;
}

} // namespace

class BatchScheduleTest : public QObject {
    Q_OBJECT

    QTemporaryDir work;

private slots:
    void decidesOrderAndThreads_data() {
        QTest::addColumn<Durations>("durations");
        QTest::addColumn<int>("itemsAtOnce");
        QTest::addColumn<int>("cores");
        QTest::addColumn<Indices>("order");
        QTest::addColumn<Threads>("encoderThreads");

        // The long items start first. Each is longer than a slot's part of the 390 s of work (390 / 8), so
        // both end the batch alone: every core each, more than their share of the work (120/390 of 15
        // cores, 5).
        QTest::newRow("mixed batch, long ones last in the list")
            << mixedBatch() << 8 << 15 << mixedOrder() << mixedThreads(15);
        // The same rule on other machines: nothing here is tuned to one core count.
        QTest::newRow("mixed batch on 64 cores")
            << mixedBatch() << 32 << 64 << mixedOrder() << mixedThreads(64);
        QTest::newRow("mixed batch on 7 cores") << mixedBatch() << 4 << 7 << mixedOrder() << mixedThreads(7);
        // Two long items of different lengths, both longer than 154 / 4: every core each, though their
        // shares of the work differ (90/154 and 60/154 of 15 cores, 9 and 6).
        QTest::newRow("two long items of different lengths")
            << seconds({1, 1, 90, 1, 60, 1}) << 4 << 15 << Indices{2, 4, 0, 1, 3, 5}
            << Threads{4, 4, 15, 4, 15, 4};
        // An item as long as a slot's part of the work (40 / 2) does not outlast the others: its share.
        QTest::newRow("an item as long as a slot's part")
            << seconds({20, 10, 10}) << 2 << 8 << Indices{0, 1, 2} << Threads{4, 4, 4};
        QTest::newRow("mixed batch on 2 cores") << mixedBatch() << 1 << 2 << mixedOrder() << Threads(32, 0);
        // Equal items keep the list's order and the fair share ceil(15 / 8).
        QTest::newRow("16 equal items")
            << Durations(16, 8 * Second) << 8 << 15
            << Indices{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} << Threads(16, 2);
        // Unknown durations come last, in list order, with the fair share.
        QTest::newRow("unknown durations") << Durations{0, 10 * Second, -1, 20 * Second, 10 * Second} << 2
                                           << 8 << Indices{3, 1, 4, 0, 2} << Threads{4, 4, 4, 4, 4};
        // One item far longer than the rest gets every core, no more.
        QTest::newRow("one long item")
            << seconds({1, 600, 1}) << 3 << 4 << Indices{1, 0, 2} << Threads{2, 4, 2};
        // One item at a time leaves every encoder its own choice.
        QTest::newRow("one at a time") << seconds({3, 9}) << 1 << 15 << Indices{1, 0} << Threads{0, 0};
        QTest::newRow("no items") << Durations{} << 1 << 15 << Indices{} << Threads{};
    }

    void decidesOrderAndThreads() {
        QFETCH(Durations, durations);
        QFETCH(int, itemsAtOnce);
        QFETCH(int, cores);
        QFETCH(Indices, order);
        QFETCH(Threads, encoderThreads);
        const auto schedule = Orvanta::BatchSchedule::make(durations, itemsAtOnce, cores);
        QCOMPARE(schedule.order, order);
        Threads threads;
        for (const auto& budget : schedule.budgets) {
            threads.append(budget.encoderThreads);
            QCOMPARE(budget.decoderThreads,
                     Orvanta::ThreadBudget::forItemsAtOnce(itemsAtOnce, cores).decoderThreads);
        }
        QCOMPARE(threads, encoderThreads);
    }

    void readsDurationsFromTheHeaders() {
        const Fixtures fixtures(work.path());
        const QString tone = QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1");
        const QString mp4 = fixtures.make("three.mp4", {"-f", "lavfi", "-i", tone.arg(3), "-c:a", "aac"});
        const QString mkv = fixtures.make("one.mkv", {"-f", "lavfi", "-i", tone.arg(1), "-c:a", "flac"});
        QVERIFY(!mp4.isEmpty() && !mkv.isEmpty());
        QFile text(QDir(work.path()).filePath("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not media\n");
        text.close();
        QList<Orvanta::QueueItem> items(4);
        items[0].filePath = mp4;
        items[1].filePath = mkv;
        items[2].filePath = text.fileName();
        items[3].filePath = QDir(work.path()).filePath("missing.mp4");
        const auto durations = Orvanta::BatchSchedule::probeDurations(items);
        QCOMPARE(durations.size(), 4);
        QVERIFY2(qAbs(durations[0] - 3 * Second) < Second / 10, qPrintable(QString::number(durations[0])));
        QVERIFY2(qAbs(durations[1] - 1 * Second) < Second / 10, qPrintable(QString::number(durations[1])));
        QCOMPARE(durations[2], 0);
        QCOMPARE(durations[3], 0);
    }

    // One item at a time in a parallel batch: the order the runner sees is the order the items start in,
    // and each row has its own budget while the batch runs.
    void theProcessorStartsTheLongestFirst() {
        const Fixtures fixtures(work.path());
        const QString tone = QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1");
        QList<Orvanta::QueueItem> items;
        for (const int length : {1, 4, 2}) {
            Orvanta::QueueItem item;
            item.number = int(items.size()) + 1;
            item.filePath = fixtures.make(QString("tone%1.mkv").arg(length),
                                          {"-f", "lavfi", "-i", tone.arg(length), "-c:a", "flac"});
            QVERIFY(!item.filePath.isEmpty());
            items.append(item);
        }
        Orvanta::BatchProcessor processor(nullptr, nullptr, nullptr);
        QMutex mutex;
        QList<int> rows;
        QList<int> threads;
        processor.setItemRunner(
            [&](const Orvanta::QueueItem&, const QString&, int row, Orvanta::ItemOutputPlan&, const auto&) {
                const QMutexLocker lock(&mutex);
                rows.append(row);
                threads.append(processor.threadBudget(row).encoderThreads);
                return Orvanta::Status();
            });
        QSignalSpy finished(&processor, &Orvanta::BatchProcessor::batchFinished);
        processor.start(items, work.path(), Orvanta::BatchOptions{true, 1});
        QVERIFY(finished.wait(20000));
        QCOMPARE(rows, (QList<int>{1, 2, 0}));
        const auto expected = Orvanta::BatchSchedule::make(Orvanta::BatchSchedule::probeDurations(items), 1,
                                                           Orvanta::ThreadBudget::cores());
        QCOMPARE(threads, (QList<int>{expected.budgets[1].encoderThreads, expected.budgets[2].encoderThreads,
                                      expected.budgets[0].encoderThreads}));
    }
};

QTEST_GUILESS_MAIN(BatchScheduleTest)
#include "BatchScheduleTest.moc"
