#pragma once

// A few checks for the Windows test programs, which run under Wine without a test framework.
#include <cstdio>
#include <string>

namespace Check {

inline int& passed() {
    static int count = 0;
    return count;
}
inline int& failed() {
    static int count = 0;
    return count;
}

inline void record(bool ok, const char* what, const char* file, int line) {
    if (ok) {
        ++passed();
    } else {
        ++failed();
        std::printf("FAILED %s:%d: %s\n", file, line, what);
    }
}

// Prints the closing line and gives the exit code.
inline int finish() {
    std::printf("%d passed, %d failed\n", passed(), failed());
    return failed() == 0 ? 0 : 1;
}

} // namespace Check

#define CHECK(condition) Check::record(bool(condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(a, b) Check::record((a) == (b), #a " == " #b, __FILE__, __LINE__)
