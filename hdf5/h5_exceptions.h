#pragma once

#include <stdexcept>
#include <string>

namespace sorvan::h5 {

// Every failure of the reader: the message is the text the user or the log sees.
class H5Exception : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A type class the reader does not convert.
class H5TTypeException : public H5Exception
{
public:
    H5TTypeException() : H5Exception("H5TTypeException") {}
};

// A rank other than the ones a type class allows.
class H5RankException : public H5Exception
{
public:
    H5RankException() : H5Exception("H5RankException") {}
};

}  // namespace sorvan::h5
