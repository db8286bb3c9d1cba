# The Windows build: Windows 10 API level, the application manifest in every program, and
# test programs run under Wine when cross-built.
enable_language(RC)
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# add_windows_manifest(<target>): compiles the application manifest into the program:
# UTF-8 as the active code page, long paths, no elevation, Windows 10 and 11.
function(add_windows_manifest target)
  target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/windows/manifest.rc")
endfunction()

if(CMAKE_CROSSCOMPILING)
  # CTest and test discovery run every program through Wine, in a Wine prefix of this
  # build folder's own.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/wine-run;${PROJECT_BINARY_DIR}/wine-prefix")
endif()
