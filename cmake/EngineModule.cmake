# engine_module(NAME [DEPS ...]): the static library of one subsystem folder.
# Sources are the .cpp files of the folder (and its sub-folders); the public
# header folder is include/ inside it.
function(engine_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC engine_options ${M_DEPS})
endfunction()
