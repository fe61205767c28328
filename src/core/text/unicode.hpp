#pragma once

namespace brelk {

// The Unicode White_Space property: 25 code points, fewer than the C
// library's or Python's idea of a space.
bool is_white_space(char32_t code_point) noexcept;

// Whether a failure message writes the character as \u{...}: a grapheme
// extender, or a character of general category Cc, Cf, Cs, Co, Cn, Zl, Zp
// or Zs, which would be invisible or misleading as itself.
bool is_escaped_in_messages(char32_t code_point) noexcept;

} // namespace brelk
