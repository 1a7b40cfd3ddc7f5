# Builds one language pack DLL from a UTF-8 text source and a folder of pictures.
#
#   perimo_add_language_pack(<target> TEXTS <file> [PICTURES <folder>] [OUTPUT_NAME <name>]
#                            [OUTPUT_DIRECTORY <folder>] [VERSION_RC <file>] [WITHOUT_PICTURE_EXPORT])
#
# The texts and the picture numbers become RCDATA tables, the pictures JPG and BITMAP resources (see
# tools/make_pack_rc.py). VERSION_RC replaces the project's version resource (tests use it for packs of
# another version); WITHOUT_PICTURE_EXPORT leaves out GetBitmapId.
include_guard(GLOBAL)

find_program(PERIMO_PYTHON NAMES python3 REQUIRED)
set(PERIMO_LANGUAGE_PACKS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Folder of the language pack sources")

function(perimo_add_language_pack target)
  cmake_parse_arguments(P "WITHOUT_PICTURE_EXPORT" "TEXTS;PICTURES;OUTPUT_NAME;OUTPUT_DIRECTORY;VERSION_RC" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(generator ${PERIMO_LANGUAGE_PACKS_DIR}/tools/make_pack_rc.py)
  set(args --texts ${P_TEXTS} --out-dir ${out})
  set(depends ${P_TEXTS} ${generator})
  if(P_PICTURES)
    set(list ${PERIMO_LANGUAGE_PACKS_DIR}/pictures.txt)
    file(GLOB picture_files ${P_PICTURES}/*.jpg ${P_PICTURES}/*.bmp)
    list(APPEND args --picture-list ${list} --picture-dir ${P_PICTURES})
    list(APPEND depends ${list} ${picture_files})
  endif()
  add_custom_command(
    OUTPUT ${out}/pack.rc ${out}/texts.bin ${out}/pictures.bin
    COMMAND ${PERIMO_PYTHON} ${generator} ${args}
    DEPENDS ${depends}
    COMMENT "Language pack resources for ${target}"
    VERBATIM)

  add_library(${target} SHARED ${PERIMO_LANGUAGE_PACKS_DIR}/language_pack.cpp ${out}/pack.rc)
  target_link_libraries(${target} PRIVATE perimo_language_contract)
  # windres does not see that the script's binary inputs changed (the tables and the picture files it
  # includes); name them explicitly.
  set(binary_inputs ${out}/texts.bin ${out}/pictures.bin)
  if(P_PICTURES)
    list(APPEND binary_inputs ${picture_files})
  endif()
  set_source_files_properties(${out}/pack.rc PROPERTIES OBJECT_DEPENDS "${binary_inputs}")
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(P_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
  if(P_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIRECTORY})
  endif()
  if(P_WITHOUT_PICTURE_EXPORT)
    target_compile_definitions(${target} PRIVATE LANGUAGE_PACK_WITHOUT_PICTURES)
  endif()
  # Undecorated export names in the 32-bit build too, as GetProcAddress asks for them.
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  if(P_VERSION_RC)
    target_sources(${target} PRIVATE ${P_VERSION_RC})
  else()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    perimo_add_version_resource(${target} "Perimo language pack" "${name}.dll")
  endif()
endfunction()
