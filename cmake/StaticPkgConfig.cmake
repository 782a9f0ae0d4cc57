# Imported targets of static libraries described by pkg-config files, for a cross build whose libraries are
# in a prefix of their own.

# snapwick_static_pkg_target(<target> <prefix> <module>...) defines <target> as the modules' static
# libraries, with everything that `pkg-config --static` says they need after them (their private libraries,
# such as x264 after libavcodec, and Windows' own, such as bcrypt). pkg-config reads only
# <prefix>/lib/pkgconfig, never the machine's own .pc files. A library of the prefix is named by its full
# path, so that the linker can take no other of the name (a DLL's import library, say); the rest stay -l
# names for the compiler's own folders.
function(snapwick_static_pkg_target target prefix)
  set(modules ${ARGN})
  string(MAKE_C_IDENTIFIER "SNAPWICK_STATIC_${target}" variable_prefix)
  string(TOUPPER "${variable_prefix}" variable_prefix)

  set(saved_libdir "$ENV{PKG_CONFIG_LIBDIR}")
  set(saved_path "$ENV{PKG_CONFIG_PATH}")
  set(saved_sysroot "$ENV{PKG_CONFIG_SYSROOT_DIR}")
  set(ENV{PKG_CONFIG_LIBDIR} "${prefix}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  pkg_check_modules(${variable_prefix} REQUIRED QUIET NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH ${modules})
  set(ENV{PKG_CONFIG_LIBDIR} "${saved_libdir}")
  set(ENV{PKG_CONFIG_PATH} "${saved_path}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${saved_sysroot}")

  set(libraries "")
  foreach(library IN LISTS ${variable_prefix}_STATIC_LIBRARIES)
    set(path "")
    foreach(directory IN LISTS ${variable_prefix}_STATIC_LIBRARY_DIRS)
      if(NOT path AND EXISTS "${directory}/lib${library}.a")
        set(path "${directory}/lib${library}.a")
      endif()
    endforeach()
    if(path)
      list(APPEND libraries "${path}")
    else()
      list(APPEND libraries "${library}")
    endif()
  endforeach()
  foreach(module IN LISTS modules)
    string(REGEX REPLACE "^lib" "" name "${module}")
    if(NOT "${prefix}/lib/lib${name}.a" IN_LIST libraries)
      message(FATAL_ERROR "pkg-config's ${module} in ${prefix} names no static lib${name}.a there")
    endif()
  endforeach()

  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${${variable_prefix}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${variable_prefix}_STATIC_CFLAGS_OTHER}"
    INTERFACE_LINK_LIBRARIES "${libraries}"
    INTERFACE_LINK_OPTIONS "${${variable_prefix}_STATIC_LDFLAGS_OTHER}")
  message(STATUS "${target}: ${libraries}")
endfunction()
