#pragma once

#include <string>

#include "common/cut_text.h"

namespace sorvan::h5 {

// Every failure of the reader: the message is the text the user or the log sees. Names and
// paths of the file are quoted in its Sentence, so that a long one is cut where it is shown
// and the reason stays.
class H5Exception : public SentenceError
{
public:
    using SentenceError::SentenceError;
};

// A dataset that the memory available cannot hold, refused before the library was asked to
// take it; the words say what it needs and what there is.
class H5MemoryException : public H5Exception
{
public:
    using H5Exception::H5Exception;
};

// A link the reader does not follow, though its files may all be there: a chain of links that
// comes round in a loop or is longer than the library follows, or a linked file the process may
// not open. A group lists such a member, so that its open says why.
class H5LinkRefused : public H5Exception
{
public:
    using H5Exception::H5Exception;
};

// What the library said of the calling thread's last failed call, to end the message of that
// failure: " (the HDF5 library says: ...)", its words quoted so that a long text is cut where it
// is shown; empty when it said nothing. Made right after the failed call, which the next one
// would forget.
Sentence librarySays();

// A type class the reader does not convert. Raised without words where the attribute is not
// known; the attribute manager raises it again with words that name the attribute.
class H5TTypeException : public H5Exception
{
public:
    H5TTypeException() : H5Exception(std::string()) {}
    explicit H5TTypeException(const Sentence& words) : H5Exception(words) {}
};

// A rank other than the ones a type class allows; as H5TTypeException, words are given by the
// attribute manager.
class H5RankException : public H5Exception
{
public:
    H5RankException() : H5Exception(std::string()) {}
    explicit H5RankException(const Sentence& words) : H5Exception(words) {}
};

}  // namespace sorvan::h5
