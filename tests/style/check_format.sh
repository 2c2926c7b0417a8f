#!/bin/sh
# Fails, naming each file, where the C++ sources differ from what
# .clang-format makes of them. Usage: check_format.sh CLANG_FORMAT SOURCE_DIR
set -eu
clang_format=$1
cd "$2"
status=0
for folder in batch bench cmake dialogue platform resident storage tests tools; do
  [ -d "$folder" ] || continue
  for file in $(find "$folder" -name '*.cpp' -o -name '*.h' | sort); do
    if ! "$clang_format" --style=file --dry-run --Werror "$file" 2>/dev/null; then
      echo "not formatted: $file (clang-format -i $file)"
      status=1
    fi
  done
done
exit $status
