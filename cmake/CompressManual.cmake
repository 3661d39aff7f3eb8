# cmake -DIN=<manual> -DOUT=<manual>.gz -DGZIP=<gzip> -P CompressManual.cmake
# Compresses a manual page at the highest level, without the file's name and time in the header, so
# that the same page always gives the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip of ${IN} failed: ${result}")
endif()
