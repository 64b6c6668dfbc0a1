// Stands in for the Designer in the recording core's home: it writes its arguments (UTF-8, one a line) to
// designer-arguments.txt there and adds the scene "Designed" that the recording core then lists.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring home = module;
    home = home.substr(0, home.find_last_of(L'\\'));
    std::string text;
    for (int i = 1; i < argc; ++i) {
        char utf8[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8, sizeof(utf8), nullptr, nullptr);
        text += std::string(utf8) + "\n";
    }
    FILE* arguments = _wfopen((home + L"\\designer-arguments.txt").c_str(), L"ab");
    FILE* designed = _wfopen((home + L"\\designed.txt").c_str(), L"wb");
    if (!arguments || !designed) {
        return 1;
    }
    std::fputs(text.c_str(), arguments);
    std::fclose(arguments);
    std::fclose(designed);
    return 0;
}
