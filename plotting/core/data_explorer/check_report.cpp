/*
 * Writes each CheckReport as one text line of space-separated fields and reads such lines back,
 * for reports that the child passes as lines. Text fields are escaped so that they hold no space
 * or control byte, and counts are plain decimal. parseReportLine reads the layouts that reportLine
 * writes. Parsing is strict: a wrong word, field count, count or escape gives nullopt rather than
 * a partial report.
 */
#include "plotting/core/data_explorer/check_report.h"

#include <array>
#include <charconv>
#include <vector>

namespace sorvan::plot {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// These are the bytes a field must escape: the backslash that starts an escape, the space that
// separates fields, control bytes and DEL.
bool escapedByte(unsigned char c)
{
    return c == '\\' || c == ' ' || c < 0x20 || c == 0x7f;
}

// Only lowercase digits are accepted, matching kHex, so an uppercase escape is rejected.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// A count as the child writes it: decimal digits only, within 64 bits.
std::optional<std::int64_t> count(std::string_view field)
{
    // Allowing digits alone rules out signs and blanks, and from_chars then rejects a value beyond
    // 64 bits. Leading zeros pass: "007" reads as 7.
    if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits at every single space, so two spaces in a row give an empty field. An empty line gives
// one empty field, so the result is never empty.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t blank = line.find(' ');
        out.push_back(line.substr(0, blank));
        if (blank == std::string_view::npos) {
            return out;
        }
        line.remove_prefix(blank + 1);
    }
}

// The layout is step, open or read, four counts in a fixed order, then the escaped dataset name:
// seven fields, as parseStep expects.
std::string stepLine(const h5::StepSize& step)
{
    std::string line = step.action == h5::StepSize::Action::Open ? "step open" : "step read";
    for (const std::int64_t n :
         {step.mappings, step.sourceDatasets, step.sourceFiles, step.bytes}) {
        line += " " + std::to_string(n);
    }
    return line + " " + escapedField(step.dataset);
}

std::optional<CheckReport> parseStep(const std::vector<std::string_view>& f)
{
    // f[0] is "step", which the caller has already checked.
    if (f.size() != 7 || (f[1] != "open" && f[1] != "read")) {
        return std::nullopt;
    }
    CheckReport report;
    report.kind = CheckReport::Kind::step;
    h5::StepSize& step = report.step;
    step.action = f[1] == "open" ? h5::StepSize::Action::Open : h5::StepSize::Action::Read;
    // The counts are read in the same order stepLine writes them.
    const std::array<std::int64_t*, 4> counts{&step.mappings, &step.sourceDatasets,
                                              &step.sourceFiles, &step.bytes};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::optional<std::int64_t> n = count(f[2 + i]);
        if (!n) {
            return std::nullopt;
        }
        *counts[i] = *n;
    }
    std::optional<std::string> name = unescapedField(f[6]);
    if (!name) {
        return std::nullopt;
    }
    step.dataset = std::move(*name);
    return report;
}

}  // namespace

std::string escapedField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "a b" becomes "a\x20b", which leaves no space inside the field.
        if (escapedByte(byte)) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapedField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        // A raw byte that should have been escaped makes the whole field invalid.
        if (byte != '\\') {
            if (escapedByte(byte)) {
                return std::nullopt;
            }
            out += field[i];
            continue;
        }
        // If size - i is below 4, fewer than the four bytes of \xHH remain; the check keeps the
        // reads at i + 1 .. i + 3 in range.
        if (field.size() - i < 4 || field[i + 1] != 'x') {
            return std::nullopt;
        }
        const int high = hexValue(field[i + 2]);
        const int low = hexValue(field[i + 3]);
        // The value is computed before the digits are checked; a digit of -1 is caught below
        // before the value is used.
        const auto value = static_cast<unsigned char>(high * 16 + low);
        // Only the bytes that are escaped, so that a text has one way to be written.
        if (high < 0 || low < 0 || !escapedByte(value)) {
            return std::nullopt;
        }
        out += static_cast<char>(value);
        // This skips the x and the two digits; the loop's ++i passes the last one.
        i += 3;
    }
    return out;
}

std::string reportLine(const CheckReport& report)
{
    switch (report.kind) {
        case CheckReport::Kind::opening:
            return "opening";
        case CheckReport::Kind::entry:
            return "entry " + escapedField(report.path);
        case CheckReport::Kind::listed:
            return "listed " + std::to_string(report.count);
        case CheckReport::Kind::dataset:
            return "dataset " + escapedField(report.path);
        case CheckReport::Kind::failure:
            return "failure " + escapedField(report.path) + " " + escapedField(report.words);
        case CheckReport::Kind::step:
            return stepLine(report.step);
        case CheckReport::Kind::closing:
            return "closing";
        case CheckReport::Kind::done:
            return "done";
    }
    // This is reached only for a kind outside the enumerators, and the empty line it returns is
    // rejected by parseReportLine.
    return {};
}

std::optional<CheckReport> parseReportLine(std::string_view line)
{
    const std::vector<std::string_view> f = fields(line);
    CheckReport report;
    // fields never returns an empty vector, so front() is valid even for an empty line.
    const std::string_view word = f.front();
    if (f.size() == 1 && (word == "opening" || word == "closing" || word == "done")) {
        report.kind = word == "opening"   ? CheckReport::Kind::opening
                      : word == "closing" ? CheckReport::Kind::closing
                                          : CheckReport::Kind::done;
        return report;
    }
    if (word == "listed" && f.size() == 2) {
        const std::optional<std::int64_t> n = count(f[1]);
        if (!n) {
            return std::nullopt;
        }
        report.kind = CheckReport::Kind::listed;
        report.count = *n;
        return report;
    }
    // An empty second field, as in the line "entry ", unescapes to an empty path and is accepted.
    if ((word == "entry" || word == "dataset") && f.size() == 2) {
        std::optional<std::string> path = unescapedField(f[1]);
        if (!path) {
            return std::nullopt;
        }
        report.kind = word == "entry" ? CheckReport::Kind::entry : CheckReport::Kind::dataset;
        report.path = std::move(*path);
        return report;
    }
    if (word == "failure" && f.size() == 3) {
        std::optional<std::string> path = unescapedField(f[1]);
        std::optional<std::string> words = unescapedField(f[2]);
        if (!path || !words) {
            return std::nullopt;
        }
        report.kind = CheckReport::Kind::failure;
        report.path = std::move(*path);
        report.words = std::move(*words);
        return report;
    }
    // parseStep checks the field count and the action.
    if (word == "step") {
        return parseStep(f);
    }
    return std::nullopt;
}

}  // namespace sorvan::plot
