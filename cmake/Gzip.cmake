# cmake -DIN=<file> -DOUT=<file>.gz -DGZIP=<gzip> -P Gzip.cmake
# Compresses a file at the highest level, without the file's name and time in the header, so that the
# same file always gives the same bytes (manual pages and the changelog are kept so on the system).
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip of ${IN} failed: ${result}")
endif()
