#pragma once

// The one C++ export of libtavrix.so: the slice records of the C interface as xtensor's
// dynamic slice list (usable with xt::dynamic_view). Its symbol name is mangled.
#include <xtensor/xdynamic_view.hpp>

#include "tavrix/tavrix.h"

TAVRIX_API xt::xdynamic_slice_vector generate_array_slices(const slice* slices, int count);
