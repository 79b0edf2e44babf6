# Copies the manual page INPUT to OUTPUT with the package version in its
# footer: the .TH line's fourth field becomes "Clustomat VERSION". The pages
# themselves say "Clustomat" only, so that the version stays in one place.
# Usage: cmake -DINPUT=... -DOUTPUT=... -DVERSION=... -P ManualPageVersion.cmake
file(READ ${INPUT} page)
string(REGEX MATCH "(^|\n)\\.TH [^\n]*" title "${page}")
string(REGEX REPLACE "^(\n?\\.TH +[^ ]+ +[^ ]+ +\"[^\"]*\" +)\"[^\"]*\"" "\\1\"Clustomat ${VERSION}\""
       stamped_title "${title}")
if(title STREQUAL "" OR stamped_title STREQUAL title)
  message(FATAL_ERROR "${INPUT}: no .TH line with a source field to carry the version")
endif()
string(REPLACE "${title}" "${stamped_title}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
