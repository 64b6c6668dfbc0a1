/*
 * Maps handle numbers to shared export entries under one mutex. add issues a handle, find shares
 * its entry, and take and takeAll remove entries and pass them to the caller, who ends the
 * exports.
 */
#include "SessionRegistry.h"

#include <limits>

void* SessionRegistry::add(std::unique_ptr<ExportSession> session) {
    auto entry = std::make_shared<Entry>(std::move(session));
    const std::lock_guard lock(mutex);
    // One more step would wrap the counter to 0 and then repeat old handles.
    if (lastHandle == std::numeric_limits<std::uintptr_t>::max()) {
        return nullptr;
    }
    // Incremented before use, so the first handle is 1 and a null handle matches nothing.
    entries.emplace(++lastHandle, std::move(entry));
    // The host's handle type is a pointer; this one is a number and is never dereferenced.
    return reinterpret_cast<void*>(lastHandle); // NOLINT(performance-no-int-to-ptr)
}

std::shared_ptr<SessionRegistry::Entry> SessionRegistry::find(void* handle) const {
    const std::lock_guard lock(mutex);
    const auto it = entries.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == entries.end() ? nullptr : it->second;
}

std::shared_ptr<SessionRegistry::Entry> SessionRegistry::take(void* handle) {
    const std::lock_guard lock(mutex);
    const auto it = entries.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == entries.end()) {
        return nullptr;
    }
    // Moved out first, because erase destroys the map's own pointer.
    auto entry = std::move(it->second);
    entries.erase(it);
    return entry;
}

std::vector<std::shared_ptr<SessionRegistry::Entry>> SessionRegistry::takeAll() {
    const std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<Entry>> all;
    for (auto& [handle, entry] : entries) {
        all.push_back(std::move(entry));
    }
    entries.clear();
    return all;
}
