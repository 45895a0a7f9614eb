/*
 * Turns doubles into text in three forms: the shortest text that reads back exactly, fixed for
 * decimal exponents -6 to 20 and exponential outside; label text rounded to six decimals with
 * trailing zeros trimmed; and three significant digits. All use std::to_chars, so the decimal
 * point never follows the locale, and all write NaN and the infinities as "NaN", "Infinity" and
 * "-Infinity".
 */
#include "plotting/core/utility/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace sorvan::plot {

namespace {

// Shortest round-trip digits of a finite, non-zero |value| and the decimal
// exponent of the first digit: value = 0.d1d2d3... * 10^(exponent + 1).
struct ShortestDigits
{
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortestDigits(double magnitude)
{
    std::array<char, 64> buffer{};
    // Scientific form without a precision gives the shortest round-trip digits: 0.0025 gives
    // "2.5e-03", so digits "25" and exponent -3.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific);
    const std::string text(buffer.data(), result.ptr);
    const std::size_t e = text.find('e');
    ShortestDigits out;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            out.digits.push_back(text[i]);
        }
    }
    out.exponent = std::stoi(text.substr(e + 1));
    return out;
}

std::string exponentialText(bool negative, const ShortestDigits& d)
{
    std::string text = negative ? "-" : "";
    // One digit before the point and none when it stands alone: "15" at -7 gives "1.5e-7", "1" at
    // 21 gives "1e+21".
    text += d.digits.substr(0, 1);
    if (d.digits.size() > 1) {
        text += '.';
        text += d.digits.substr(1);
    }
    text += 'e';
    text += d.exponent >= 0 ? "+" : "-";
    text += std::to_string(std::abs(d.exponent));
    return text;
}

}  // namespace

QString defaultDecimalText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    const bool negative = std::signbit(value);
    if (value == 0.0) {
        // Zero keeps its sign here; labelText is where "-0" becomes "0".
        return negative ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }
    const ShortestDigits d = shortestDigits(std::fabs(value));
    // The bounds are inclusive of -6: 1e-6 is "0.000001", 1e-7 is "1e-7".
    if (d.exponent < -6 || d.exponent >= 21) {
        return QString::fromStdString(exponentialText(negative, d));
    }
    std::string text = negative ? "-" : "";
    const int pointAt = d.exponent + 1;  // digits before the decimal point
    // 0.0025: pointAt is -2, giving "0." then two zeros then "25".
    if (pointAt <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-pointAt), '0');
        text += d.digits;
    } else if (static_cast<std::size_t>(pointAt) >= d.digits.size()) {
        text += d.digits;
        text.append(static_cast<std::size_t>(pointAt) - d.digits.size(), '0');
        text += ".0";
    } else {
        // 12.5: digits "125" and pointAt 2 give "12" and "5" around the point.
        text += d.digits.substr(0, static_cast<std::size_t>(pointAt));
        text += '.';
        text += d.digits.substr(static_cast<std::size_t>(pointAt));
    }
    return QString::fromStdString(text);
}

QString labelText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (std::fabs(value) >= 1e21) {
        // Only the fixed form has decimals to trim; an exponent keeps its zeros.
        return defaultDecimalText(value);
    }
    // An exact half of the last decimal (an odd multiple of 1/128) goes away
    // from zero, as fixed notation is read; to_chars would round it to even.
    double rounded = value;
    const double in128ths = value * 128.0;
    // An odd multiple of 1/128 has exactly seven decimals ending in 5, an exact half of the sixth;
    // one ulp away from zero makes to_chars round it up: 0.0078125 gives 0.007813, while 0.5, an
    // even multiple, is untouched.
    if (in128ths == std::trunc(in128ths) && std::fmod(in128ths, 2.0) != 0.0) {
        rounded = std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
    }
    // to_chars rather than printf: the decimal point must not follow the locale.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                      std::chars_format::fixed, 6);
    std::string text(buffer.data(), result.ptr);
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        std::size_t end = text.size();
        // "1.500000" trims to "1.5", and "100.000000" loses its point too, giving "100".
        while (end > point + 1 && text[end - 1] == '0') {
            --end;
        }
        if (end == point + 1) {
            end = point;
        }
        text.resize(end);
    }
    // -1e-9 prints as "-0.000000", which trims to "-0".
    if (text == "-0") {
        text = "0";
    }
    return QString::fromStdString(text);
}

QString threeDigitText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (value == 0.0) {
        return QStringLiteral("0.00");
    }
    // Forty digits hold every double's expansion far enough that the fourth digit alone decides
    // the rounding, ties going up.
    std::array<char, 80> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::fabs(value), std::chars_format::scientific, 40);
    const std::string text(buffer.data(), result.ptr);
    const std::size_t e = text.find('e');
    int exponent = std::stoi(text.substr(e + 1));
    // The text reads "d.ddd…e±xx", so indices 0, 2 and 3 are the first three significant digits
    // and index 4 the deciding fourth.
    int digits = (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    if (text[4] >= '5') {
        ++digits;
        // 9.996 rounds to 1000, which becomes 100 one decade up: "10.0".
        if (digits == 1000) {
            digits = 100;
            ++exponent;
        }
    }
    const std::string d = std::to_string(digits);
    std::string out = value < 0 ? "-" : "";
    // 12345 gives digits 123 and exponent 4, so "1.23e+4".
    if (exponent < -6 || exponent >= 3) {
        out += d.substr(0, 1) + "." + d.substr(1) + "e" + (exponent >= 0 ? "+" : "-") +
               std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        const auto before = static_cast<std::size_t>(exponent + 1);
        out += d.substr(0, before);
        if (before < d.size()) {
            out += "." + d.substr(before);
        }
    } else {
        // 0.0123 gives exponent -2: "0.", one zero, then "123".
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + d;
    }
    return QString::fromStdString(out);
}

}  // namespace sorvan::plot
