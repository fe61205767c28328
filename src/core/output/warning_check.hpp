#pragma once

#include "core/grammar/parse_tree.hpp"

namespace brelk {

// Whether the text of this tree might give one of the command's warnings:
// an End whose word differs from its Begin's, or a property value read as a
// bare word whose parentheses do not balance or that starts with "=". False
// only when the command's own scan would surely find none; true sends the
// text to that scan.
//
// The End words are looked for as the scan's quick look does, in the whole
// text (in strings and values too): they must be, in order, the types of the
// objects each after its children. Any string or bare word anywhere whose
// parentheses do not balance counts, whatever holds it, and so does any bare
// word or reference path that starts with "=".
bool might_warn(const ParseTree& tree);

} // namespace brelk
