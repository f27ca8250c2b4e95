# System libraries, each wrapped once as an imported target (installed by scripts/setup.sh).

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)

if(ENGINE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ENGINE_BENCH)
  find_package(benchmark REQUIRED)
endif()
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
add_library(utf8proc::utf8proc ALIAS PkgConfig::UTF8PROC)
# PCRE 8, the 8-bit library: the object runtime's regular expressions.
pkg_check_modules(PCRE REQUIRED IMPORTED_TARGET libpcre)
add_library(pcre::pcre ALIAS PkgConfig::PCRE)
# SDL2 serves the window, input, audio and GL context layers in src/platform.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# libcurl serves the HTTP transfer layer in src/platform.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(SDL2::SDL2 ALIAS PkgConfig::SDL2)
# Xlib's headers only, never linked: the key state of an unfocused window is read through the
# libX11 that SDL's x11 driver has already brought into the process.
find_package(X11 REQUIRED)
add_library(X11::headers INTERFACE IMPORTED)
set_target_properties(X11::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${X11_INCLUDE_DIR}")
# Ogg Vorbis: the engine decodes with the integer decoder over libogg. libvorbis exports the
# same vorbis_* names, so only the test-sound encoder and the decode benchmark's reference
# program link it; no engine library or engine test does.
pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec ogg)
add_library(tremor::tremor ALIAS PkgConfig::VORBISIDEC)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
add_library(ogg::ogg ALIAS PkgConfig::OGG)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
add_library(vorbis::enc ALIAS PkgConfig::VORBISENC)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
add_library(vorbis::file ALIAS PkgConfig::VORBISFILE)
# Box2D 2.4: rigid bodies for physics (Debian's package keeps its asserts: validate inputs
# before calling it). Its config file makes the imported target box2d::box2d.
find_package(box2d 2.4 REQUIRED CONFIG)

# Image codecs: libpng 1.6, libjpeg-turbo's 6.2 API, giflib 5.2 (no pkg-config file).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_library(GIF_LIBRARY NAMES gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(giflib::giflib UNKNOWN IMPORTED)
set_target_properties(giflib::giflib PROPERTIES IMPORTED_LOCATION "${GIF_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${GIF_INCLUDE_DIR}")
# FreeType 2.12: fonts added from font files at run time (imported target Freetype::Freetype).
find_package(Freetype REQUIRED)
