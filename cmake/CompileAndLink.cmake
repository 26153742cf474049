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
  <fmt/format.h> <fmt/xchar.h> <pugixml.hpp>)
