#pragma once

#include <QStringView>

#include <memory>
#include <string_view>
#include <vector>

namespace sorvan::app {

// Holds the texts of one JSON tree (keys and value texts, as UTF-16) in a few large blocks, so
// that a tree of many nodes costs a few allocations instead of one or two per node. A text never
// moves once added: views into it stay valid while the arena lives, also after it is moved.
class TextArena
{
public:
    TextArena() = default;
    TextArena(TextArena&&) noexcept = default;
    TextArena& operator=(TextArena&&) noexcept = default;

    // Adds UTF-8 text (valid UTF-8; the decoder has checked it); tells whether it is all ASCII.
    QStringView addUtf8(std::string_view utf8, bool& isAscii);
    // Adds text of single-byte characters (ASCII, Latin-1).
    QStringView addLatin1(std::string_view latin1);

private:
    // Room for `length` units at the end of the current block or in a new one.
    char16_t* room(size_t length);
    QStringView commit(char16_t* start, size_t length);

    std::vector<std::unique_ptr<char16_t[]>> _blocks;
    char16_t* _next = nullptr;
    size_t _left = 0;
};

}  // namespace sorvan::app
