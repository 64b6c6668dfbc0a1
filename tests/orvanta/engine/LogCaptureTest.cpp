// Which item FFmpeg's lines reach: by the thread's scope, by adopted contexts, their parents and a decoder's
// thread copies, and none at all.
#include "engine/LogCapture.h"
#include "engine/ItemLog.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstddef>
#include <mutex>
#include <thread>

namespace {

// A context of the test's own that names its parent the way FFmpeg's nested contexts do.
struct ChildContext {
    // FFmpeg takes the first pointer of whatever av_log is given to be its AVClass, so this field
    // has to stay first.
    const AVClass* kind;
    void* parent;
};

// FFmpeg finds the parent through parent_log_context_offset, which is how a line of the child can
// be traced to a context that an item adopted. The zero log_level_offset_offset means that no
// field shifts the level. av_default_item_name returns class_name, hence the "child" in the line's
// prefix.
const AVClass childClass = {
    .class_name = "child",
    .item_name = av_default_item_name,
    .option = nullptr,
    .version = LIBAVUTIL_VERSION_INT,
    .log_level_offset_offset = 0,
    .parent_log_context_offset = offsetof(ChildContext, parent),
    .category = AV_CLASS_CATEGORY_NA,
    .get_category = nullptr,
    .query_ranges = nullptr,
    .child_next = nullptr,
    .child_class_iterate = nullptr,
};

// Collects lines that may arrive from several threads at once, so add() locks. The tests read the
// list directly once the threads that wrote to it have been joined.
struct Lines {
    std::mutex mutex;
    QStringList list;
    void add(const QString& line) {
        const std::lock_guard lock(mutex);
        list.append(line);
    }
};

// The lines without FFmpeg's "[name @ address] " prefix.
QStringList plain(const QStringList& lines) {
    // Addresses differ from run to run, so the prefixes go before a comparison: "[child @ 0x1f]
    // text" becomes "text". Every prefix in a line is cut, since a nested context can bring its
    // parent's along.
    QStringList result = lines;
    result.replaceInStrings(QRegularExpression(QStringLiteral("\\[[^]]* @ 0x[0-9a-f]+\\] ")), QString());
    return result;
}

// The new thread has opened no ItemScope, so only the context can lead the line to an item.
// Joining keeps the text alive while it is used and makes sure av_log has returned before the
// caller goes on.
void logOnAnotherThread(void* context, const char* text) {
    std::thread([context, text] { av_log(context, AV_LOG_WARNING, "%s\n", text); }).join();
}

// avcodec_free_context wants the address of the pointer and sets it to null; here that is the
// deleter's own parameter.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

} // namespace

class LogCaptureTest : public QObject {
    Q_OBJECT

    Lines whole;

private slots:
    void initTestCase() {
        // FFmpeg has one log callback for the whole process. This one holds the test object, so
        // cleanupTestCase releases it while the object still lives.
        Orvanta::LogCapture::captureFFmpeg([this](const QString& line) { whole.add(line); });
    }
    void cleanupTestCase() { Orvanta::LogCapture::releaseFFmpeg(); }

    void linesFindTheirItem() {
        Lines first;
        Lines second;
        auto firstLog = std::make_shared<Orvanta::ItemLog>([&first](const QString& l) { first.add(l); });
        auto secondLog = std::make_shared<Orvanta::ItemLog>([&second](const QString& l) { second.add(l); });
        const std::unique_ptr<AVCodecContext, CodecContextFree> decoder(avcodec_alloc_context3(nullptr));
        const std::unique_ptr<AVCodecContext, CodecContextFree> other(avcodec_alloc_context3(nullptr));
        int decoderState = 0;
        // The copy made below lies at another address but keeps this pointer, which no other
        // context here has.
        decoder->opaque = &decoderState;
        // The child is never adopted itself; only its parent is, later and by the second item.
        ChildContext child{&childClass, other.get()};
        // What a frame thread logs through: a copy of the decoder's context, its opaque value kept.
        AVCodecContext copy = *decoder;
        {
            const Orvanta::LogCapture::ItemScope firstScope(firstLog, false);
            // Adopting inside the scope ties the decoder to the first item, so its lines find that
            // item from threads without a scope.
            Orvanta::LogCapture::adopt(decoder.get());
            // Without a context, the scope of the calling thread alone decides.
            av_log(nullptr, AV_LOG_ERROR, "first on its thread\n");
            av_log(nullptr, AV_LOG_DEBUG, "below the level\n");
            std::thread([&] {
                // The first scope is still open on the main thread, so this also shows that scopes
                // are kept per thread.
                const Orvanta::LogCapture::ItemScope secondScope(secondLog, false);
                Orvanta::LogCapture::adopt(other.get());
                av_log(decoder.get(), AV_LOG_ERROR, "second's thread wins over the context\n");
                // Goes from a third thread without a scope to the child, from there to its parent,
                // and so to the second item, whose scope is still open.
                logOnAnotherThread(&child, "second through the parent");
            }).join();
            logOnAnotherThread(decoder.get(), "first by its decoder");
            logOnAnotherThread(&copy, "first by a thread copy");
            logOnAnotherThread(nullptr, "nobody's");
        }
        // The decoder still exists, but its item's scope has ended, so the line may reach the
        // whole log only.
        logOnAnotherThread(decoder.get(), "after the scope");
        QCOMPARE(plain(first.list),
                 (QStringList{"FFmpeg: first on its thread", "FFmpeg: first by its decoder",
                              "FFmpeg: first by a thread copy"}));
        QCOMPARE(plain(second.list), (QStringList{"FFmpeg: second's thread wins over the context",
                                                  "FFmpeg: second through the parent"}));
        // plain() has cut the prefixes above; the raw line must still name the context that logged
        // it.
        QVERIFY(second.list[1].contains("[child @ "));
        const std::lock_guard lock(whole.mutex);
        // Three lines of the first item, two of the second, "nobody's" and "after the scope" make
        // seven. The debug line is the one left out.
        QCOMPARE(whole.list.size(), 7);
        QVERIFY(!whole.list.join('\n').contains("below the level"));
        QCOMPARE(whole.list.filter("nobody's").size(), 1);
    }

    void anItemKeepsAtMostItsBound() {
        Lines lines;
        Orvanta::ItemLog log([&lines](const QString& l) { lines.add(l); });
        for (int i = 0; i < Orvanta::ItemLog::MaxLines + 50; ++i) {
            log.add(QString::number(i));
        }
        // Numbering starts at 0, so the last line kept is MaxLines - 1. A single closing line that
        // points to the whole log stands for the 50 lines beyond the bound.
        QCOMPARE(lines.list.size(), Orvanta::ItemLog::MaxLines + 1);
        QCOMPARE(lines.list[Orvanta::ItemLog::MaxLines - 1], QString::number(Orvanta::ItemLog::MaxLines - 1));
        QVERIFY(lines.list.last().contains("whole log"));
    }

    void theSharedClientsLinesGoToTheItemRunningOnIt() {
        QStringList wholeCore;
        const QuorvexPro::LogCallback logger = Orvanta::LogCapture::sharedClientLogger(
            [&wholeCore](std::string line) { wholeCore.append(QString::fromStdString(line)); });
        Lines item;
        logger("before");
        {
            // The flag is true here, unlike in the FFmpeg test. "during" comes from a thread
            // without a scope and still has to reach this item, with "Core: " put before it, while
            // the whole log gets every line unchanged.
            const Orvanta::LogCapture::ItemScope scope(
                std::make_shared<Orvanta::ItemLog>([&item](const QString& l) { item.add(l); }), true);
            // The core logs from its own threads as well.
            std::thread([&logger] { logger("during"); }).join();
        }
        logger("after");
        QCOMPARE(item.list, QStringList{"Core: during"});
        QCOMPARE(wholeCore, (QStringList{"before", "during", "after"}));
    }
};

QTEST_GUILESS_MAIN(LogCaptureTest)
#include "LogCaptureTest.moc"
