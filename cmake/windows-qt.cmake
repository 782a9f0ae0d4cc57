# The toolchain of the whole Windows program: Qt and libjpeg, built statically for mingw-w64, come from the
# prefix that scripts/build-windows-deps.sh builds once per machine. Qt's own toolchain file is loaded from
# there (it tells CMake where the prefix's packages are and where Qt's host tools are), and it loads
# mingw-w64.cmake beside this file for the compilers. The libraries that recordings are encoded with come,
# as static libraries too, from the prefix of scripts/build-windows-media.sh (see MediaLibraries.cmake).

# Sets prefix_variable to the prefix that a script builds: from the variable itself or the environment
# variable of its name if set, else from the script's --print-prefix. The prefix must be complete.
function(snapwick_windows_prefix prefix_variable script what)
  set(prefix "${${prefix_variable}}")
  if(NOT prefix)
    set(prefix "$ENV{${prefix_variable}}")
  endif()
  if(NOT prefix)
    execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/${script} --print-prefix
                    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT EXISTS "${prefix}/.snapwick-complete")
    message(FATAL_ERROR "No complete ${what} for Windows in ${prefix}: run scripts/${script} first")
  endif()
  # The nested configures of try_compile read this file again; they find the prefix here without asking apt.
  set(ENV{${prefix_variable}} "${prefix}")
  set(${prefix_variable} "${prefix}" CACHE PATH "Prefix of the static ${what} for Windows")
  set(${prefix_variable} "${prefix}" PARENT_SCOPE)
endfunction()

snapwick_windows_prefix(SNAPWICK_WINDOWS_DEPS build-windows-deps.sh "Qt and libjpeg")
snapwick_windows_prefix(SNAPWICK_WINDOWS_MEDIA build-windows-media.sh "giflib, libimagequant, x264 and FFmpeg")

set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
include(${SNAPWICK_WINDOWS_DEPS}/lib/cmake/Qt6/qt.toolchain.cmake)

# The media prefix has no CMake packages, only libraries, headers and pkg-config files: as a root of the
# search (as Qt's prefix is) find_library and find_path look into it, and pkg-config's paths in it are kept.
list(APPEND CMAKE_FIND_ROOT_PATH "${SNAPWICK_WINDOWS_MEDIA}")
