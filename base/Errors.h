#pragma once
// The program's one error type. It carries the message exactly as the user
// sees it; the application object shows it in the error box.
#include <stdexcept>
#include <string>

class QuilletError : public std::runtime_error {
public:
    explicit QuilletError(const std::string& message) : std::runtime_error(message) {}
};
