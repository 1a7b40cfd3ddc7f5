# Layers that the build enforces. There is no project-wide include path: a folder's headers are found
# only by the folder's own sources and by targets that link one of the folder's libraries. A file that
# includes a header of a folder its target does not depend on fails to compile, so the dependencies
# run one way: framework <- platform <- subsystems <- window, and components know nothing of the
# program.
#
# Each folder is staged under build/layers/<name>/<folder> as a link to its source folder, so that
# includes keep their "folder/file.h" form.

function(perimo_stage_folder folder out_var)
  string(REPLACE "/" "_" stage_name "${folder}")
  set(stage "${CMAKE_BINARY_DIR}/layers/${stage_name}")
  get_filename_component(parent "${stage}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${stage}/${folder}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${stage}/${folder}" SYMBOLIC)
  endif()
  set(${out_var} "${stage}" PARENT_SCOPE)
endfunction()

# Stages only some files of a folder (a component's contract headers) under the given name.
#   perimo_stage_files(<name> <folder> <files...> OUT <var>)
function(perimo_stage_files name folder)
  cmake_parse_arguments(S "" "OUT" "" ${ARGN})
  set(stage "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${stage}/${folder}")
  foreach(file IN LISTS S_UNPARSED_ARGUMENTS)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${folder}/${file}")
      message(FATAL_ERROR "Contract header ${folder}/${file} does not exist")
    endif()
    if(NOT EXISTS "${stage}/${folder}/${file}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}/${file}" "${stage}/${folder}/${file}" SYMBOLIC)
    endif()
  endforeach()
  set(${S_OUT} "${stage}" PARENT_SCOPE)
endfunction()

# Every library target of a directory and its subdirectories offers the folder's headers to whoever
# links it.
function(perimo_export_folder_headers directory stage)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE "${stage}")
    elseif(type MATCHES "LIBRARY$")
      target_include_directories(${target} PUBLIC "${stage}")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    perimo_export_folder_headers("${subdirectory}" "${stage}")
  endforeach()
endfunction()

# Adds one listed folder: an error when it has no CMakeLists.txt, its sources see their own folder, and
# its libraries offer it to their users.
macro(perimo_add_folder folder)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt")
    message(FATAL_ERROR "Listed folder ${folder} has no CMakeLists.txt")
  endif()
  perimo_stage_folder("${folder}" perimo_folder_stage)
  set(perimo_folder_includes "${perimo_folder_stage}")
  if("${folder}" MATCHES "^components/")
    # A component sees its own folder and the header-only handle owners, nothing of the program.
    perimo_stage_files(handle_owners framework unique_resource.h com_ptr.h critical_section.h
                       OUT perimo_owners_stage)
    list(APPEND perimo_folder_includes "${perimo_owners_stage}")
  endif()
  set_property(DIRECTORY PROPERTY INCLUDE_DIRECTORIES "${perimo_folder_includes}")
  add_subdirectory("${folder}")
  set_property(DIRECTORY PROPERTY INCLUDE_DIRECTORIES "")
  perimo_export_folder_headers("${PROJECT_SOURCE_DIR}/${folder}" "${perimo_folder_stage}")
endmacro()
