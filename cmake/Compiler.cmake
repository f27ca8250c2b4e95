# One warning list and the numeric rules shared by every target of the project.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_library(engine_options INTERFACE)
target_compile_options(engine_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  # Results that must be single precision or exactly rounded may not depend on
  # whether the compiler fuses a multiply and an add.
  -ffp-contract=off
  -fno-fast-math)
if(ENGINE_VALIDATE)
  target_compile_definitions(engine_options INTERFACE ENGINE_VALIDATE=1)
endif()
if(ENGINE_GC_STRESS)
  target_compile_definitions(engine_options INTERFACE ENGINE_GC_STRESS=1)
endif()

if(ENGINE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Executables are linked position-dependent: a position-independent one carries millions of
  # relative relocations (pointers in the instrumented code's static data) that the loader
  # applies at every start, and the suite starts one test process per test case. Libraries are
  # not affected.
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
elseif(ENGINE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ENGINE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ENGINE_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Release builds (the runner, the benchmarks) link with interprocedural optimisation where the
# toolchain supports it; sanitizer and debug builds keep it off.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND ENGINE_SANITIZE STREQUAL "")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT ENGINE_IPO OUTPUT ENGINE_IPO_OUTPUT LANGUAGES C CXX)
  if(ENGINE_IPO)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  else()
    message(STATUS "Link-time optimisation unavailable: ${ENGINE_IPO_OUTPUT}")
  endif()
endif()

# Builds without link-time optimisation link with lld where it is installed (scripts/setup.sh
# installs it): a test binary that carries the whole engine and its debug information links in
# about a third of the processor time GNU ld takes, and the test command links dozens of them.
# Link-time optimised builds keep GNU ld, whose plugin runs GCC's optimiser over the objects.
if(NOT CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  find_program(LLD_PROGRAM ld.lld)
  if(LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
