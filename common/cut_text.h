#pragma once

// The cut of messages that quote names and paths from a file or from disk, for the cores without
// Qt as well (their texts are UTF-8). Lengths count UTF-16 units, as a shown QString does
// (bounded_text.h), so a cut made here holds once the text is shown.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvan {

// The longest message a label, a tile or a snack bar shows: a name or path it quotes is cut in
// the middle so that the whole sentence, and so its reason, fits.
inline constexpr std::size_t kSentenceLength = 256;
// The longest a tool tip shows of the whole message: room for long names, but a name of a
// million characters would stall every layout of the tip.
inline constexpr std::size_t kWholeSentenceLength = 2048;

// The length of UTF-8 text in UTF-16 units: a code point beyond U+FFFF counts two, a byte that
// begins no valid sequence one (it is shown as one replacement character).
std::size_t utf16Length(std::string_view utf8);

// The text itself when it is at most maxLength long; else its beginning and its end with "…"
// between them, maxLength in all (the beginning one longer when they cannot be equal), never
// splitting a UTF-8 sequence: a character that does not fit whole is left out.
std::string middleCut(std::string_view utf8, std::size_t maxLength);

// The text with its control characters made visible, each as one character of its own, so that
// a name from a file can neither break a message's line nor send escapes to a terminal: C0
// controls and DEL as their Unicode control pictures ("\n" as "␊"), the line breaks of
// C1 and of Unicode as "␤", other C1 controls as the replacement character. Every one
// stays one UTF-16 unit, so the length of the text is what it was.
std::string visibleControls(std::string_view utf8);

// A name or path quoted in a Sentence; shown with its control characters made visible.
struct Quoted
{
    std::string_view text;
};

// A message made of fixed words and quoted names, kept apart so that the message can be fitted
// to a length by cutting the names only, in the middle: the words (the reason) stay whole.
// Sentences nest: a failure that quotes a name can be the reason of a wider one, and the whole
// is fitted once, where it is shown.
class Sentence
{
public:
    Sentence() = default;
    // Pieces are words (any string), Quoted names and other sentences, in order.
    template <typename... Pieces>
    explicit Sentence(const Pieces&... pieces)
    {
        (add(pieces), ...);
    }

    Sentence& add(std::string_view words);
    Sentence& add(Quoted name);
    Sentence& add(const Sentence& other);

    // Whether one of its names is exactly `name`.
    bool quotes(std::string_view name) const;
    bool empty() const noexcept { return _pieces.empty(); }

    // The sentence with its names cut in the middle so that it is at most maxLength long; the
    // names share the room the words leave, a short name keeping all of its own. Should the
    // words alone not fit, the end is cut with "…".
    std::string fitted(std::size_t maxLength = kSentenceLength) const;
    // Every piece uncut (names with their control characters made visible).
    std::string whole() const;

private:
    struct Piece
    {
        std::string text;
        bool quoted = false;
        // A name as it is shown; the text stays as given, for quotes().
        std::string shown() const { return quoted ? visibleControls(text) : text; }
    };
    std::vector<Piece> _pieces;
};

// A failure whose message is a Sentence: what() is the sentence fitted to kSentenceLength, and
// sentence() the whole, for a tool tip or to be quoted by a wider message.
class SentenceError : public std::runtime_error
{
public:
    explicit SentenceError(const Sentence& sentence);
    // A message that quotes nothing.
    explicit SentenceError(const std::string& words);

    const Sentence& sentence() const noexcept { return *_sentence; }

private:
    // Shared, as an exception's copies must not throw.
    std::shared_ptr<const Sentence> _sentence;
};

}  // namespace sorvan
