# Copies a game folder (SOURCE) into its staged copy (STAGE) beside the program, keeping what
# the player made there. The staged game's write folder is the game folder itself, so the
# engine rewrites its settings.xml with the player's choices (text speed, volumes, window) and
# keeps saves, screenshots and debug.txt beside it. Every other file is copied over on each
# staging; settings.xml only when the source's own settings.xml changed since the last
# staging (the game maker's edit wins then), recorded by its hash in a stamp file.
#   cmake -DSOURCE=<games/x> -DSTAGE=<build/stage/x> -P StageGame.cmake
if(NOT SOURCE OR NOT STAGE)
  message(FATAL_ERROR "StageGame.cmake needs SOURCE and STAGE")
endif()

set(settings_name settings.xml)
set(stamp ${STAGE}.settings-source-hash)

file(GLOB_RECURSE entries RELATIVE ${SOURCE} LIST_DIRECTORIES false ${SOURCE}/*)
foreach(entry ${entries})
  if(entry STREQUAL settings_name)
    continue()
  endif()
  get_filename_component(folder ${STAGE}/${entry} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${SOURCE}/${entry} ${STAGE}/${entry} ONLY_IF_DIFFERENT)
endforeach()

if(EXISTS ${SOURCE}/${settings_name})
  file(SHA256 ${SOURCE}/${settings_name} source_hash)
  set(staged_hash "")
  if(EXISTS ${stamp})
    file(READ ${stamp} staged_hash)
    string(STRIP "${staged_hash}" staged_hash)
  endif()
  if(NOT EXISTS ${STAGE}/${settings_name} OR NOT staged_hash STREQUAL source_hash)
    file(MAKE_DIRECTORY ${STAGE})
    file(COPY_FILE ${SOURCE}/${settings_name} ${STAGE}/${settings_name})
    file(WRITE ${stamp} "${source_hash}\n")
  endif()
endif()
