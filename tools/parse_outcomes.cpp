// Reads texts from stdin, each as its length in bytes, a newline and the
// bytes, and prints one line per text: what parsing it gave. Built against
// two revisions of the core, it shows whether a change to the parser changed
// any tree or failure (tools/compare_parses.sh).
// Older revisions kept the grammar under src/parser.
#if __has_include("core/grammar/grammar.hpp")
#include "core/grammar/grammar.hpp"
#else
#include "parser/grammar.hpp"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <variant>

namespace {

// FNV-1a over every field of every node: a changed tree changes the line.
// A template, so that it builds against revisions that hold the nodes in
// another container.
template <class Nodes>
std::uint64_t nodes_digest(const Nodes& nodes) {
    std::uint64_t digest = 14695981039346656037u;
    const auto mix = [&](std::uint64_t value) { digest = (digest ^ value) * 1099511628211u; };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const brelk::ParseNode& node = nodes[i];
        mix(node.start);
        mix(node.end);
        mix(node.next);
        mix(static_cast<std::uint64_t>(node.rule));
    }
    return digest;
}

void print_outcome(const std::string& text) {
    const auto result = brelk::parse(text);
    if (const auto* tree = std::get_if<brelk::ParseTree>(&result)) {
        std::printf("tree %zu %016llx\n", tree->nodes.size(),
                    static_cast<unsigned long long>(nodes_digest(tree->nodes)));
        return;
    }
    const auto& failure = std::get<brelk::ParseFailure>(result);
    if (const auto* mismatch = std::get_if<brelk::Mismatch>(&failure.kind)) {
        std::printf("mismatch %zu", mismatch->offset);
        for (const brelk::Rule rule : mismatch->positives) std::printf(" %d", static_cast<int>(rule));
        std::printf("\n");
    } else {
        std::printf("too deep %zu\n", std::get<brelk::NestingTooDeep>(failure.kind).offset);
    }
}

} // namespace

int main() {
    std::size_t size = 0;
    while (std::cin >> size) {
        std::cin.get(); // the newline after the length
        std::string text(size, '\0');
        std::cin.read(text.data(), static_cast<std::streamsize>(size));
        print_outcome(text);
    }
}
