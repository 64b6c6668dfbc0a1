// The library the Audition recording core imports; the Windows host test hides it where only PATH finds it.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int amioTestDependency() {
    return 42;
}
#else
extern "C" __attribute__((visibility("default"))) int amioTestDependency() {
    return 42;
}
#endif
