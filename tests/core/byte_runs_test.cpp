// The runs of one class of bytes that the grammar measures many bytes at a
// time, against the class table read a byte at a time: every byte value
// ending a run of every length around the block and word sizes, with the
// text ending at every point after it. Both the runs this build uses (SSE2,
// NEON or words) and the word runs are checked, so the fallback is tested on
// machines that do not use it. Prints one line per failed check and exits 1
// if there was any.
#include "core/grammar/byte_runs.hpp"
#include "core/grammar/char_classes.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using Run = std::size_t (*)(const char*, std::size_t, std::size_t) noexcept;

struct Case {
    const char* name;
    brelk::CharClass wanted;
    char member; // a byte of the class, to fill the run with
    Run run;
};

int failures = 0;

void check_runs(const Case& tested) {
    for (unsigned ending = 0; ending < 256; ++ending) {
        for (std::size_t length = 0; length <= 40; ++length) {
            // Bytes before the run's start must not count: the run starts at 3.
            std::string text = "\"\x80 " + std::string(length, tested.member) + static_cast<char>(ending);
            text += std::string(20, tested.member);
            for (std::size_t size = 3; size <= text.size(); ++size) {
                const std::size_t expected = brelk::class_run(text.data(), 3, size, tested.wanted);
                const std::size_t measured = tested.run(text.data(), 3, size);
                if (measured == expected) continue;
                if (++failures <= 20) {
                    std::printf("FAILED: %s run of %zu members ended by byte 0x%02x, text of %zu bytes: %zu, not %zu\n",
                                tested.name, length, ending, size, measured, expected);
                }
            }
        }
    }
}

// The run of bytes before a '"', against a byte at a time: runs of every
// byte but the quote, of every length around the block size, ended by a
// quote, the text ending at every point.
void check_quote_free_runs(const char* name, Run run) {
    for (unsigned member = 0; member < 256; ++member) {
        if (member == '"') continue;
        for (std::size_t length = 0; length <= 40; ++length) {
            std::string text = "\"\x80 " + std::string(length, static_cast<char>(member)) + '"';
            text += std::string(20, static_cast<char>(member));
            for (std::size_t size = 3; size <= text.size(); ++size) {
                std::size_t expected = 0;
                while (3 + expected < size && text[3 + expected] != '"') ++expected;
                const std::size_t measured = run(text.data(), 3, size);
                if (measured == expected) continue;
                if (++failures <= 20) {
                    std::printf("FAILED: %squote-free run of %zu bytes 0x%02x, text of %zu bytes: %zu, not %zu\n", name,
                                length, member, size, measured, expected);
                }
            }
        }
    }
}

using DecimalRunsOf = brelk::DecimalRuns (*)(const char*, std::size_t, std::size_t) noexcept;

// Both digit runs of a decimal, against two runs from the class table:
// whole and fraction parts of every length around the block size, with and
// without the ".", ended by each byte, the text ending at every point.
void check_decimal_runs(const char* name, DecimalRunsOf decimal_runs) {
    const auto table_runs = [](const std::string& text, std::size_t at, std::size_t size) {
        const std::size_t whole = brelk::class_run(text.data(), at, size, brelk::digit);
        if (at + whole + 1 >= size || text[at + whole] != '.') return brelk::DecimalRuns{whole, 0};
        return brelk::DecimalRuns{whole, brelk::class_run(text.data(), at + whole + 1, size, brelk::digit)};
    };
    const char separators[] = {'.', ',', 'e'};
    const char endings[] = {'.', ',', ')', ' ', '\n', 'e', 'x', '/', '\x80', '\0'};
    for (std::size_t whole = 0; whole <= 34; ++whole) {
        for (const char separator : separators) {
            for (std::size_t fraction = 0; fraction <= 34; ++fraction) {
                for (const char ending : endings) {
                    std::string text = "\"\x80 " + std::string(whole, '4') + separator + std::string(fraction, '9');
                    text += ending;
                    text += std::string(20, '1');
                    for (std::size_t size = 3; size <= text.size(); ++size) {
                        const brelk::DecimalRuns expected = table_runs(text, 3, size);
                        const brelk::DecimalRuns measured = decimal_runs(text.data(), 3, size);
                        if (measured.whole == expected.whole && measured.fraction == expected.fraction) continue;
                        if (++failures <= 20) {
                            std::printf("FAILED: %sdecimal of %zu and %zu digits, text of %zu bytes: %zu and %zu, "
                                        "not %zu and %zu\n",
                                        name, whole, fraction, size, measured.whole, measured.fraction, expected.whole,
                                        expected.fraction);
                        }
                    }
                }
            }
        }
    }
}

using BrushFloatTest = bool (*)(const char*) noexcept;

// The test for a float of a brush's vector lines against its shape written
// out: a brush float followed by a comma, with every byte of the 16 read
// replaced by every byte value, one at a time.
void check_brush_floats(const char* name, BrushFloatTest is_brush_float) {
    const auto shaped = [](const std::string& bytes) {
        const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
        if (bytes[0] != '+' && bytes[0] != '-') return false;
        for (std::size_t at = 1; at < 13; ++at) {
            if (at != 6 && !is_digit(bytes[at])) return false;
        }
        return bytes[6] == '.' && !is_digit(bytes[13]);
    };
    const std::string shape = "-00512.000000,+0";
    for (std::size_t at = 0; at < shape.size(); ++at) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::string bytes = shape;
            bytes[at] = static_cast<char>(byte);
            if (is_brush_float(bytes.data()) == shaped(bytes)) continue;
            if (++failures <= 20) {
                std::printf("FAILED: %sbrush float with byte %zu 0x%02x: %d\n", name, at, byte, !shaped(bytes));
            }
        }
    }
}

using PaddedNameTest = bool (*)(const char*, std::size_t) noexcept;

// The test for the blanks after a vector line's padded name against a run
// from the class table: names of every length below the padding, followed
// by fewer, as many and more blanks of each kind, then each byte.
void check_padded_names(const char* name, PaddedNameTest blanks_to_padded_name_end) {
    const std::string blank_kinds = " \t\n\r\v\f";
    for (std::size_t letters = 0; letters < brelk::padded_name_size; ++letters) {
        for (std::size_t blanks = 0; blanks <= brelk::padded_name_size + 2; ++blanks) {
            for (const char blank : blank_kinds) {
                for (unsigned ending = 0; ending < 256; ++ending) {
                    std::string bytes = std::string(letters, 'q') + std::string(blanks, blank);
                    bytes += static_cast<char>(ending);
                    bytes.resize(16, ',');
                    const bool expected =
                        brelk::class_run(bytes.data(), letters, bytes.size(), brelk::ascii_white_space) ==
                        brelk::padded_name_size - letters;
                    if (blanks_to_padded_name_end(bytes.data(), letters) == expected) continue;
                    if (++failures <= 20) {
                        std::printf("FAILED: %sname of %zu, %zu blanks 0x%02x, then 0x%02x: %d\n", name, letters,
                                    blanks, static_cast<unsigned>(static_cast<unsigned char>(blank)), ending,
                                    !expected);
                    }
                }
            }
        }
    }
}

using BlanksAndNameOf = brelk::BlanksAndName (*)(const char*, std::size_t, std::size_t) noexcept;

// The blanks before a statement and its name, against two runs from the
// class table: blanks of every kind, and names, of lengths around the block
// size and where the two together fill a block, ended by each byte, the text
// ending at every point.
void check_blanks_and_name(const char* name, BlanksAndNameOf blanks_and_name) {
    const std::string blank_kinds = "\n \t\r\v\f";
    const std::string name_kinds = "aZ_9q";
    const std::size_t blank_lengths[] = {0, 1, 2, 5, 13, 14, 15, 16, 17, 31, 32, 33};
    for (const std::size_t blanks : blank_lengths) {
        for (std::size_t letters = 0; letters <= 34; ++letters) {
            for (unsigned ending = 0; ending < 256; ++ending) {
                std::string text = "\"\x80 ";
                for (std::size_t at = 0; at < blanks; ++at) text += blank_kinds[at % blank_kinds.size()];
                for (std::size_t at = 0; at < letters; ++at) text += name_kinds[at % name_kinds.size()];
                text += static_cast<char>(ending);
                text += std::string(20, 'q');
                for (std::size_t size = 3; size <= text.size(); ++size) {
                    const std::size_t expected_blanks =
                        brelk::class_run(text.data(), 3, size, brelk::ascii_white_space);
                    const std::size_t expected_name =
                        brelk::class_run(text.data(), 3 + expected_blanks, size, brelk::id_character);
                    const brelk::BlanksAndName measured = blanks_and_name(text.data(), 3, size);
                    if (measured.blanks == expected_blanks && measured.name == expected_name) continue;
                    if (++failures <= 20) {
                        std::printf("FAILED: %s%zu blanks and a name of %zu ended by byte 0x%02x, text of %zu bytes: "
                                    "%zu and %zu, not %zu and %zu\n",
                                    name, blanks, letters, ending, size, measured.blanks, measured.name,
                                    expected_blanks, expected_name);
                    }
                }
            }
        }
    }
}

// The second "'" from a point on, against a byte at a time: the two quotes
// at every distance from the point and from each other around the block
// size, among bytes of several kinds, the text ending at every point.
void check_second_quotes(const char* name, Run second_quote_at) {
    const std::string fillers = "a.\"\x80 \n/";
    for (std::size_t before = 0; before <= 34; ++before) {
        for (std::size_t between = 0; between <= 34; ++between) {
            std::string text = "'\x80 ";
            for (std::size_t at = 0; at < before; ++at) text += fillers[at % fillers.size()];
            text += '\'';
            for (std::size_t at = 0; at < between; ++at) text += fillers[(at + before) % fillers.size()];
            text += '\'';
            text += std::string(20, 'b');
            for (std::size_t size = 3; size <= text.size(); ++size) {
                std::size_t expected = 3;
                for (int quotes = 0; expected < size; ++expected) {
                    if (text[expected] == '\'' && ++quotes == 2) break;
                }
                const std::size_t measured = second_quote_at(text.data(), 3, size);
                if (measured == expected) continue;
                if (++failures <= 20) {
                    std::printf("FAILED: %ssecond quote after %zu and %zu bytes, text of %zu bytes: %zu, not %zu\n",
                                name, before, between, size, measured, expected);
                }
            }
        }
    }
}

} // namespace

int main() {
    const Case cases[] = {
        {"digit", brelk::digit, '7', brelk::digit_run},
        {"id", brelk::id_character, 'q', brelk::id_run},
        {"blank", brelk::ascii_white_space, ' ', brelk::blank_run},
        {"path", brelk::reference_path_character, '/', brelk::path_run},
        {"ws", brelk::ws, '\n', brelk::ws_run},
        {"word digit", brelk::digit, '0', brelk::words::digit_run},
        {"word path", brelk::reference_path_character, '(', brelk::words::path_run},
    };
    for (const Case& tested : cases) check_runs(tested);
    check_quote_free_runs("", brelk::quote_free_run);
    check_quote_free_runs("word ", brelk::words::quote_free_run);
    check_decimal_runs("", brelk::decimal_runs);
    check_decimal_runs("word ", brelk::two_digit_runs<brelk::words::digit_run>);
    check_brush_floats("", brelk::is_brush_float);
    check_brush_floats("word ", brelk::words::is_brush_float);
    check_blanks_and_name("", brelk::blanks_and_name);
    check_blanks_and_name("word ", brelk::words::blanks_and_name);
    check_padded_names("", brelk::blanks_to_padded_name_end);
    check_padded_names("word ", brelk::words::blanks_to_padded_name_end);
    check_second_quotes("", brelk::second_quote_at);
    check_second_quotes("word ", brelk::words::second_quote_at);
    // Every byte in a run of each class, as the member the run is made of.
    for (unsigned member = 0; member < 256; ++member) {
        for (const Case& tested : cases) {
            if (!brelk::in_class(static_cast<unsigned char>(member), tested.wanted)) continue;
            const std::string text(40, static_cast<char>(member));
            if (tested.run(text.data(), 0, text.size()) != text.size() && ++failures <= 20) {
                std::printf("FAILED: %s run of byte 0x%02x stops early\n", tested.name, member);
            }
        }
    }
    if (failures > 0) {
        std::printf("%d checks failed\n", failures);
        return 1;
    }
    return 0;
}
