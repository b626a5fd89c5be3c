#pragma once
// The program's error: a message for the user. Platform failures inside a
// handler are thrown as an Exception; the application's standard error display
// shows its message.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
