#include "common/cut_text.h"

#include <algorithm>
#include <numeric>

namespace sorvan {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…", one UTF-16 unit

struct CodePoint
{
    std::size_t bytes = 1;
    std::size_t units = 1;
};

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The code point that begins at byte i: its length in bytes and in UTF-16 units. A byte that
// begins no valid sequence (a stray continuation, an overlong form, an encoded surrogate, a
// sequence cut short) stands alone, as one replacement character.
CodePoint codePointAt(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c < 0x80) {
        return {};
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (i + length > s.size()) {
        return {};
    }
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) {
        return {};
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuation(static_cast<unsigned char>(s[i + k]))) {
            return {};
        }
    }
    return {length, length == 4 ? 2u : 1u};
}

// The code point that ends just before byte end (end > 0), read backwards.
CodePoint codePointBefore(std::string_view s, std::size_t end)
{
    for (std::size_t length = 2; length <= 4 && length <= end; ++length) {
        if (!isContinuation(static_cast<unsigned char>(s[end - length + 1]))) {
            break;
        }
        const CodePoint cp = codePointAt(s, end - length);
        if (cp.bytes == length) {
            return cp;
        }
    }
    return {};
}

// How many bytes of the beginning hold at most `units` units, in whole code points.
std::size_t headBytes(std::string_view s, std::size_t units)
{
    std::size_t i = 0;
    std::size_t used = 0;
    while (i < s.size()) {
        const CodePoint cp = codePointAt(s, i);
        if (used + cp.units > units) {
            break;
        }
        used += cp.units;
        i += cp.bytes;
    }
    return i;
}

// How many bytes of the end hold at most `units` units, in whole code points, none of them
// before byte `from`.
std::size_t tailBytes(std::string_view s, std::size_t units, std::size_t from)
{
    std::size_t end = s.size();
    std::size_t used = 0;
    while (end > from) {
        const CodePoint cp = codePointBefore(s, end);
        if (used + cp.units > units || end - cp.bytes < from) {
            break;
        }
        used += cp.units;
        end -= cp.bytes;
    }
    return s.size() - end;
}

// The beginning of the text with "…", maxLength in all; the text itself when it fits.
std::string endCut(std::string_view s, std::size_t maxLength)
{
    if (utf16Length(s) <= maxLength) {
        return std::string(s);
    }
    if (maxLength == 0) {
        return {};
    }
    std::string out(s.substr(0, headBytes(s, maxLength - 1)));
    out += kEllipsis;
    return out;
}

// Shares `room` among names of the given lengths: the shortest keep their length while it is
// within an equal share of what is left, the others share the rest equally.
std::vector<std::size_t> shares(const std::vector<std::size_t>& lengths, std::size_t room)
{
    std::vector<std::size_t> order(lengths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::size_t> out(lengths.size(), 0);
    std::size_t left = lengths.size();
    for (std::size_t k = 0; k < order.size(); ++k, --left) {
        const std::size_t share = room / left;
        if (lengths[order[k]] > share) {
            // These and all longer ones share the rest; the first of them take the remainder.
            std::size_t extra = room % left;
            for (std::size_t j = k; j < order.size(); ++j) {
                out[order[j]] = share + (extra > 0 ? 1 : 0);
                extra -= extra > 0 ? 1 : 0;
            }
            return out;
        }
        out[order[k]] = lengths[order[k]];
        room -= lengths[order[k]];
    }
    return out;
}

// U+2400 + c for the C0 control c, U+2421 for DEL, U+2424 for a line break.
void appendControlPicture(std::string& out, unsigned code)
{
    const unsigned picture = code == 0x7F ? 0x2421 : 0x2400 + code;
    out += static_cast<char>(0xE0 | (picture >> 12));
    out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (picture & 0x3F));
}

constexpr unsigned kNewlinePicture = 0x24;  // U+2424, SYMBOL FOR NEWLINE
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string visibleControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const CodePoint cp = codePointAt(utf8, i);
        if (c < 0x20 || c == 0x7F) {
            appendControlPicture(out, c);
        } else if (cp.bytes == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // C1: NEL breaks a line, the others are shown as unknown.
            if (static_cast<unsigned char>(utf8[i + 1]) == 0x85) {
                appendControlPicture(out, kNewlinePicture);
            } else {
                out += kReplacement;
            }
        } else if (cp.bytes == 3 && utf8.substr(i, 2) == "\xE2\x80" &&
                   (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
            appendControlPicture(out, kNewlinePicture);  // line and paragraph separators
        } else {
            out += utf8.substr(i, cp.bytes);
        }
        i += cp.bytes;
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const CodePoint cp = codePointAt(utf8, i);
        units += cp.units;
        i += cp.bytes;
    }
    return units;
}

std::string middleCut(std::string_view utf8, std::size_t maxLength)
{
    if (utf16Length(utf8) <= maxLength) {
        return std::string(utf8);
    }
    if (maxLength == 0) {
        return {};
    }
    const std::size_t kept = maxLength - 1;
    const std::size_t head = headBytes(utf8, kept - kept / 2);
    const std::size_t tail = tailBytes(utf8, kept / 2, head);
    std::string out(utf8.substr(0, head));
    out += kEllipsis;
    out += utf8.substr(utf8.size() - tail);
    return out;
}

Sentence& Sentence::add(std::string_view words)
{
    if (!words.empty()) {
        _pieces.push_back({std::string(words), false});
    }
    return *this;
}

Sentence& Sentence::add(Quoted name)
{
    _pieces.push_back({std::string(name.text), true});
    return *this;
}

Sentence& Sentence::add(const Sentence& other)
{
    _pieces.insert(_pieces.end(), other._pieces.begin(), other._pieces.end());
    return *this;
}

bool Sentence::quotes(std::string_view name) const
{
    return std::any_of(_pieces.begin(), _pieces.end(),
                       [&](const Piece& p) { return p.quoted && p.text == name; });
}

std::string Sentence::fitted(std::size_t maxLength) const
{
    std::size_t words = 0;
    std::vector<std::size_t> names;
    for (const Piece& p : _pieces) {
        const std::size_t length = utf16Length(p.shown());
        if (p.quoted) {
            names.push_back(length);
        } else {
            words += length;
        }
    }
    if (words + std::accumulate(names.begin(), names.end(), std::size_t{0}) <= maxLength) {
        return whole();
    }
    const std::vector<std::size_t> room = shares(names, maxLength > words ? maxLength - words : 0);
    std::string out;
    std::size_t name = 0;
    for (const Piece& p : _pieces) {
        if (!p.quoted) {
            out += p.text;
            continue;
        }
        // A name left no room still shows that one was there.
        out += middleCut(p.shown(), std::max<std::size_t>(room[name++], 1));
    }
    return endCut(out, maxLength);
}

std::string Sentence::whole() const
{
    std::string out;
    for (const Piece& p : _pieces) {
        out += p.shown();
    }
    return out;
}

SentenceError::SentenceError(const Sentence& sentence)
    : std::runtime_error(sentence.fitted()), _sentence(std::make_shared<const Sentence>(sentence))
{}

SentenceError::SentenceError(const std::string& words)
    : std::runtime_error(words), _sentence(std::make_shared<const Sentence>(words))
{}

}  // namespace sorvan
