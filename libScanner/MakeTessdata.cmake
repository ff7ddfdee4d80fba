# Makes the tessdata folder beside the programs: links to the system's
# language data, the PDF renderer's font and the configurations the OCR tab
# names, plus our own configurations. Idempotent; a dangling link is made
# again.
#   -DSYSTEM=<system tessdata> -DOURS=<our tessdata> -DDST=<target folder>
file(MAKE_DIRECTORY ${DST}/configs)

function(lumivex_link source target)
  if(NOT EXISTS ${source})
    return()
  endif()
  if(IS_SYMLINK ${target} OR EXISTS ${target})
    file(READ_SYMLINK ${target} current)
    if(current STREQUAL source)
      return()
    endif()
    file(REMOVE ${target})
  endif()
  file(CREATE_LINK ${source} ${target} SYMBOLIC)
endfunction()

if(SYSTEM)
  file(GLOB languages ${SYSTEM}/*.traineddata)
  foreach(language ${languages})
    get_filename_component(name ${language} NAME)
    lumivex_link(${language} ${DST}/${name})
  endforeach()
  lumivex_link(${SYSTEM}/pdf.ttf ${DST}/pdf.ttf)
  foreach(config hocr pdf txt)
    lumivex_link(${SYSTEM}/configs/${config} ${DST}/configs/${config})
  endforeach()
endif()
file(GLOB ours RELATIVE ${OURS}/configs ${OURS}/configs/*)
foreach(config ${ours})
  lumivex_link(${OURS}/configs/${config} ${DST}/configs/${config})
endforeach()
