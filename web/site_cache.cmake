# cmake -DSITE=DIR -DFILES=a;b;... -DTEMPLATE=sw.js.in -DOUTPUT=DIR/sw.js -P site_cache.cmake
# The service worker for the site's files as built: its cache is named for
# a hash of their names and contents, so that any change makes a new one.
set(listing "")
set(quoted "")
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND listing "${file} ${hash}\n")
  list(APPEND quoted "\"${file}\"")
endforeach()
string(SHA256 site_hash "${listing}")
string(SUBSTRING ${site_hash} 0 16 site_hash)
set(SITE_CACHE "zindrel-${site_hash}")
list(JOIN quoted ", " SITE_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
# Newer than what it was made from, even when it came out the same.
file(TOUCH ${OUTPUT})
