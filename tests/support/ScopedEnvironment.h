#pragma once

#include <cstdlib>
#include <string>

// Sets an environment variable for the life of the object, and unsets it after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : name(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { unsetenv(name); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
};
