// int_fits, which tells an int of ten digits by comparing them with the
// limit's, against convert_int, which converts it: the limits of 32 bits
// with each digit one up and one down, with every sign, and texts of other
// lengths and leading zeros. Prints one line per failed check and exits 1
// if there was any.
#include "core/text/number_conversion.hpp"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

int main() {
    std::vector<std::string> numbers;
    for (const std::string limit : {"2147483647", "2147483648"}) {
        numbers.push_back(limit);
        for (std::size_t at = 0; at < limit.size(); ++at) {
            for (const int step : {-1, 1}) {
                const int digit = limit[at] - '0' + step;
                if (digit < 0 || digit > 9) continue;
                std::string changed = limit;
                changed[at] = static_cast<char>('0' + digit);
                numbers.push_back(changed);
            }
        }
    }
    for (const char* other : {"1073741824", "1999999999", "9999999999", "0000000000", "999999999", "02147483648",
                              "00000000002147483647", "99999999999"}) {
        numbers.push_back(other);
    }
    int failures = 0;
    for (const std::string& number : numbers) {
        for (const char* sign : {"", "+", "-"}) {
            const std::string text = sign + number;
            const bool fits = brelk::convert_int(text).range == brelk::IntRange::in_range;
            if (brelk::int_fits(text) == fits) continue;
            ++failures;
            std::printf("FAILED: int_fits(\"%s\") is %s\n", text.c_str(), fits ? "false" : "true");
        }
    }
    return failures == 0 ? 0 : 1;
}
