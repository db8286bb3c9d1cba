# add_installer_program(<target> PKG .. VER .. ENV .. MAP_FOLDER .. BLOB_ENDPOINT ..
#                       CDN_ENDPOINT .. STATUS_ENDPOINT .. FUNCTION_KEY_FILE ..)
# Builds the installer with its settings compiled in. The function key is read from its
# file here and written only into the generated source in the build tree, which only the
# owner may read; it is never printed.
include(${CMAKE_CURRENT_LIST_DIR}/InstallerSettingsCheck.cmake)

function(add_installer_program target)
  cmake_parse_arguments(ARG "" "PKG;VER;ENV;MAP_FOLDER;BLOB_ENDPOINT;CDN_ENDPOINT;STATUS_ENDPOINT;FUNCTION_KEY_FILE" "" ${ARGN})
  installer_check_settings(VER "${ARG_VER}" MAP_FOLDER "${ARG_MAP_FOLDER}" WINDOWS "${WIN32}")
  set(INSTALLER_SETTING_PKG "${ARG_PKG}")
  set(INSTALLER_SETTING_VER "${ARG_VER}")
  set(INSTALLER_SETTING_ENV "${ARG_ENV}")
  set(INSTALLER_SETTING_MAP_FOLDER "${ARG_MAP_FOLDER}")
  set(INSTALLER_SETTING_BLOB_ENDPOINT "${ARG_BLOB_ENDPOINT}")
  set(INSTALLER_SETTING_CDN_ENDPOINT "${ARG_CDN_ENDPOINT}")
  set(INSTALLER_SETTING_STATUS_ENDPOINT "${ARG_STATUS_ENDPOINT}")
  set(INSTALLER_SETTING_FUNCTION_KEY "")
  if(ARG_FUNCTION_KEY_FILE)
    if(NOT EXISTS "${ARG_FUNCTION_KEY_FILE}")
      message(FATAL_ERROR "${target}: the function key file does not exist")
    endif()
    file(READ "${ARG_FUNCTION_KEY_FILE}" INSTALLER_SETTING_FUNCTION_KEY)
    string(STRIP "${INSTALLER_SETTING_FUNCTION_KEY}" INSTALLER_SETTING_FUNCTION_KEY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_FUNCTION_KEY_FILE}")
  endif()
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_settings/build_settings.h")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/build_settings.h.in" "${generated}"
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE @ONLY)
  if(WIN32)
    set(entry_point "${PROJECT_SOURCE_DIR}/src/platform/program_entry_win32.cpp")
  else()
    set(entry_point "${PROJECT_SOURCE_DIR}/src/platform/program_entry_posix.cpp")
  endif()
  add_executable(${target} "${PROJECT_SOURCE_DIR}/src/main.cpp" "${entry_point}"
                           "${PROJECT_SOURCE_DIR}/src/installer/compiled_settings.cpp")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${target}_settings")
  target_link_libraries(${target} PRIVATE installer_core)
  if(WIN32)
    add_windows_program_resources(${target})
    target_link_options(${target} PRIVATE -municode)  # the C runtime calls wmain
  endif()
endfunction()
