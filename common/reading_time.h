#pragma once

// How long a message that reports a failure stays on screen: long enough to notice it and read
// it, whatever its length. Success messages keep their own short times.

#include <algorithm>
#include <cstddef>

namespace sorvan {

// About 4 s to notice the message, then 60 ms a character (some 16 characters a second, a slow
// reader's pace), at most 15 s: a sentence of 100 characters stays 10 s.
inline constexpr int kFailureShownLeastMs = 4000;
inline constexpr int kFailureShownPerCharacterMs = 60;
inline constexpr int kFailureShownMostMs = 15000;

inline int failureShownMs(std::size_t characters)
{
    const std::size_t wanted =
        std::size_t(kFailureShownLeastMs) + std::size_t(kFailureShownPerCharacterMs) * characters;
    return int(std::min(wanted, std::size_t(kFailureShownMostMs)));
}

}  // namespace sorvan
