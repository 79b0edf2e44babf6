# Compiler and linker settings for every program of the build.
#
# CLUSTOMAT_HARDENING (on by default) gives what Debian's dpkg-buildflags
# gives its packages with hardening=+all: a strong stack protector,
# _FORTIFY_SOURCE=2 where the code is optimised (it needs -O1 and above),
# format-string checks, full RELRO with immediate binding, and
# position-independent executables. Sanitizer builds turn it off: the
# sanitizers intercept the plain library calls, which the fortified
# wrappers would go around.
#
# Independently of that switch, the source and build folders are mapped to
# fixed names in debug information and __FILE__, and resources are embedded
# without file times, so that where and when a tree was checked out and built
# leaves no trace in its programs: two builds give the same bytes.

option(CLUSTOMAT_HARDENING "Build every program with the hardening flags Debian uses" ON)

add_compile_options(
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
  # Warns of __DATE__ and __TIME__, which would differ from build to build.
  -Wdate-time)
# Resources carry no file times (rcc's format 2 stores each file's), so a
# fresh checkout gives the same program as an old one.
set(CMAKE_AUTORCC_OPTIONS --format-version 1)
cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${CMAKE_BINARY_DIR}" build_inside_source)
if(NOT build_inside_source)
  add_compile_options("-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
endif()

if(CLUSTOMAT_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(
    -fstack-protector-strong
    -Wformat -Werror=format-security
    # A compiler that fortifies on its own would warn about a redefinition.
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
