#!/usr/bin/env bash
# Whether a stage may be skipped on purpose: GLYPHSET_ALLOW_SKIP holds stage
# names separated by spaces or commas, or "all" (make test ALLOW_SKIP=...).
# The stage runner and the Wine launcher both ask here.
#
#   allowed-to-skip.sh STAGE     exit status 0 if STAGE may be skipped
allowed=" ${GLYPHSET_ALLOW_SKIP:-} "
allowed=${allowed//,/ }
[[ $allowed == *" $1 "* || $allowed == *" all "* ]]
