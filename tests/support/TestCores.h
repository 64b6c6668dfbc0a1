#pragma once

#include "QuorvexPro/IClient.h"

#include <cstdlib>
#include <string>

#ifndef TESTCORE_ROOT
#error "TESTCORE_ROOT must name the folder of the test cores"
#endif

// The home directory of the test core named like its folder ("good", "version3", ...).
inline std::string testCoreHome(const std::string& name) {
    return std::string(TESTCORE_ROOT) + "/" + name;
}

// Points QUORVEXPRO_HOME at a home for the lifetime of the object, and restores it after.
class ScopedCoreHome {
public:
    explicit ScopedCoreHome(const char* value) {
        if (const char* old = std::getenv("QUORVEXPRO_HOME")) {
            previous = old;
            hadPrevious = true;
        }
        if (value) {
            setenv("QUORVEXPRO_HOME", value, 1);
        } else {
            unsetenv("QUORVEXPRO_HOME");
        }
    }
    explicit ScopedCoreHome(const std::string& value)
        : ScopedCoreHome(value.c_str()) {}
    ~ScopedCoreHome() {
        if (hadPrevious) {
            setenv("QUORVEXPRO_HOME", previous.c_str(), 1);
        } else {
            unsetenv("QUORVEXPRO_HOME");
        }
    }
    ScopedCoreHome(const ScopedCoreHome&) = delete;
    ScopedCoreHome& operator=(const ScopedCoreHome&) = delete;

private:
    std::string previous;
    bool hadPrevious = false;
};

// How often the test core behind the client saw an event ("name" or "name|key=value|...").
inline int eventCount(QuorvexPro::IClient& client, const std::string& key) {
    return client.event("testcore.count", {{"name", key}});
}
