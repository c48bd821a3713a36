#!/bin/sh
# The client library exports exactly the calls its C header declares, and nothing else.
# Usage: check_ac_exports.sh LIBRARY HEADER
set -eu
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
declared=$(sed -n 's/^AC_EXPORT [^(]* \**\(Ac[A-Za-z0-9]*\)(.*/\1/p' "$2" | sort)
if [ "$exported" != "$declared" ]; then
    echo "exported:"; echo "$exported"
    echo "declared:"; echo "$declared"
    exit 1
fi
echo "$(echo "$exported" | wc -l) calls exported, as declared"
