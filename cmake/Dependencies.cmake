# Libraries from Debian's packages (see scripts/deps.sh for the package names).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

if(ORMI_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORMI_BENCH)
  find_package(benchmark REQUIRED)
endif()

find_package(CLI11 CONFIG REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)
add_library(ormi_ext_gif INTERFACE)
target_include_directories(ormi_ext_gif INTERFACE ${GIF_INCLUDE_DIR})
target_link_libraries(ormi_ext_gif INTERFACE ${GIF_LIBRARY})
add_library(ext::gif ALIAS ormi_ext_gif)

# Boost.Beast on Asio, header-only: the web server's connections and HTTP
# parser. Beast's texts are std::string_view, as everywhere else here.
find_package(Boost 1.74 REQUIRED)
add_library(ormi_ext_beast INTERFACE)
target_compile_definitions(ormi_ext_beast INTERFACE BOOST_BEAST_USE_STD_STRING_VIEW
                                                    BOOST_ASIO_NO_DEPRECATED)
target_link_libraries(ormi_ext_beast INTERFACE Boost::headers Threads::Threads)
add_library(ext::beast ALIAS ormi_ext_beast)

# cpp-httplib, for the tests' and the load tool's HTTP client only: the
# program itself does not link it. It is a compiled library here: its
# classes must be seen with the options it was built with (TLS, zlib and
# brotli support change their layout), which its pkg-config file carries.
if(ORMI_TESTS OR ORMI_BENCH)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(ormi_ext_httplib INTERFACE)
  target_compile_definitions(ormi_ext_httplib INTERFACE CPPHTTPLIB_USE_POLL)
  target_link_libraries(ormi_ext_httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)
  add_library(ext::httplib ALIAS ormi_ext_httplib)
endif()

# Test and benchmark oracles only: the program itself never links them.
if(ORMI_TESTS OR ORMI_BENCH)
  pkg_check_modules(SWE REQUIRED IMPORTED_TARGET swe)
  add_library(ext::swe ALIAS PkgConfig::SWE)
  find_path(CCTZ_INCLUDE_DIR cctz/time_zone.h REQUIRED)
  find_library(CCTZ_LIBRARY cctz REQUIRED)
  add_library(ormi_ext_cctz INTERFACE)
  target_include_directories(ormi_ext_cctz INTERFACE ${CCTZ_INCLUDE_DIR})
  target_link_libraries(ormi_ext_cctz INTERFACE ${CCTZ_LIBRARY})
  add_library(ext::cctz ALIAS ormi_ext_cctz)
  set(ORMI_SWE_EPHE_DIR /usr/share/libswe/ephe CACHE PATH "Swiss Ephemeris data files")
  # JPL's DE405 (casacore-data-jpl-de405), which the built-in fits follow
  # over 1962-2058: the fit test reads it back.
  set(ORMI_DE405_DIR /usr/share/casacore/data/ephemerides/DE405
      CACHE PATH "casacore's DE405 table")
endif()

# The feed addresses are sealed with libsodium's authenticated encryption.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(ext::sodium ALIAS PkgConfig::SODIUM)
