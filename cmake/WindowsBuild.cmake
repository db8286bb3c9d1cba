# The Windows build: Windows 10 API level, the application manifest in every program, the
# version resource in the installer, winhttp and bcrypt loaded on first use, and test
# programs run under Wine when cross-built.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# add_windows_manifest(<target>): compiles the application manifest into the program:
# UTF-8 as the active code page, long paths, no elevation, Windows 10 and 11.
function(add_windows_manifest target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/windows/manifest.rc")
endfunction()

# The version resource: what Explorer shows, and what deployment detection rules and
# publisher rules read. The version is project(VERSION) with the build's number as its
# fourth part; the publisher's names are settings of the build.
set(INSTALLER_BUILD_NUMBER "0" CACHE STRING "the build's number, the fourth part of the program's version (0 to 65535)")
set(INSTALLER_COMPANY_NAME "" CACHE STRING "the version resource's CompanyName")
set(INSTALLER_LEGAL_COPYRIGHT "" CACHE STRING "the version resource's LegalCopyright")
if(NOT INSTALLER_BUILD_NUMBER MATCHES "^[0-9]+$" OR INSTALLER_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "INSTALLER_BUILD_NUMBER is \"${INSTALLER_BUILD_NUMBER}\": it must be a number from 0 to 65535")
endif()
math(EXPR INSTALLER_BUILD_NUMBER_VALUE "${INSTALLER_BUILD_NUMBER}")  # without leading zeros
set(INSTALLER_FILE_VERSION "${PROJECT_VERSION}.${INSTALLER_BUILD_NUMBER_VALUE}")
set(INSTALLER_VERSION_COMMA
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${INSTALLER_BUILD_NUMBER_VALUE}")
# A quote inside a resource string is written twice.
string(REPLACE "\"" "\"\"" INSTALLER_RC_COMPANY_NAME "${INSTALLER_COMPANY_NAME}")
string(REPLACE "\"" "\"\"" INSTALLER_RC_LEGAL_COPYRIGHT "${INSTALLER_LEGAL_COPYRIGHT}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/windows/version.rc.in" "${PROJECT_BINARY_DIR}/windows/version.rc" @ONLY)

# add_windows_program_resources(<target>): the installer's resources: the manifest and the
# version resource.
function(add_windows_program_resources target)
  add_windows_manifest(${target})
  target_sources(${target} PRIVATE "${PROJECT_BINARY_DIR}/windows/version.rc")
endfunction()

# winhttp.dll and bcrypt.dll are not among the system's known libraries: imported the
# ordinary way, the loader would look for them in the program's folder first, before any
# code of ours runs, and load files of those names planted there. Their functions are
# therefore delay-loaded: each library is loaded on its first call, after the entry point
# has restricted library search to the system folder.
#
# add_delay_loaded_library(<name> <dll>): the imported target delay_loaded_<name>, a
# delay-load import library made from MinGW's own import library lib<name>.a, so that it
# names every function the system library has.
string(REGEX REPLACE "nm$" "dlltool" dlltool_beside_nm "${CMAKE_NM}")
find_program(MINGW_DLLTOOL NAMES "${dlltool_beside_nm}" dlltool REQUIRED)
function(add_delay_loaded_library name dll)
  find_library(import_library_${name} NAMES lib${name}.a ${name} REQUIRED)
  set(def "${PROJECT_BINARY_DIR}/windows/${name}.def")
  set(delayed "${PROJECT_BINARY_DIR}/windows/lib${name}_delayed.a")
  execute_process(COMMAND "${CMAKE_NM}" "${import_library_${name}}" OUTPUT_VARIABLE symbols
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_]+" imports "${symbols}")
  list(TRANSFORM imports REPLACE " I __imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(SORT imports)
  list(JOIN imports "\n  " exports)
  file(CONFIGURE OUTPUT "${def}" CONTENT "LIBRARY ${dll}\nEXPORTS\n  ${exports}\n")
  if(NOT EXISTS "${delayed}" OR "${def}" IS_NEWER_THAN "${delayed}")
    execute_process(COMMAND "${MINGW_DLLTOOL}" --input-def "${def}" --dllname ${dll} --output-delaylib "${delayed}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_library(delay_loaded_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(delay_loaded_${name} PROPERTIES IMPORTED_LOCATION "${delayed}")
endfunction()
add_delay_loaded_library(winhttp WINHTTP.dll)
add_delay_loaded_library(bcrypt bcrypt.dll)

if(CMAKE_CROSSCOMPILING)
  # CTest and test discovery run every program through Wine, in a Wine prefix of this
  # build folder's own.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run;${PROJECT_BINARY_DIR}/wine-prefix")
endif()
