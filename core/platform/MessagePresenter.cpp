#include "platform/MessagePresenter.h"

#ifdef _WIN32
#include "platform/TextConversion.h"
#include <windows.h>
#else
#include <cstdio>
#endif

namespace Platform {
namespace {

#ifdef _WIN32
UINT iconFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Error:
        return MB_ICONERROR;
    case MessageIcon::Information:
        return MB_ICONINFORMATION;
    case MessageIcon::None:
        break;
    }
    return 0;
}
#endif

class SystemMessagePresenter final : public MessagePresenter {
public:
    void show(const Message& message) override {
#ifdef _WIN32
        const UINT flags = MB_OK | iconFlags(message.icon);
        if (message.encoding == MessageEncoding::Wide) {
            MessageBoxW(GetActiveWindow(), utf8ToWide(message.text).c_str(),
                        utf8ToWide(message.title).c_str(), flags);
        } else {
            MessageBoxA(GetActiveWindow(), message.text.c_str(), message.title.c_str(), flags);
        }
#else
        std::fprintf(stderr, "%s\n\n%s\n", message.title.c_str(), message.text.c_str());
#endif
    }
};

} // namespace

MessagePresenter& systemMessagePresenter() {
    static SystemMessagePresenter presenter;
    return presenter;
}

} // namespace Platform
