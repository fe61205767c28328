#pragma once

#include <cstddef>
#include <string_view>

namespace brelk {

// SipHash-1-3 of the name under a key drawn once per process from the OS
// random source.
std::size_t hash_name(std::string_view name) noexcept;

} // namespace brelk
