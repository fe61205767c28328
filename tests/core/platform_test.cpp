// The parts of the core that ask the operating system: the stack bounds, the
// nesting limit drawn from them, and the random source behind the name hash.
// Each is checked on the main thread and on a thread with a small stack, so
// that the Windows, macOS and Linux branches are each run where they are
// built. Prints one line per failed check and exits 1 if there was any.
#include "core/grammar/nesting_limit.hpp"
#include "core/grammar/parse_failure.hpp"
#include "core/maps/name_hash.hpp"
#include "core/platform/os_random.hpp"
#include "core/platform/stack_limit.hpp"
#include "core/tree/tree_reading.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>
#include <variant>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

std::atomic<int> failures{0};

void check(bool holds, const char* where, const char* what) {
    if (holds) return;
    std::printf("FAILED on the %s: %s\n", where, what);
    ++failures;
}

#if defined(__GNUC__) || defined(__clang__)
#define NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define NOINLINE __declspec(noinline)
#else
#define NOINLINE
#endif

// AddressSanitizer may keep locals in a "fake stack" on the heap (to find
// uses after return), so there a frame's array takes no room of the real one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool locals_on_the_stack = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool locals_on_the_stack = false;
#else
constexpr bool locals_on_the_stack = true;
#endif
#else
constexpr bool locals_on_the_stack = true;
#endif

// Room left below a frame `depth` calls deeper than the caller, each call
// holding a kilobyte.
NOINLINE std::size_t room_below(int depth) {
    volatile char frame[1024] = {};
    frame[0] = static_cast<char>(depth);
    const std::size_t room = depth == 0 ? brelk::stack_room().bytes : room_below(depth - 1);
    return room + static_cast<std::size_t>(frame[0] - depth);
}

std::string repeated(const char* piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A text whose levels (the object is the first) are all of one kind.
std::string nested(char kind, std::size_t levels) {
    if (kind == 'o') return repeated("Begin A\n", levels) + repeated("End A\n", levels);
    const char* opening = kind == 'a' ? "(" : "(A=";
    return "Begin A\n X=" + repeated(opening, levels - 1) + "1" + repeated(")", levels - 1) + "\nEnd A";
}

// Where level `limit` + 1 opens in nested(kind, ...): the limit-th "Begin",
// "(" or "(A="; "Begin A\n X=" is 11 bytes.
std::size_t past_the_limit(char kind, std::size_t limit) {
    if (kind == 'o') return 8 * limit;
    return kind == 'a' ? 10 + limit : 8 + 3 * limit;
}

const brelk::NestingTooDeep* too_deep(const brelk::ParseResult& result) {
    const auto* failure = std::get_if<brelk::ParseFailure>(&result);
    return failure == nullptr ? nullptr : std::get_if<brelk::NestingTooDeep>(&failure->kind);
}

struct ThreadReport {
    std::size_t room = 0;
    std::size_t limit = 0;
    std::size_t location_hash = 0;
};

void check_thread(const char* where, ThreadReport& report) {
    const brelk::StackRoom room = brelk::stack_room();
    check(room.known, where, "the stack's bounds are known");
    report.room = room.bytes;
    if (locals_on_the_stack) {
        check(room_below(8) + 8 * 1024 <= room.bytes, where, "a deeper frame has less room below it");
    }

    // The limit, from the failure of a text far deeper than any limit.
    const brelk::ParseResult probe = brelk::parse_t3d(repeated("Begin A\n", 100000));
    const brelk::NestingTooDeep* probed = too_deep(probe);
    check(probed != nullptr, where, "a text 100,000 levels deep is too deep");
    if (probed == nullptr) return;
    const std::size_t limit = report.limit = probed->limit;
    check(limit > 0 && limit <= 1024, where, "the limit lies in 1..1024");
    check(limit + 2 >= brelk::nesting_limit() && limit <= brelk::nesting_limit() + 2, where,
          "the parse applies the limit of the thread it runs on");

    // Texts exactly at the limit parse, on the stack they have; one level more
    // fails where that level opens.
    for (const char kind : {'o', 'a', 's'}) {
        const brelk::ParseResult at_limit = brelk::parse_t3d(nested(kind, limit));
        check(std::holds_alternative<brelk::ParseTree>(at_limit), where, "a text at the limit parses");
        const brelk::ParseResult past = brelk::parse_t3d(nested(kind, limit + 1));
        const brelk::NestingTooDeep* failed = too_deep(past);
        check(failed != nullptr && failed->limit == limit && failed->offset == past_the_limit(kind, limit), where,
              "a text one level past the limit fails where that level opens");
    }

    std::array<unsigned char, 300> first{};
    std::array<unsigned char, 300> second{};
    check(brelk::fill_os_random(first.data(), first.size()) && brelk::fill_os_random(second.data(), second.size()),
          where, "the random source can be read");
    check(first != second, where, "two draws from the random source differ");
    report.location_hash = brelk::hash_name("Location");
    check(report.location_hash != brelk::hash_name("Rotation"), where, "two names hash apart");
}

// Runs check_thread on a new thread of `stack_size` bytes of stack.
void check_thread_with_stack(const char* where, std::size_t stack_size, ThreadReport& report) {
    struct Call {
        const char* where;
        ThreadReport* report;
    } call{where, &report};
#if defined(_WIN32)
    const auto entry = [](void* argument) -> DWORD {
        const auto* given = static_cast<Call*>(argument);
        check_thread(given->where, *given->report);
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, stack_size, entry, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    check(thread != nullptr, where, "the thread starts");
    if (thread == nullptr) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    const auto entry = [](void* argument) -> void* {
        const auto* given = static_cast<Call*>(argument);
        check_thread(given->where, *given->report);
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_size);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, entry, &call) == 0;
    pthread_attr_destroy(&attributes);
    check(started, where, "the thread starts");
    if (started) pthread_join(thread, nullptr);
#endif
}

} // namespace

int main() {
    ThreadReport main_thread;
    check_thread("main thread", main_thread);
    ThreadReport small_thread;
    check_thread_with_stack("thread of 256 KiB", 256 * 1024, small_thread);

    // Wine reserves a megabyte for a thread that asks for less, which holds
    // the full limit; a stack that is really small must allow fewer levels.
    if (small_thread.room < std::size_t{512} * 1024) {
        check(small_thread.limit < main_thread.limit, "thread of 256 KiB", "a smaller stack allows fewer levels");
    }
    check(small_thread.location_hash == main_thread.location_hash, "thread of 256 KiB",
          "a name hashes alike on every thread");
    std::printf("nesting limit: %zu on the main thread (%zu KiB of stack left), %zu on a thread of 256 KiB (%zu KiB)\n",
                main_thread.limit, main_thread.room / 1024, small_thread.limit, small_thread.room / 1024);
    return failures == 0 ? 0 : 1;
}
