/*
 * Formats doubles and 64-bit integers as the tree's number texts into a caller's buffer without
 * allocating. writeRealText takes the shortest round-trip digits from to_chars in scientific form,
 * then lays them out as plain decimal or exponent form according to where the decimal point falls;
 * realValueText wraps that text in a QString.
 */
#include "app/core/json_tree/json_value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace sorvan::app {

namespace {

char* put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* fill(char* out, char c, int count)
{
    for (int i = 0; i < count; ++i) {
        *out++ = c;
    }
    return out;
}

}  // namespace

std::string_view writeRealText(double value, char* out)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // The shortest round-trip digits and their decimal exponent, "d.ddde±x".
    char scientific[40];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                      std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(scientific, 'e', result.ptr - scientific));
    char digits[24];
    int k = 0;
    for (const char* p = scientific; p < e; ++p) {
        if (*p != '.') {
            digits[k++] = *p;
        }
    }
    int exponent = 0;
    // Skips a '+' first, because from_chars accepts only a leading minus.
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, result.ptr, exponent);
    const std::string_view d(digits, size_t(k));
    // For example, 1234.5 gives digits "12345" and exponent 3, so n = 4 and the second case writes
    // "1234.5"; 0.00025 gives "25" and n = -3, so the third case writes "0.00025".
    const int n = exponent + 1;  // position of the decimal point after the first n digits

    char* w = out;
    if (std::signbit(value)) {
        *w++ = '-';
    }
    // Integral values of up to 21 digits are padded with zeros and get ".0"; for example, 1e20
    // gives "100000000000000000000.0".
    if (k <= n && n <= 21) {
        w = put(fill(put(w, d), '0', n - k), ".0");
    } else if (0 < n && n <= 21) {
        w = put(put(put(w, d.substr(0, size_t(n))), "."), d.substr(size_t(n)));
    } else if (-6 < n && n <= 0) {
        w = put(fill(put(w, "0."), '0', -n), d);
    } else {
        w = put(w, d.substr(0, 1));
        if (k > 1) {
            w = put(put(w, "."), d.substr(1));
        }
        w = put(w, n - 1 < 0 ? "e-" : "e+");
        w = std::to_chars(w, out + kNumberTextRoom, std::abs(n - 1)).ptr;
    }
    return std::string_view(out, size_t(w - out));
}

std::string_view writeIntegerText(int64_t value, char* out)
{
    return std::string_view(out, size_t(std::to_chars(out, out + kNumberTextRoom, value).ptr - out));
}

QString realValueText(double value)
{
    char buffer[kNumberTextRoom];
    const std::string_view text = writeRealText(value, buffer);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace sorvan::app
