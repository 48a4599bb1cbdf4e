#!/usr/bin/env bash
# The Java of README.md: every Java code block compiles against the jar for users without a
# warning, each block that a marker line "<!-- example: PATH -->" introduces is exactly the example
# file PATH (which run_examples.sh builds and runs), the table of examples gives their line
# counts, and the usage example runs as the README tells a reader to run it, on a throwaway home
# with Alice's key, with -Xcheck:jni.
#   check_readme.sh JAR JAVA
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jar=$1 java=$2
source "$here/homes.sh"
new_dir work
javac=$(dirname "$(readlink -f "$java")")/javac

listing=$(python3 "$here/readme_blocks.py" "$root/README.md" "$work/blocks")
examples=$(grep -c '^example ' <<<"$listing" || true)
sources=()
while read -r kind file; do
  [ "$kind" = source ] && sources+=("$file")
done <<<"$listing"
for source in "${sources[@]}"; do
  "$javac" --release 11 -Xlint:all -Werror -cp "$jar" -d "$(dirname "$source")/classes" "$source" \
    || { echo "FAIL: README.md's block ${source#"$work/blocks/"} does not compile" >&2; exit 1; }
done
echo "README.md: ${#sources[@]} Java block(s) compiled, $examples identical to their example files"

# The table of examples gives each program's line count.
for example in "$root"/examples/*/*.java; do
  name=${example#"$root/examples/"}
  listed=$(sed -n "s/^| \`${name//\//\\/}\` | .* | \([0-9]*\) |\$/\1/p" "$root/README.md")
  [ "$listed" = "$(wc -l <"$example")" ] \
    || { echo "FAIL: README.md lists ${listed:-no} line count for $name, which has $(wc -l <"$example")" >&2; exit 1; }
done

# The usage example: the first block of "## Usage", the class Example.
usage=$(grep -l '^public class Example ' "${sources[@]}" | head -n 1)
[ -n "$usage" ] || { echo "FAIL: README.md has no usage example" >&2; exit 1; }
new_home home
passphrase="alice's own passphrase"
gpg --homedir "$home" --batch --quiet --pinentry-mode loopback --passphrase "$passphrase" \
  --quick-generate-key 'Alice <alice@example.org>' default default never 2>/dev/null
status=0
output=$(GNUPGHOME=$home ALICE_PASSPHRASE=$passphrase LC_ALL=C.UTF-8 "$java" -Xcheck:jni \
  -cp "$jar:$(dirname "$usage")/classes" Example 2>&1) || status=$?
if [ "$status" != 0 ] || [ "$output" != "Hello, Alice!" ]; then
  echo "FAIL: README.md's usage example exited with $status and printed (expected only \"Hello, Alice!\"):" >&2
  echo "$output" >&2
  exit 1
fi
echo "README.md's usage example ran: it printed \"$output\" and nothing else"
