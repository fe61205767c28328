#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace brelk {

// A failure that well-formed use cannot cause from Python (an integer out of
// range, a Python API call that failed). It travels as a C++ exception to the
// nearest Python entry point, which reports where it arose and raises the
// module's internal-failure exception.
class InternalFailure : public std::runtime_error {
public:
    explicit InternalFailure(const std::string& message, std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}

    const std::source_location& where() const noexcept { return where_; }

private:
    std::source_location where_;
};

} // namespace brelk
