# MOSSWICK_ENV_OVERRIDES: whether the environment may point the program elsewhere (service
# addresses, an extra certificate authority, the elevated helper's log folder, plain-HTTP update
# descriptions). Off by default for every build type and generator; only a configuration that
# asks for it turns it on, and then it says so.
option(MOSSWICK_ENV_OVERRIDES "Let the environment override addresses, trust and folders (development only)" OFF)
if(MOSSWICK_ENV_OVERRIDES)
  message(STATUS "MOSSWICK_ENV_OVERRIDES is ON: the environment may override the service addresses, "
                 "add a certificate authority and move the helper's log. Never ship such a build.")
endif()
