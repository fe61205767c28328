#pragma once

#include "core/grammar/parse_failure.hpp"
#include "core/grammar/rule.hpp"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelk {

// Records failed attempts of normal rules: the furthest offset at which one
// failed, and the rules that failed there.
//
// The expected list is kept as a stack of groups: a group is one recorded
// rule, or the whole stretch of records that a remembered failure repeats at
// once. What the list is used for needs no more: whether exactly one entry
// was added since a rule began (then it stands for the rule), cutting back
// to where a rule began, and in the end the set of rules. Replays can repeat
// a stretch many times; as groups, they cost one entry each.
class FailureLog {
public:
    // Called as a rule starts at `at`; the result goes back into fail().
    std::size_t enter(std::size_t at) const noexcept { return at == offset_ ? groups_.size() : 0; }

    // `expected_on_entry` is what enter() returned for this attempt.
    void fail(Rule rule, std::size_t at, std::size_t expected_on_entry) {
        assert(is_normal(rule) && "only normal rules are named in failures");
        if (at == offset_) {
            // Exactly one entry recorded at this offset by the rule's own
            // sub-rules: that entry stands for the rule.
            if (entries_since(expected_on_entry) == 1) return;
            groups_.resize(expected_on_entry);
            groups_.push_back(Group{bit(rule), 1});
        } else if (at > offset_) {
            groups_.clear();
            offset_ = at;
            groups_.push_back(Group{bit(rule), 1});
        }
    }

    // What a stretch of parsing did to the log, in a form that can be applied
    // again without parsing: the furthest offset it recorded at, and what it
    // recorded there. Records below the log's offset never change it, and a
    // stretch that reaches a further offset rebuilds the list from there, so
    // these two determine the effect whatever the log held before.
    struct Effect {
        std::size_t offset = 0;
        std::uint32_t rules = 0;
        unsigned entries = 0; // 0, 1, or 2 for two or more
    };

    struct Snapshot {
        std::size_t offset;
        std::size_t groups;
    };

    Snapshot snapshot() const noexcept { return Snapshot{offset_, groups_.size()}; }

    Effect effect_since(Snapshot before) const noexcept {
        // At the same offset the stretch only appended: rules that begin
        // during it never cut back below what they found.
        const std::size_t first = offset_ > before.offset ? 0 : before.groups;
        Effect effect{offset_, 0, static_cast<unsigned>(entries_since(first))};
        for (std::size_t i = first; i < groups_.size(); ++i) effect.rules |= groups_[i].rules;
        return effect;
    }

    void apply(const Effect& effect) {
        if (effect.offset > offset_) {
            offset_ = effect.offset;
            groups_.clear();
        } else if (effect.offset < offset_) {
            return;
        }
        if (effect.entries > 0) groups_.push_back(Group{effect.rules, effect.entries});
    }

    Mismatch mismatch() const {
        std::uint32_t rules = 0;
        for (const Group& group : groups_) rules |= group.rules;
        std::vector<Rule> positives; // ascending by rule number, no repeats
        for (unsigned r = 0; r < 32; ++r) {
            if (rules & (std::uint32_t{1} << r)) positives.push_back(static_cast<Rule>(r));
        }
        return Mismatch{std::move(positives), offset_};
    }

private:
    struct Group {
        std::uint32_t rules; // one bit per rule number
        unsigned entries;    // 1, or 2 for two or more
    };

    static std::uint32_t bit(Rule rule) noexcept { return std::uint32_t{1} << static_cast<unsigned>(rule); }

    // Entries recorded after the first `groups` groups, counting two or more as 2.
    std::size_t entries_since(std::size_t groups) const noexcept {
        std::size_t entries = 0;
        for (std::size_t i = groups; i < groups_.size() && entries < 2; ++i) entries += groups_[i].entries;
        return entries < 2 ? entries : 2;
    }

    std::size_t offset_ = 0;
    std::vector<Group> groups_;
};

static_assert(static_cast<unsigned>(Rule::t3d) < 32, "a rule set is one 32-bit word");

} // namespace brelk
