#pragma once

#include <stdexcept>
#include <string>

namespace RefCore {

// A failure inside the core: the negative result for the front-end and the line for the log.
class CoreError : public std::runtime_error {
public:
    CoreError(int code, const std::string& message)
        : std::runtime_error(message)
        , code(code) {}
    const int code;
};

} // namespace RefCore
