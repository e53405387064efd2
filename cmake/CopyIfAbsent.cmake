# Copies SOURCE to DESTINATION unless DESTINATION exists: a file the user may
# have edited is never overwritten by a build.
#   cmake -DSOURCE=... -DDESTINATION=... -P CopyIfAbsent.cmake
if(NOT EXISTS "${DESTINATION}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}")
endif()
