# game_data_copy(<variable> SOURCE_DIR <folder> OUTPUT_DIR <folder> PATTERNS <glob>...)
#
# Copies the text files of a game data folder (manifests, room maps) that match the patterns,
# relative to SOURCE_DIR, into the same places under OUTPUT_DIR as build steps, so that they
# stand beside the generated files (the code table's lines, the art) they name. <variable>
# receives the copies; make the data build depend on them. New files are noticed by the globs.
function(game_data_copy variable)
  cmake_parse_arguments(A "" "SOURCE_DIR;OUTPUT_DIR" "PATTERNS" ${ARGN})
  set(copies)
  foreach(pattern IN LISTS A_PATTERNS)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${A_SOURCE_DIR} ${A_SOURCE_DIR}/${pattern})
    foreach(file IN LISTS files)
      set(copy ${A_OUTPUT_DIR}/${file})
      add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E copy ${A_SOURCE_DIR}/${file} ${copy}
        DEPENDS ${A_SOURCE_DIR}/${file}
        COMMENT "Copying ${file}")
      list(APPEND copies ${copy})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES copies)
  set(${variable} ${copies} PARENT_SCOPE)
endfunction()
