#!/bin/sh
# The browser Wine is told to use in the URL-opening test: records each address it is given.
printf '%s\n' "$@" >> "${MOSSWICK_BROWSER_LOG:?}"
