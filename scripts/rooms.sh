#!/bin/sh
# The folders of src/ are rooms in one order, top first: a file includes headers of its own room
# and of the rooms below it, never of one above. Lists each include that runs up and fails then.
cd "$(dirname "$0")/.." || exit 1
rooms="frame operations dirscreen filescreen services state layer"

rank() {
  n=0
  for room in $rooms; do
    [ "$room" = "$1" ] && { echo $n; return; }
    n=$((n + 1))
  done
}

status=0
for room in $rooms; do
  own=$(rank "$room")
  for file in $(git ls-files "src/$room/*.cpp" "src/$room/*.h"); do
    # "room/..." includes; a header without a folder is a library's.
    for used in $(sed -n 's|^[ \t]*#[ \t]*include[ \t]*"\([a-z0-9_]*\)/.*|\1|p' "$file" | sort -u); do
      theirs=$(rank "$used")
      if [ -z "$theirs" ]; then
        echo "$file includes from \"$used\", which is not a room of src/"
        status=1
      elif [ "$theirs" -lt "$own" ]; then
        echo "$file ($room) includes from $used, a room above it"
        status=1
      fi
    done
  done
done
for folder in src/*/; do
  folder=${folder#src/}
  [ -n "$(rank "${folder%/}")" ] || { echo "src/$folder is not in the order of rooms"; status=1; }
done
[ $status -eq 0 ] && echo "Includes follow the order of rooms: $rooms"
exit $status
