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

# The include paths keep a folder from using a folder it does not link; this keeps the links themselves
# pointing one way. A target of a listed folder may link the libraries of its own folder and of folders
# listed before it, never of one listed after it. The test support (testing/) lies beside the layers:
# every program may link it (each folder's test programs do). Libraries defined outside the listed
# folders (contracts, resource ids, GoogleTest) may be linked by anyone.
#   perimo_check_layers(<folders in layer order...>)
function(perimo_collect_folder_targets directory out_var)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(imported DIRECTORY "${directory}" PROPERTY IMPORTED_TARGETS)
  list(APPEND targets ${imported})
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    perimo_collect_folder_targets("${subdirectory}" sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out_var} "${targets}" PARENT_SCOPE)
endfunction()

function(perimo_check_layers)
  set(folders ${ARGN})
  list(LENGTH folders folder_count)
  math(EXPR last "${folder_count} - 1")
  # Which folder defines each target.
  foreach(index RANGE ${last})
    list(GET folders ${index} folder)
    perimo_collect_folder_targets("${PROJECT_SOURCE_DIR}/${folder}" targets)
    set(folder_targets_${index} "${targets}")
    foreach(target IN LISTS targets)
      set(layer_of_${target} ${index})
    endforeach()
  endforeach()
  set(violations "")
  foreach(index RANGE ${last})
    list(GET folders ${index} folder)
    foreach(target IN LISTS folder_targets_${index})
      get_target_property(type ${target} TYPE)
      get_target_property(imported ${target} IMPORTED)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT imported)
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      list(REMOVE_DUPLICATES links)
      foreach(link IN LISTS links)
        # Links made from another directory carry that directory's marker; $<LINK_ONLY:x> is x.
        string(REGEX REPLACE "::@\\(.*\\)$" "" link "${link}")
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(NOT DEFINED layer_of_${link})
          continue()
        endif()
        set(linked_index ${layer_of_${link}})
        if(linked_index LESS_EQUAL index)
          continue()
        endif()
        list(GET folders ${linked_index} linked_folder)
        if(linked_folder STREQUAL "testing" AND type STREQUAL "EXECUTABLE")
          continue()
        endif()
        string(APPEND violations "\n  ${folder}: ${target} links ${link} of ${linked_folder}, which lies above it")
      endforeach()
    endforeach()
  endforeach()
  if(violations)
    message(FATAL_ERROR "Layer check: a folder links a library of a folder listed after it in "
                        "PERIMO_FOLDERS:${violations}")
  endif()
endfunction()
