# Run as a script: makes the build's signing key pair (when KEY does not exist yet) and derives the public
# key record and the built-in key source from it. The Makefile generator may run the rules that call this
# from two targets at once, so everything happens under one lock: two runs must never make two different
# key pairs, or the bases would be signed with one key and checked with the other.
#   cmake -DKEYGEN=<zorkeygen> -DKEY=<key file> -DLOCK=<lock file in the build tree> [-DMAKE=1]
#         [-DPUBLIC=<record> -DSOURCE=<builtin_key.cpp>] -P SigningKey.cmake
# MAKE=1 only for the build's own key: a key file named by the user is never made here.
file(LOCK "${LOCK}" GUARD PROCESS TIMEOUT 300 RESULT_VARIABLE locked)
if(NOT locked EQUAL 0)
  message(FATAL_ERROR "cannot lock ${LOCK}: ${locked}")
endif()
if(MAKE AND NOT EXISTS "${KEY}")
  execute_process(COMMAND "${KEYGEN}" --out "${KEY}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zorkeygen could not make ${KEY}")
  endif()
endif()
if(DEFINED PUBLIC)
  execute_process(COMMAND "${KEYGEN}" --key "${KEY}" --builtin-source "${SOURCE}" --public-record "${PUBLIC}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zorkeygen could not derive the public key from ${KEY}")
  endif()
endif()
