# game_assets(<target> SPECS <folder>... OUTPUT_DIR <folder> [OUTPUTS <variable>])
#
# Generates the art and sounds of the spec folders into OUTPUT_DIR as build steps: each
# "<stem>.art" becomes "<stem>_0.png" ... "<stem>_<frames-1>.png" (tarnwick-artgen) and each
# "<stem>.sfx" becomes "<stem>.wav" (tarnwick-sfxgen). <target> builds them all as part of `all`;
# make the step that reads them (the data build) depend on it. OUTPUTS receives the file list.
# A sprite's frame count is read from its spec's `sprite` line here, so editing a .art file
# re-runs CMake; adding or removing a spec is noticed by the folder globs. Folders are not
# searched recursively; two specs of one stem and kind in different folders stop CMake.
#
#   game_assets(game_assets SPECS ${PROJECT_SOURCE_DIR}/game/data/art
#                                 ${PROJECT_SOURCE_DIR}/game/data/sounds
#               OUTPUT_DIR ${CMAKE_BINARY_DIR}/game/data/assets OUTPUTS asset_files)
#   add_custom_command(OUTPUT ... COMMAND tarnwick-build ... DEPENDS ${asset_files} ...)
# Stops when a second spec would write a file that an earlier one already writes.
function(_game_assets_claim outputs spec file)
  if(file IN_LIST outputs)
    message(FATAL_ERROR "game_assets: ${spec} would write ${file}, as another spec does")
  endif()
endfunction()

function(game_assets target)
  cmake_parse_arguments(A "" "OUTPUT_DIR;OUTPUTS" "SPECS" ${ARGN})
  if(NOT A_OUTPUT_DIR OR NOT A_SPECS OR A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "game_assets(${target} SPECS <folder>... OUTPUT_DIR <folder> [OUTPUTS <var>])")
  endif()
  set(outputs)
  foreach(folder IN LISTS A_SPECS)
    file(GLOB art_specs CONFIGURE_DEPENDS ${folder}/*.art)
    file(GLOB sound_specs CONFIGURE_DEPENDS ${folder}/*.sfx)
    foreach(spec IN LISTS art_specs)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${spec})
      file(STRINGS ${spec} header REGEX "^[ \t]*sprite[ \t]")
      set(frames 1)
      if(header MATCHES "[ \t]frames=\"?([0-9]+)")
        set(frames ${CMAKE_MATCH_1})
      endif()
      get_filename_component(stem ${spec} NAME_WLE)
      _game_assets_claim("${outputs}" ${spec} ${A_OUTPUT_DIR}/${stem}_0.png)
      set(pngs)
      math(EXPR last "${frames} - 1")
      foreach(frame RANGE ${last})
        list(APPEND pngs ${A_OUTPUT_DIR}/${stem}_${frame}.png)
      endforeach()
      add_custom_command(OUTPUT ${pngs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
        COMMAND tarnwick-artgen ${spec} ${A_OUTPUT_DIR}
        DEPENDS tarnwick-artgen ${spec}
        COMMENT "Drawing ${stem}")
      list(APPEND outputs ${pngs})
    endforeach()
    foreach(spec IN LISTS sound_specs)
      get_filename_component(stem ${spec} NAME_WLE)
      set(wav ${A_OUTPUT_DIR}/${stem}.wav)
      _game_assets_claim("${outputs}" ${spec} ${wav})
      add_custom_command(OUTPUT ${wav}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
        COMMAND tarnwick-sfxgen ${spec} ${A_OUTPUT_DIR}
        DEPENDS tarnwick-sfxgen ${spec}
        COMMENT "Synthesising ${stem}")
      list(APPEND outputs ${wav})
    endforeach()
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  if(A_OUTPUTS)
    set(${A_OUTPUTS} ${outputs} PARENT_SCOPE)
  endif()
endfunction()
