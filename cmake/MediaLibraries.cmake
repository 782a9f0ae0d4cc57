# The libraries that recordings are encoded with, as three targets:
#   Snapwick::Gif         giflib
#   Snapwick::ImageQuant  libimagequant, which picks a GIF frame's 256 colours when it has more
#   Snapwick::Video       FFmpeg's libavformat, libavcodec and libavutil (H.264 through libx264)
# On Linux they are the system's shared libraries; the Windows build finds static ones in its own prefix.
find_package(PkgConfig REQUIRED)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/StaticPkgConfig.cmake)
  if(NOT EXISTS "${SNAPWICK_WINDOWS_MEDIA}/.snapwick-complete")
    message(FATAL_ERROR "No media libraries for Windows in \"${SNAPWICK_WINDOWS_MEDIA}\": "
                        "configure with cmake/windows-qt.cmake as the toolchain (the windows preset)")
  endif()
  snapwick_static_pkg_target(Snapwick::Gif "${SNAPWICK_WINDOWS_MEDIA}" gif)
  snapwick_static_pkg_target(Snapwick::ImageQuant "${SNAPWICK_WINDOWS_MEDIA}" imagequant)
  snapwick_static_pkg_target(Snapwick::Video "${SNAPWICK_WINDOWS_MEDIA}" libavformat libavcodec libavutil)
  return()
endif()

find_package(GIF REQUIRED)
pkg_check_modules(SNAPWICK_IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(SNAPWICK_VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)

add_library(Snapwick::Gif ALIAS GIF::GIF)
add_library(Snapwick::ImageQuant ALIAS PkgConfig::SNAPWICK_IMAGEQUANT)
add_library(Snapwick::Video ALIAS PkgConfig::SNAPWICK_VIDEO)
