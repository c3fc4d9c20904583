# cmake -DROOT=folder -DNAMES=a,b,c -P reset_homes.cmake: removes ROOT and makes
# ROOT/<name>/runtime for each name, private to the user as the toolkit wants
# its runtime folder.
if(NOT ROOT OR NOT ROOT MATCHES "/home$")
  message(FATAL_ERROR "reset_homes: ROOT must be the build tree's test home folder")
endif()
file(REMOVE_RECURSE "${ROOT}")
string(REPLACE "," ";" names "${NAMES}")
foreach(name IN LISTS names)
  file(MAKE_DIRECTORY "${ROOT}/${name}/runtime")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
    file(CHMOD "${ROOT}/${name}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
endforeach()
