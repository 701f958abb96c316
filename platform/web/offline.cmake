# Writes the site's service worker: the template with this version's files and their SHA-256.
#   cmake -DSITE=DIR -DTEMPLATE=page/salon-sw.js -P offline.cmake
# The version is the hash of the list and of the worker's template, so any changed byte
# anywhere makes a new version. The packages (salon-*.data) and their loaders (the salon-*.js
# next to one) are cached when the page asks for them or hands them over, everything else on
# install, so a device never downloads the set it does not draw nor a package twice. The
# compressed copies (NAME.gz, NAME.br) are left out: a browser keeps what they decode to.
if(NOT IS_DIRECTORY "${SITE}" OR NOT EXISTS "${TEMPLATE}")
  message(FATAL_ERROR "usage: cmake -DSITE=DIR -DTEMPLATE=FILE -P offline.cmake")
endif()
get_filename_component(SITE "${SITE}" ABSOLUTE)
set(worker salon-sw.js)
file(GLOB_RECURSE files RELATIVE "${SITE}" "${SITE}/*")
list(SORT files)
set(precache "")
set(on_demand "")
set(all "")
foreach(f ${files})
  # The compressed copies are the server's: the browser stores what they decode to.
  if(f STREQUAL worker OR f MATCHES "(^|/)\\." OR f MATCHES "\\.(gz|br)$")
    continue()
  endif()
  file(SHA256 "${SITE}/${f}" hash)
  string(APPEND all "${f} ${hash}\n")
  string(REGEX REPLACE "\\.js$" ".data" data "${f}")
  if(f MATCHES "^salon(-[^/]*)?\\.data$" OR (f MATCHES "^salon-[^/]*\\.js$" AND EXISTS "${SITE}/${data}"))
    string(APPEND on_demand "\n  \"${f}\": \"${hash}\",")
  else()
    string(APPEND precache "\n  \"${f}\": \"${hash}\",")
  endif()
endforeach()
if(NOT all MATCHES "(^|\n)index.html ")
  message(FATAL_ERROR "${SITE} has no index.html")
endif()
# The worker's own code counts too: a change to it alone is a new version like any other.
file(SHA256 "${TEMPLATE}" worker_hash)
string(SHA256 version "${all}${worker} ${worker_hash}\n")
string(SUBSTRING "${version}" 0 16 SALON_VERSION)
set(SALON_PRECACHE "{${precache}\n}")
set(SALON_ON_DEMAND "{${on_demand}\n}")
configure_file("${TEMPLATE}" "${SITE}/${worker}" @ONLY)
message(STATUS "service worker: version ${SALON_VERSION}")
