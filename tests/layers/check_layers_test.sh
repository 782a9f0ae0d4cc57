#!/usr/bin/env bash
# The layer check must fail on an include that points up or past the platform factory, and pass the same
# tree without it.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "${tree}"' EXIT

mkdir -p "${tree}"/{common,phonelink/usb,capture,export,shell}
echo '#include "common/Errors.h"' > "${tree}/phonelink/Channel.cpp"
echo '#include "phonelink/Channel.h"' > "${tree}/phonelink/usb/Driver.cpp"
printf '#include <vector>\n#include "phonelink/Channel.h"\n' > "${tree}/capture/Dump.cpp"
echo '#include "capture/Dump.h"' > "${tree}/export/Writer.cpp"
"${check}" "${tree}" > /dev/null || { echo "a tree that keeps the rule was refused"; exit 1; }

fails_with() {
  local file=$1 include=$2 expected=$3 output
  echo "#include \"${include}\"" >> "${tree}/${file}"
  if output=$("${check}" "${tree}"); then
    echo "${file} including ${include} passed the check"
    exit 1
  fi
  grep -qF "${expected}" <<< "${output}" || { echo "unexpected report: ${output}"; exit 1; }
  sed -i '$d' "${tree}/${file}"
}
fails_with capture/Dump.cpp export/Writer.h 'capture/Dump.cpp:3: capture may not include "export/Writer.h"'
fails_with phonelink/Channel.cpp capture/Dump.h 'phonelink may not include "capture/Dump.h"'
fails_with shell/Window.cpp phonelink/usb/Driver.h 'shell may not include "phonelink/usb/Driver.h"'
fails_with phonelink/usb/Driver.cpp shell/Window.h 'phonelink/usb may not include "shell/Window.h"'
echo "The layer check holds."
