# Debian's hardening, as dpkg-buildflags gives it with hardening=+all:
# fortified glibc calls (_FORTIFY_SOURCE, which needs optimisation), the
# stack protector, format checks, and read-only relocations bound at start
# (-z relro -z now). The build type keeps choosing the optimisation and the
# debugging information. Sanitized trees go without: the sanitizers replace
# the fortified calls with their own.
# A target that sets its own options (which drops these) adds
# LUMIVEX_HARDENING_COMPILE_OPTIONS and LUMIVEX_HARDENING_LINK_OPTIONS back.
option(LUMIVEX_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
set(LUMIVEX_HARDENING_COMPILE_OPTIONS "")
set(LUMIVEX_HARDENING_LINK_OPTIONS "")
if(NOT LUMIVEX_HARDENING OR LUMIVEX_SANITIZE OR LUMIVEX_FUZZ OR LUMIVEX_TSAN)
  return()
endif()

find_program(LUMIVEX_DPKG_BUILDFLAGS dpkg-buildflags)
if(LUMIVEX_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${LUMIVEX_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(LUMIVEX_HARDENING_${kind} ${value})
  endforeach()
else()
  # The same flags where dpkg is not installed.
  set(LUMIVEX_HARDENING_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
  set(LUMIVEX_HARDENING_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(LUMIVEX_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()
# Optimisation, debugging information and the prefix map (which names the
# folder dpkg-buildflags ran in) stay the build type's and the tree's.
list(FILTER LUMIVEX_HARDENING_CXXFLAGS EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
foreach(flag ${LUMIVEX_HARDENING_CPPFLAGS})
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    list(APPEND LUMIVEX_HARDENING_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    list(APPEND LUMIVEX_HARDENING_COMPILE_OPTIONS ${flag})
  endif()
endforeach()
list(APPEND LUMIVEX_HARDENING_COMPILE_OPTIONS ${LUMIVEX_HARDENING_CXXFLAGS})
set(LUMIVEX_HARDENING_LINK_OPTIONS ${LUMIVEX_HARDENING_LDFLAGS})
add_compile_options(${LUMIVEX_HARDENING_COMPILE_OPTIONS})
add_link_options(${LUMIVEX_HARDENING_LINK_OPTIONS})
message(STATUS "Hardening: ${LUMIVEX_HARDENING_CPPFLAGS} ${LUMIVEX_HARDENING_CXXFLAGS} ${LUMIVEX_HARDENING_LDFLAGS}")
