# The libraries that recordings are encoded with, as three targets:
#   Snapwick::Gif         giflib
#   Snapwick::ImageQuant  libimagequant, which picks a GIF frame's 256 colours when it has more
#   Snapwick::Video       FFmpeg's libavformat, libavcodec and libavutil (H.264 through libx264)
# On Linux they are the system's shared libraries; the Windows build finds static ones in its own prefix.
find_package(PkgConfig REQUIRED)
find_package(GIF REQUIRED)
pkg_check_modules(SNAPWICK_IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(SNAPWICK_VIDEO REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)

add_library(Snapwick::Gif ALIAS GIF::GIF)
add_library(Snapwick::ImageQuant ALIAS PkgConfig::SNAPWICK_IMAGEQUANT)
add_library(Snapwick::Video ALIAS PkgConfig::SNAPWICK_VIDEO)
