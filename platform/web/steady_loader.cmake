# Gives a package loader an id made from its package's bytes instead of the file packager's
# random one, so the same assets always make the same loader (and the same site version).
#   cmake -DLOADER=NAME.js -DDATA=NAME.data -P steady_loader.cmake
if(NOT EXISTS "${LOADER}" OR NOT EXISTS "${DATA}")
  message(FATAL_ERROR "usage: cmake -DLOADER=NAME.js -DDATA=NAME.data -P steady_loader.cmake")
endif()
file(SHA256 "${DATA}" hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*" "\\1-\\2-\\3-\\4-\\5" id "${hash}")
file(READ "${LOADER}" text)
string(REGEX MATCHALL "\"package_uuid\": *\"[0-9a-f-]+\"" found "${text}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${LOADER}: ${count} package ids where one was expected")
endif()
string(REGEX REPLACE "\"package_uuid\": *\"[0-9a-f-]+\"" "\"package_uuid\": \"${id}\"" text "${text}")
file(WRITE "${LOADER}" "${text}")
