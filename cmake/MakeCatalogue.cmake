# Puts an empty catalogue at OUT unless one is there already (never replaces a catalogue).
if(NOT EXISTS "${OUT}")
  execute_process(COMMAND "${CLI}" create "${OUT}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not create the empty catalogue ${OUT}")
  endif()
endif()
