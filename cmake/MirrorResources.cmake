# Links every top-level entry of SRC into DST (a real folder, so that
# generated files can live beside the links). Idempotent.
file(MAKE_DIRECTORY ${DST})
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
foreach(e ${entries})
  if(NOT EXISTS ${DST}/${e} AND NOT IS_SYMLINK ${DST}/${e})
    file(CREATE_LINK ${SRC}/${e} ${DST}/${e} SYMBOLIC)
  endif()
endforeach()
