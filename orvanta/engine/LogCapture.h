#pragma once

#include "QuorvexPro/IClient.h"
#include "engine/ItemLog.h"

#include <QString>

#include <functional>
#include <memory>

namespace Orvanta {

// Gives each line of FFmpeg's log and of the core's to the item that caused it, as well as to the whole log.
//
// FFmpeg logs through one callback for the whole process, from the threads that call it and from its own
// (a frame-threaded decoder's). A line belongs to the item whose ItemScope is open on the calling thread;
// on any other thread, to the item that adopted the line's context (or a parent context, or for a decoder's
// thread copies the original's opaque value, which the copies keep). Other lines go to the whole log only.
// The core's lines come through each client's log callback: a client made for one item is that item's
// (BatchProcessor wraps its callback), and the one client that items use in turn gives its lines to the item
// that runs on it now.
class LogCapture {
public:
    using Sink = std::function<void(const QString& line)>;

    // Routes FFmpeg's messages, within FFmpeg's log level, to wholeLog (any thread, one whole line at a time)
    // and to their item.
    static void captureFFmpeg(Sink wholeLog);
    // Gives FFmpeg's messages back to its own printer, for a whole log about to go.
    static void releaseFFmpeg();
    // The log callback for the client items use in turn: every line to wholeLog (when set), and to the item
    // of the ItemScope that was opened for that client.
    static QuorvexPro::LogCallback sharedClientLogger(QuorvexPro::LogCallback wholeLog);
    // Registers an FFmpeg context (and a decoder's opaque value) with the calling thread's item until its
    // scope ends; nothing without a scope.
    static void adopt(const void* ffmpegContext);

    // While alive on a thread, what FFmpeg logs there belongs to item; with sharedClient, the shared
    // client's lines too. Scopes nest on a thread; the inner one wins until it ends.
    class ItemScope {
    public:
        ItemScope(std::shared_ptr<ItemLog> item, bool sharedClient);
        ~ItemScope();
        ItemScope(const ItemScope&) = delete;
        ItemScope& operator=(const ItemScope&) = delete;

    private:
        std::shared_ptr<ItemLog> item;
        std::shared_ptr<ItemLog> outer;
        bool sharedClient;
    };
};

} // namespace Orvanta
