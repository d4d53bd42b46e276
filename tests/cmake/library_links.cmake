# A window library links only the layers below it: LINKS (its direct links, joined by "|") names no
# library of FORBIDDEN (joined by "|").
# Run as: cmake -DLINKS=<a|b|...> -DFORBIDDEN=<x|y|...> -P library_links.cmake
string(REPLACE "|" ";" _links "${LINKS}")
string(REPLACE "|" ";" _forbidden "${FORBIDDEN}")
set(_bad "")
foreach(l ${_links})
  foreach(f ${_forbidden})
    if(l STREQUAL f)
      list(APPEND _bad "links ${l}")
    endif()
  endforeach()
endforeach()
if(_bad)
  list(JOIN _bad "\n" _msg)
  message(FATAL_ERROR "A library links a layer above it:\n${_msg}")
endif()
