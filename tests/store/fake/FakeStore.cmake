# fake_store_library(NAME [DEFINITIONS...]): the fake store library of the tests and benchmarks,
# built from fake_store.cpp (never installed; loaded by absolute path). Definitions
# FAKE_STORE_OMIT_<export> leave exports out.
function(fake_store_library name)
  add_library(${name} SHARED ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fake_store.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/include)
  # No unique symbols, so closing the library unloads it (its unloading is what tests see).
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()
