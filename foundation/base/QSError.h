#pragma once
// The base of the program's exceptions: a formatted message, shown to the user
// at the edge (command handlers, file menus).
#include <stdexcept>
#include <string>

class EQSError : public std::runtime_error {
public:
    explicit EQSError(const std::string& message) : std::runtime_error(message) {}
};

// The singleton access function's refusal of an unknown request number.
[[noreturn]] void RaiseIllegalAccessRequest(int request);
