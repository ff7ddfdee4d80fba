cmake_minimum_required(VERSION 3.25)
# Links every top-level entry of SRC into DST (a real folder, so that
# generated files can live beside the links), except those listed in SKIP
# (separated by commas). Idempotent.
string(REPLACE "," ";" SKIP "${SKIP}")
file(MAKE_DIRECTORY ${DST})
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(e ${entries})
  if(e IN_LIST SKIP)
    continue()
  endif()
  if(NOT EXISTS ${DST}/${e} AND NOT IS_SYMLINK ${DST}/${e})
    file(CREATE_LINK ${SRC}/${e} ${DST}/${e} SYMBOLIC)
  endif()
endforeach()
