# Fails unless the dynamic symbol table of the library defines exactly the interface.
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND found ${name})
endforeach()
list(SORT found)
set(expected
  _Z21generate_array_slicesPK5slicei add_arrays add_double assign_array_to_slice
  assign_double_to_slice assign_flat create_xarray delete_xarray divide_arrays divide_double
  get_ndim get_shape get_size histogram max mean min multiply_arrays multiply_double nanmax
  nanmin normalize print_array return_flat rfft rfft2 rfftfreq slice_array substract_arrays
  substract_double transpose)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports differ:\n found:    ${found}\n expected: ${expected}")
endif()
