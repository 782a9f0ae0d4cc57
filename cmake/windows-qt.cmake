# The toolchain of the whole Windows program: Qt and libjpeg, built statically for mingw-w64, come from the
# prefix that scripts/build-windows-deps.sh builds once per machine. Qt's own toolchain file is loaded from
# there (it tells CMake where the prefix's packages are and where Qt's host tools are), and it loads
# mingw-w64.cmake beside this file for the compilers.
if(NOT SNAPWICK_WINDOWS_DEPS)
  set(SNAPWICK_WINDOWS_DEPS "$ENV{SNAPWICK_WINDOWS_DEPS}")
endif()
if(NOT SNAPWICK_WINDOWS_DEPS)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-windows-deps.sh --print-prefix
                  OUTPUT_VARIABLE SNAPWICK_WINDOWS_DEPS OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT EXISTS "${SNAPWICK_WINDOWS_DEPS}/.snapwick-complete")
  message(FATAL_ERROR "No complete Qt and libjpeg for Windows in ${SNAPWICK_WINDOWS_DEPS}: "
                      "run scripts/build-windows-deps.sh first")
endif()
# The nested configures of try_compile read this file again; they find the prefix here without asking apt.
set(ENV{SNAPWICK_WINDOWS_DEPS} "${SNAPWICK_WINDOWS_DEPS}")
set(SNAPWICK_WINDOWS_DEPS "${SNAPWICK_WINDOWS_DEPS}" CACHE PATH "Prefix of the static Qt and libjpeg for Windows")

set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
include(${SNAPWICK_WINDOWS_DEPS}/lib/cmake/Qt6/qt.toolchain.cmake)
