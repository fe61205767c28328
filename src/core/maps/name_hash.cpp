/*
 * Hashes a name to a number that stays the same within a process. The key is drawn on first use
 * and then shared by every call. A call seeds four state words from it, absorbs the name eight
 * bytes at a time, adds a final word holding the tail and the length, and folds the state into one
 * value.
 */
#include "core/maps/name_hash.hpp"

#include "core/platform/os_random.hpp"

#include <cstdint>
#include <cstring>

namespace brelk {
namespace {

struct SipKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

SipKey draw_key() noexcept {
    SipKey key{};
    if (!fill_os_random(&key, sizeof key)) {
        // Without a random source the map still works; only its resistance
        // to crafted names is lost. Mix in an address, which ASLR varies.
        key.k0 = reinterpret_cast<std::uintptr_t>(&key) ^ 0x736f6d6570736575ULL;
        key.k1 = reinterpret_cast<std::uintptr_t>(&draw_key) ^ 0x646f72616e646f6dULL;
    }
    return key;
}

const SipKey& process_key() noexcept {
    // A function-local static is initialised once even when threads race here, so all hashes in a
    // process agree.
    static const SipKey key = draw_key();
    return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() noexcept {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void absorb(std::uint64_t m) noexcept {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

std::uint64_t load_le64(const unsigned char* p) noexcept {
    std::uint64_t value = 0;
    // Starting at p[7] leaves p[0] in the lowest byte, whatever the host's byte order.
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

} // namespace

std::size_t hash_name(std::string_view name) noexcept {
    const SipKey& key = process_key();
    SipState s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
               key.k1 ^ 0x7465646279746573ULL};

    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const std::size_t size = name.size();
    const std::size_t whole = size & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));

    // The length's low byte takes the top byte and the 0 to 7 leftover bytes fill in from the
    // bottom: "abc" gives 0x0300000000636261.
    std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
    for (std::size_t i = whole; i < size; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
    s.absorb(last);

    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return static_cast<std::size_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

} // namespace brelk
