# installer_check_settings(VER <letter> MAP_FOLDER <path> WINDOWS <bool>)
# Refuses build settings that would make a wrong installer:
# - a dataset letter other than A or B: the clean-up keeps only ADATASET and BDATASET, so
#   any other letter would delete the dataset that was just installed;
# - a map folder that is not absolute: the extraction's guard compares entry paths with
#   it, and a relative folder such as ".." would let entries leave it. On Windows the
#   folder names its volume whole: "C:\...", "\\server\share\...", "\\?\C:\..." or
#   "\\?\UNC\server\share\..." ("\MapData" depends on the current drive).
# Run as a script (cmake -DVER=.. -DMAP_FOLDER=.. -DWINDOWS=.. -P thisfile) it checks those.
function(installer_check_settings)
  cmake_parse_arguments(ARG "" "VER;MAP_FOLDER;WINDOWS" "" ${ARGN})
  if(NOT ARG_VER MATCHES "^[AB]$")
    message(FATAL_ERROR "INSTALLER_VER is \"${ARG_VER}\": the dataset letter must be A or B "
                        "(the clean-up keeps only the ADATASET and BDATASET folders)")
  endif()
  if(ARG_WINDOWS)
    set(sep "[\\/]")
    set(element "[^\\/]+")
    if(ARG_MAP_FOLDER MATCHES "^${sep}${sep}[?.]${sep}[Uu][Nn][Cc](${sep}|$)")
      set(absolute "^${sep}${sep}[?.]${sep}[Uu][Nn][Cc]${sep}${element}${sep}${element}")
    else()
      set(absolute "^([A-Za-z]:${sep}|${sep}${sep}${element}${sep}${element})")
    endif()
    set(example "C:\\MapData")
  else()
    set(absolute "^/")
    set(example "/var/lib/MapData")
  endif()
  if(NOT ARG_MAP_FOLDER MATCHES "${absolute}")
    message(FATAL_ERROR "INSTALLER_MAP_FOLDER is \"${ARG_MAP_FOLDER}\": the map folder must be an "
                        "absolute path (such as ${example})")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  installer_check_settings(VER "${VER}" MAP_FOLDER "${MAP_FOLDER}" WINDOWS "${WINDOWS}")
endif()
