# Run by cpack once the files are staged and before they are packed: no
# staged file or folder is newer than SOURCE_DATE_EPOCH (SourceDateEpoch.cmake
# set it), so that when the tree was built or packed leaves no trace.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
endif()
execute_process(
  COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -newermt @$ENV{SOURCE_DATE_EPOCH}
          -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Could not clamp the times of the staged files")
endif()
