#pragma once

#include <stdexcept>
#include <string>

namespace terna {

// The form run-time's error: raised by a failing operation, a 16-bit overflow or a
// floating-point fault. No handler catches it; the window reports it and ends the program.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::string operation, const std::string &what)
        : std::runtime_error(what), m_operation(std::move(operation))
    {
    }

    const std::string &operation() const { return m_operation; }

private:
    std::string m_operation;
};

} // namespace terna
