#include "app/core/json_tree/text_match.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string_view>

namespace sorvan::app {

namespace {

constexpr char16_t foldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Appends the full case folding of the character at text[i] and moves i behind it. Full folding
// does not depend on the neighbouring characters, so folding one character at a time gives the
// folding of the whole text.
void foldCharacter(QStringView text, qsizetype& i, std::vector<char16_t>& out)
{
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
        out.push_back(foldAscii(c));
        ++i;
        return;
    }
    const qsizetype length =
        QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    // The longest full folding is three characters of the basic plane.
    UChar folded[8];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(folded, 8, reinterpret_cast<const UChar*>(text.utf16() + i),
                                    int32_t(length), U_FOLD_CASE_DEFAULT, &error);
    if (U_FAILURE(error) || n <= 0) {
        out.insert(out.end(), text.utf16() + i, text.utf16() + i + length);
    } else {
        out.insert(out.end(), folded, folded + n);
    }
    i += length;
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString caseFolded(QStringView text)
{
    std::vector<char16_t> out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        foldCharacter(text, i, out);
    }
    return QString(reinterpret_cast<const QChar*>(out.data()), qsizetype(out.size()));
}

CaseFoldedMatcher::CaseFoldedMatcher(QStringView term)
    : _term(caseFolded(term)), _termIsAscii(isAscii(_term))
{}

std::vector<TextMatch> CaseFoldedMatcher::findAll(QStringView text) const
{
    std::vector<TextMatch> out;
    findAll(text, out);
    return out;
}

void CaseFoldedMatcher::findAll(QStringView text, std::vector<TextMatch>& out,
                                bool textIsAscii) const
{
    const qsizetype m = _term.size();
    if (m == 0 || text.size() < 1) {
        return;
    }
    const char16_t* p = reinterpret_cast<const char16_t*>(_term.utf16());
    if (textIsAscii) {
        // ASCII letters fold to ASCII letters, one to one: positions need no mapping.
        if (!_termIsAscii) {
            return;
        }
        const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype last = text.size() - m;
        // Candidates are found by the first letter in either case, with the library's
        // vectorised search for one character.
        const char16_t first[2] = {p[0], char16_t(p[0] >= u'a' && p[0] <= u'z' ? p[0] - 32 : p[0])};
        qsizetype next[2] = {-2, -2};  // -2: not looked for yet; -1: none left
        for (qsizetype i = 0; i <= last;) {
            qsizetype candidate = -1;
            for (int k = 0; k < (first[1] == first[0] ? 1 : 2); ++k) {
                if (next[k] != -1 && next[k] < i) {
                    next[k] = text.indexOf(QChar(first[k]), i);
                }
                if (next[k] >= 0 && (candidate < 0 || next[k] < candidate)) {
                    candidate = next[k];
                }
            }
            if (candidate < 0 || candidate > last) {
                break;
            }
            i = candidate;
            qsizetype j = 1;
            while (j < m && foldAscii(t[i + j]) == p[j]) {
                ++j;
            }
            if (j == m) {
                out.push_back({i, m});
                i += m;
            } else {
                ++i;
            }
        }
        return;
    }

    // Folded a piece at a time, so that a long text never needs its whole folding (and a
    // position per folded unit) at once. Each piece ends on a whole character; the unsearched
    // end of one piece (shorter than the term) is kept for the next.
    constexpr qsizetype kPiece = 1 << 16;
    _folded.clear();
    _origin.clear();
    const std::u16string_view term(p, size_t(m));
    size_t from = 0;  // where the next search in the folded piece starts
    for (qsizetype i = 0;;) {
        const qsizetype stop = std::min(text.size(), i + kPiece);
        while (i < stop) {
            const qsizetype start = i;
            foldCharacter(text, i, _folded);
            _origin.push_back(start);
            _origin.resize(_folded.size(), -1);
        }
        const bool atEnd = i == text.size();
        const std::u16string_view folded(_folded.data(), _folded.size());
        const size_t end = folded.size();
        for (size_t pos = folded.find(term, from); pos != std::u16string_view::npos;
             pos = folded.find(term, pos)) {
            const size_t after = pos + size_t(m);
            if (_origin[pos] < 0 || (after < end && _origin[after] < 0)) {
                ++pos;  // begins or ends inside one character's folding
                continue;
            }
            const qsizetype matchFrom = _origin[pos];
            // The piece ends on a whole character: the next one starts at i.
            const qsizetype matchTo = after == end ? i : _origin[after];
            out.push_back({matchFrom, matchTo - matchFrom});
            from = after;
            pos = after;
        }
        if (atEnd) {
            return;
        }
        // Everything before the last m - 1 units has been looked at.
        from = std::max(from, end >= size_t(m) ? end - size_t(m) + 1 : 0);
        const size_t keep = std::min(from, end);
        _folded.erase(_folded.begin(), _folded.begin() + ptrdiff_t(keep));
        _origin.erase(_origin.begin(), _origin.begin() + ptrdiff_t(keep));
        from -= keep;
    }
}

}  // namespace sorvan::app
