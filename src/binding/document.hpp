#pragma once

#include "binding/py_ref.hpp"
#include "core/grammar/parse_tree.hpp"

#include <cstddef>
#include <utility>

namespace brelk {

// A parsed text as the instances over it share it: the tree, and the object
// whose buffer the tree points into, held so that the buffer stays. That is
// the str itself, or for a str subclass a bytes copy of its UTF-8 text: an
// instance of a subclass can hold attributes, the result among them, and
// instances take no part in the cycle collection, so such a cycle would never
// be freed. Objects are built from the tree when they are read.
struct Document {
    PyRef text;
    ParseTree tree;
};

// A document as the instances over it hold it. Counted by hand rather than
// by std::shared_ptr, whose count is atomic: every instance made copies it and
// every one freed drops it, and an atomic update costs tens of cycles. A plain
// count is enough, as every copy and drop happens under the GIL: the stable
// ABI this module is built for has no free-threaded build.
class SharedDocument {
public:
    static SharedDocument make(Document document) { return SharedDocument(new Held{std::move(document), 1}); }

    SharedDocument(const SharedDocument& other) noexcept : held_(other.held_) { ++held_->users; }
    SharedDocument(SharedDocument&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    SharedDocument& operator=(const SharedDocument&) = delete;
    SharedDocument& operator=(SharedDocument&&) = delete;
    ~SharedDocument() {
        if (held_ != nullptr && --held_->users == 0) delete held_;
    }

    const Document& operator*() const noexcept { return held_->document; }
    const Document* operator->() const noexcept { return &held_->document; }

private:
    struct Held {
        Document document;
        std::size_t users;
    };

    explicit SharedDocument(Held* held) noexcept : held_(held) {}

    Held* held_;
};

} // namespace brelk
