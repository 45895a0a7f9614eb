/*
 * Builds the readable text of a Slice from its two bounds.
 */
#include "array/base/slice.h"

namespace sorvan::nd {

std::string Slice::toString() const
{
    return "Slice of array, start : " + std::to_string(start) + " | stop : " + std::to_string(stop);
}

}  // namespace sorvan::nd
