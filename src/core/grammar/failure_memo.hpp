#pragma once

#include "core/grammar/failure_log.hpp"

#include <cstddef>
#include <unordered_map>

namespace brelk {

// An array or struct attempt that failed at a position. A bare word swallows
// commas and parentheses, so when a nested array or struct fails, every
// enclosing level falls back to a bare word that ends at the same place and
// goes on to read what follows it again; without this record, each such
// level would run the same failing attempts again, and the work would
// multiply with every level.
struct FailedAttempt {
    std::size_t extra_depth;   // deepest nesting it reached, below its starting depth
    FailureLog::Effect effect; // what it did to the failure log (tracking pass)
};

class FailureMemo {
public:
    static std::size_t key(std::size_t position, bool is_array) noexcept { return position * 2 + (is_array ? 1 : 0); }

    const FailedAttempt* find(std::size_t key) const {
        const auto found = failures_.find(key);
        return found == failures_.end() ? nullptr : &found->second;
    }

    void store(std::size_t key, const FailedAttempt& failed) { failures_.insert_or_assign(key, failed); }

private:
    std::unordered_map<std::size_t, FailedAttempt> failures_;
};

} // namespace brelk
