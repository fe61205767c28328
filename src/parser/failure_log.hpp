#pragma once

#include "parser/parse_failure.hpp"
#include "parser/rule.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace brelk {

// Records failed attempts of normal rules: the furthest offset at which one
// failed, and the rules that failed there. It runs on every normal-rule call,
// so entering costs one compare and failing at most one append.
class FailureLog {
public:
    // Called as a rule starts at `at`; the result goes back into fail().
    std::size_t enter(std::size_t at) const noexcept { return at == offset_ ? expected_.size() : 0; }

    // `expected_on_entry` is what enter() returned for this attempt.
    void fail(Rule rule, std::size_t at, std::size_t expected_on_entry) {
        if (at == offset_) {
            // Exactly one entry recorded at this offset by the rule's own
            // sub-rules: that entry stands for the rule.
            if (expected_.size() == expected_on_entry + 1) return;
            expected_.resize(expected_on_entry);
            expected_.push_back(rule);
        } else if (at > offset_) {
            expected_.clear();
            offset_ = at;
            expected_.push_back(rule);
        }
    }

    Mismatch mismatch() const {
        std::vector<Rule> positives = expected_;
        std::sort(positives.begin(), positives.end());
        positives.erase(std::unique(positives.begin(), positives.end()), positives.end());
        return Mismatch{std::move(positives), offset_};
    }

private:
    std::size_t offset_ = 0;
    std::vector<Rule> expected_;
};

} // namespace brelk
