#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace sorvan::app {

// One occurrence of a search text, in positions of the original text (UTF-16 units).
struct TextMatch
{
    qsizetype offset = 0;
    qsizetype length = 0;

    bool operator==(const TextMatch&) const = default;
};

// Finds a search text without regard to case. Both texts are compared in their full Unicode case
// folding ("ß" and "ss" match, "İ" folds to two letters), and every occurrence is mapped back to
// the letters of the original text, so highlights stay on the right letters when folding changes
// a text's length. An occurrence must begin and end on whole original characters. The search
// text is taken literally; occurrences are found left to right without overlaps.
class CaseFoldedMatcher
{
public:
    CaseFoldedMatcher() = default;
    explicit CaseFoldedMatcher(QStringView term);

    bool isEmpty() const { return _term.isEmpty(); }
    // The search text as compared: case-folded.
    const QString& foldedTerm() const { return _term; }

    // Appends the occurrences in `text` to `out`. `textIsAscii` may be passed when the caller
    // knows the text holds only ASCII characters (a faster path); false is always correct.
    void findAll(QStringView text, std::vector<TextMatch>& out, bool textIsAscii = false) const;
    std::vector<TextMatch> findAll(QStringView text) const;

private:
    QString _term;
    bool _termIsAscii = true;
    // Reused between calls: the folded text and, per folded unit, the original position of the
    // character it came from (-1 for the second and later units of one character's folding).
    mutable std::vector<char16_t> _folded;
    mutable std::vector<qsizetype> _origin;
};

// The full case folding of a text.
QString caseFolded(QStringView text);

}  // namespace sorvan::app
