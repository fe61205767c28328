#include "ast/name_strings.hpp"

#include "ast/py_convert.hpp"

#include <cstdint>

namespace brelk {
namespace {

// FNV-1a: names are short, and a poor spread costs only misses.
std::uint32_t hash(std::string_view name) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

} // namespace

PyRef NameStrings::get(std::string_view name) {
    if (!slots_) slots_ = std::make_unique<std::array<Slot, slot_count>>();
    Slot& slot = (*slots_)[hash(name) & (slot_count - 1)];
    if (slot.str.get() == nullptr || slot.name != name) {
        slot.str = str_to_python(name);
        slot.name = name;
    }
    return PyRef::borrow(slot.str.get());
}

} // namespace brelk
