# Read by cpack when it starts. Sets SOURCE_DATE_EPOCH, unless the caller
# did, to the time of the source tree's last commit; a tree without its
# history (an unpacked source archive) takes the time of its top-level
# CMakeLists.txt instead. CPack dates the archives' own members with it, and
# ClampTimes.cmake clamps the packed files to it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(CLUSTOMAT_GIT git)
  if(CLUSTOMAT_GIT)
    execute_process(COMMAND ${CLUSTOMAT_GIT} -C ${CPACK_CLUSTOMAT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE git_status)
    if(NOT git_status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CPACK_CLUSTOMAT_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
