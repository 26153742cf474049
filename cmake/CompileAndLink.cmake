# Compiler and linker settings that keep a build from nothing quick and its folder small.

# Debug information goes into a .dwo file beside each object: the linker copies none of it
# into the programs, so links stay short and programs small; gdb finds the .dwo files through
# the names the objects carry. -gz compresses it (zlib), to less than half the size.
add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf> $<$<CONFIG:RelWithDebInfo,Debug>:-gz>)

# The fastest linker at hand (mold, else lld, else gold, else the default one), with an index
# of the debug information so that gdb starts without reading all of it.
include(CheckLinkerFlag)
foreach(linker mold lld gold)
  check_linker_flag(CXX -fuse-ld=${linker} KIRROW_HAVE_LINKER_${linker})
  if(KIRROW_HAVE_LINKER_${linker})
    add_link_options(-fuse-ld=${linker} $<$<CONFIG:RelWithDebInfo,Debug>:-Wl,--gdb-index>)
    break()
  endif()
endforeach()

# Standard and library headers the engine's sources nearly all include, compiled once per
# set of compile flags (the engine's, the test programs').
set(KIRROW_PRECOMPILED_HEADERS
  <string> <string_view> <vector> <memory> <map> <unordered_map> <functional>
  <mutex> <atomic> <optional> <cstdint> <algorithm>
  <fmt/format.h> <fmt/xchar.h> <pugixml.hpp> ${PROJECT_SOURCE_DIR}/src/foundation/WideFormat.h)

# Unity build: the sources of one folder are compiled together, a few at a time, so that the
# headers they share are read and the precompiled headers loaded once per batch instead of
# once per file. Batches follow the folders, so a file-local name need only be distinct within
# its folder, and a change to one file rebuilds only its batch. Sources given
# SKIP_UNITY_BUILD_INCLUSION (their own include folders) are compiled alone.
# KIRROW_UNITY_BATCH=0 compiles every source alone (for finding an include a file forgot).
set(KIRROW_UNITY_BATCH 8 CACHE STRING "Sources of one folder compiled together (0: each alone)")
function(kirrow_unity_by_folder target base)
  if(KIRROW_UNITY_BATCH LESS_EQUAL 0)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(sources ${ARGN})
  list(SORT sources)
  set(folder_before "")
  foreach(source ${sources})
    get_filename_component(folder ${source} DIRECTORY)
    file(RELATIVE_PATH folder_name ${base} ${folder})
    string(MAKE_C_IDENTIFIER "${target}_${folder_name}" group)
    if(NOT folder STREQUAL folder_before)
      set(folder_before ${folder})
      # Batches of about equal size: n files make ceil(n / KIRROW_UNITY_BATCH) batches.
      file(GLOB siblings ${folder}/*.cpp)
      set(count 0)
      foreach(sibling ${siblings})
        if(sibling IN_LIST sources)
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
      math(EXPR batches "(${count} + ${KIRROW_UNITY_BATCH} - 1) / ${KIRROW_UNITY_BATCH}")
      set(index 0)
    endif()
    math(EXPR batch "${index} * ${batches} / ${count}")
    math(EXPR index "${index} + 1")
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${group}_${batch}")
  endforeach()
endfunction()
