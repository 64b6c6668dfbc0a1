/*
 * Turns FFmpeg's log callback into whole lines and sends each to one sink for everything and to
 * the item it belongs to. The item of the scope open on the calling thread comes first; without
 * one, the search goes from the line's context through its parents. A scope must be open before
 * contexts are adopted, and its end drops the entries of its item. One mutex guards the shared
 * routes, while the current item is thread-local.
 */
#include "engine/LogCapture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Orvanta {
namespace {

// What the callbacks share. Never destroyed: FFmpeg's threads may log while the process ends.
struct Routes {
    std::mutex mutex;
    std::unordered_map<const void*, std::shared_ptr<ItemLog>> contexts;
    std::shared_ptr<const LogCapture::Sink> wholeLog;
    std::shared_ptr<ItemLog> sharedClientItem;
};

Routes& routes() {
    static Routes* shared = new Routes;
    return *shared;
}

thread_local std::shared_ptr<ItemLog> threadItem;

// Before AVClass had parent_log_context_offset; FFmpeg's own printer checks the same.
constexpr int ParentOffsetVersion = (50 << 16) | (15 << 8) | 2;

// The item of a context, its parents' or its opaque value's; the routes' mutex is held.
std::shared_ptr<ItemLog> adopter(const void* context) {
    const Routes& r = routes();
    while (context) {
        if (const auto found = r.contexts.find(context); found != r.contexts.end()) {
            return found->second;
        }
        const AVClass* kind = *static_cast<const AVClass* const*>(context);
        if (!kind) {
            break;
        }
        if (kind == avcodec_get_class()) {
            const void* opaque = static_cast<const AVCodecContext*>(context)->opaque;
            if (const auto found = r.contexts.find(opaque); opaque && found != r.contexts.end()) {
                return found->second;
            }
        }
        if (kind->version < ParentOffsetVersion || kind->parent_log_context_offset == 0) {
            break;
        }
        // The offset counts bytes from the context's start to a pointer to its parent; a null
        // parent ends the loop.
        context = *reinterpret_cast<const void* const*>(static_cast<const char*>(context) +
                                                        kind->parent_log_context_offset);
    }
    return nullptr;
}

void deliver(const void* context, const QString& line) {
    std::shared_ptr<ItemLog> item = threadItem;
    std::shared_ptr<const LogCapture::Sink> whole;
    {
        Routes& r = routes();
        const std::lock_guard lock(r.mutex);
        whole = r.wholeLog;
        if (!item) {
            item = adopter(context);
        }
    }
    // Both receivers run after the mutex is released, so one that logs through FFmpeg again does
    // not lock it twice.
    if (whole && *whole) {
        (*whole)(line);
    }
    if (item) {
        item->add(QStringLiteral("FFmpeg: ") + line);
    }
}

void ffmpegMessage(void* context, int level, const char* format, va_list arguments) {
    // A custom callback has to filter by level itself. Higher numbers are more verbose: at
    // AV_LOG_INFO (32) a warning (24) passes and a verbose message (40) stops here.
    if (level > av_log_get_level()) {
        return;
    }
    // FFmpeg hands over pieces of lines; each thread gathers its own until the line ends.
    thread_local std::string pending;
    // FFmpeg sets this to whether the next piece starts a line, so the value has to survive
    // between calls.
    thread_local int printPrefix = 1;
    char piece[1024];
    av_log_format_line2(context, level, format, arguments, piece, sizeof(piece), &printPrefix);
    pending += piece;
    // A piece "frame " waits here until "12" and a newline arrive, which gives the line "frame
    // 12"; a lone newline gives nothing.
    if (pending.empty() || pending.back() != '\n') {
        return;
    }
    pending.pop_back();
    if (!pending.empty()) {
        deliver(context, QString::fromUtf8(pending));
    }
    pending.clear();
}

} // namespace

void LogCapture::captureFFmpeg(Sink wholeLog) {
    {
        Routes& r = routes();
        const std::lock_guard lock(r.mutex);
        r.wholeLog = std::make_shared<const Sink>(std::move(wholeLog));
    }
    // The sink is in place before the callback, so the first message already finds it.
    av_log_set_callback(ffmpegMessage);
}

void LogCapture::releaseFFmpeg() {
    av_log_set_callback(av_log_default_callback);
    Routes& r = routes();
    const std::lock_guard lock(r.mutex);
    r.wholeLog.reset();
}

QuorvexPro::LogCallback LogCapture::sharedClientLogger(QuorvexPro::LogCallback wholeLog) {
    return [wholeLog = std::move(wholeLog)](std::string line) {
        std::shared_ptr<ItemLog> item;
        {
            Routes& r = routes();
            const std::lock_guard lock(r.mutex);
            item = r.sharedClientItem;
        }
        if (item) {
            item->add(QStringLiteral("Core: ") + QString::fromStdString(line));
        }
        if (wholeLog) {
            wholeLog(std::move(line));
        }
    };
}

void LogCapture::adopt(const void* ffmpegContext) {
    if (!threadItem || !ffmpegContext) {
        return;
    }
    Routes& r = routes();
    const std::lock_guard lock(r.mutex);
    // An address adopted again goes to the newest item. A decoder's opaque value must be set
    // before this call and differ between items that run together, or the later item takes the
    // entry over.
    r.contexts.insert_or_assign(ffmpegContext, threadItem);
    const AVClass* kind = *static_cast<const AVClass* const*>(ffmpegContext);
    if (kind == avcodec_get_class()) {
        if (const void* opaque = static_cast<const AVCodecContext*>(ffmpegContext)->opaque) {
            r.contexts.insert_or_assign(opaque, threadItem);
        }
    }
}

// The outer item is moved out before the thread's item is replaced, and the destructor puts it
// back, so scopes have to end on their own thread, innermost first.
LogCapture::ItemScope::ItemScope(std::shared_ptr<ItemLog> itemLog, bool forSharedClient)
    : item(std::move(itemLog))
    , outer(std::move(threadItem))
    , sharedClient(forSharedClient) {
    threadItem = item;
    if (sharedClient) {
        Routes& r = routes();
        const std::lock_guard lock(r.mutex);
        r.sharedClientItem = item;
    }
}

LogCapture::ItemScope::~ItemScope() {
    threadItem = std::move(outer);
    Routes& r = routes();
    const std::lock_guard lock(r.mutex);
    // The item's contexts are freed by now; their addresses may come back for another item's.
    std::erase_if(r.contexts, [this](const auto& entry) { return entry.second == item; });
    // A later scope may have taken the shared client over; its item stays.
    if (sharedClient && r.sharedClientItem == item) {
        r.sharedClientItem.reset();
    }
}

} // namespace Orvanta
