#pragma once

// The parser's hot helpers are forced inline and its rare paths kept out of
// line: left to itself, GCC's inliner keeps a different few of the helpers
// out of line as the code around them changes, and the calls cost up to a
// tenth of the parse. A compiler that knows neither spelling only loses the
// hint. BRELK_ALWAYS_INLINE makes a function inline too, as __forceinline
// does, so that a header may define one.
#if defined(__GNUC__) || defined(__clang__)
#define BRELK_ALWAYS_INLINE [[gnu::always_inline]] inline
#define BRELK_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define BRELK_ALWAYS_INLINE __forceinline
#define BRELK_NOINLINE __declspec(noinline)
#else
#define BRELK_ALWAYS_INLINE inline
#define BRELK_NOINLINE
#endif
