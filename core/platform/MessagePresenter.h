#pragma once

#include <string>

namespace Platform {

enum class MessageIcon { None, Warning, Error, Information };

// How the text reaches the system: the wide call with UTF-8 converted, or the 8-bit call as is.
enum class MessageEncoding { Wide, EightBit };

struct Message {
    std::string title;
    std::string text;
    MessageIcon icon = MessageIcon::None;
    MessageEncoding encoding = MessageEncoding::Wide;
};

// Shows a message owned by the host's active window. Tests give their own presenter to capture it.
class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;
    virtual void show(const Message& message) = 0;
};

// Windows: MessageBoxW/MessageBoxA owned by GetActiveWindow. Linux: title and text to standard error.
MessagePresenter& systemMessagePresenter();

} // namespace Platform
