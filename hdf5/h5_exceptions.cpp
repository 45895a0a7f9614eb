/*
 * Ends a failure's message with the library's own quoted words, or with nothing when its bindings
 * are unloaded or silent.
 */
#include "hdf5/h5_exceptions.h"

#include "hdf5/bindings/hdf5_bindings.h"

namespace sorvan::h5 {

Sentence librarySays()
{
    const HDF5Bindings* b = HDF5Bindings::ifLoaded();
    const std::string words = b != nullptr ? b->failureWords() : std::string();
    if (words.empty()) {
        return {};
    }
    return Sentence(" (the HDF5 library says: ", Quoted{words}, ")");
}

}  // namespace sorvan::h5
