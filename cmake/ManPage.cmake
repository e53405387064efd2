# Writes the man page PAGE (and PAGE.gz) of PROGRAM from its own --help and
# --version with help2man, adding the sections of the include files
# INCLUDES (a list separated by "|"). help2man dates the page from
# SOURCE_DATE_EPOCH when that is set, and gzip -9n stores neither name nor
# time, so a reproducible build gets the same bytes.
string(REPLACE "|" ";" includes "${INCLUDES}")
set(include_options)
foreach(include IN LISTS includes)
  list(APPEND include_options --include=${include})
endforeach()
execute_process(COMMAND ${HELP2MAN} --no-info ${include_options} --output=${PAGE} ${PROGRAM}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man could not write ${PAGE} from ${PROGRAM}")
endif()
execute_process(COMMAND ${GZIP} -9n -c ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${PAGE}")
endif()
