#pragma once

#include "ExportSession.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The exports the host holds handles to. A handle is a number counted up per process, never an address, so
// that an ended export's handle can never reach a later export. Entries are shared: a call keeps its export
// alive while it runs, and a call that ends an export waits for the call in progress on it.
//
// Lock order: the registry's mutex is held only to add, find or take an entry, never together with an
// entry's call mutex.
class SessionRegistry {
public:
    struct Entry {
        explicit Entry(std::unique_ptr<ExportSession> session)
            : session(std::move(session)) {}
        // Calls on one export are taken one at a time.
        std::mutex callMutex;
        // Null once the export ended; written only by the caller that took the entry, under callMutex.
        std::unique_ptr<ExportSession> session;
    };

    // The export's new handle; null (and the export dropped) once the process has used every handle.
    void* add(std::unique_ptr<ExportSession> session);
    // The entry of a live handle, or null for an unknown or ended one.
    std::shared_ptr<Entry> find(void* handle) const;
    // Removes the entry, so that later calls with its handle are refused; only one caller gets it.
    std::shared_ptr<Entry> take(void* handle);
    std::vector<std::shared_ptr<Entry>> takeAll();

private:
    mutable std::mutex mutex;
    std::uintptr_t lastHandle = 0;
    std::map<std::uintptr_t, std::shared_ptr<Entry>> entries;
};
