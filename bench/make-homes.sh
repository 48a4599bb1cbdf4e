#!/usr/bin/env bash
# Makes the two GnuPG homes the benchmarks run on, unless they are already there:
#   DIR/ops   one Curve25519 key (Ed25519 primary for signing, Cv25519 subkey for encryption),
#             no passphrase: the operations never wait for a pinentry;
#   DIR/ops-binary  the same key, with compression off in gpg.conf (compress-algo none): the
#             binary rows' engine stores the data as it is, for encryption and signing alike;
#   DIR/list  1,000 such keys, each certified by one more key, for the listing benchmark.
# A home is made under a temporary name and renamed when complete, so an interrupted run
# leaves nothing that looks finished. Prints nothing but progress on stderr.
set -euo pipefail
dir=$1
mkdir -p "$dir"
count=${BENCH_LIST_KEYS:-1000}

key_params() { # name email
  printf 'Key-Type: eddsa\nKey-Curve: ed25519\nKey-Usage: sign\n'
  printf 'Subkey-Type: ecdh\nSubkey-Curve: cv25519\nSubkey-Usage: encrypt\n'
  printf 'Name-Real: %s\nName-Email: %s\nExpire-Date: 0\n%%no-protection\n%%commit\n' "$1" "$2"
}

new_home() { # final-dir -> prints the temporary home
  local tmp="$1.tmp"
  if [ -d "$tmp" ]; then gpgconf --homedir "$tmp" --kill all 2>/dev/null || true; rm -rf "$tmp"; fi
  mkdir -m 700 "$tmp"
  printf 'trust-model always\n' > "$tmp/gpg.conf"
  echo "$tmp"
}

finish_home() { # tmp final
  gpg --homedir "$1" --batch --check-trustdb 2>/dev/null || true
  gpgconf --homedir "$1" --kill all 2>/dev/null || true
  mv "$1" "$2"
}

fingerprints() { # home -> primary fingerprints, one a line
  gpg --homedir "$1" --batch --with-colons --list-keys 2>/dev/null |
    awk -F: '$1=="pub"{want=1; next} $1=="fpr" && want {print $10; want=0}'
}

if [ ! -d "$dir/ops" ]; then
  echo "making the operations home" >&2
  h=$(new_home "$dir/ops")
  key_params "Bench Main" "bench-main@example.org" | gpg --homedir "$h" --batch --gen-key 2>/dev/null
  finish_home "$h" "$dir/ops"
fi

if [ ! -d "$dir/ops-binary" ]; then
  echo "making the uncompressed operations home" >&2
  rm -rf "$dir/ops-binary.tmp"
  cp -a "$dir/ops" "$dir/ops-binary.tmp"
  rm -f "$dir/ops-binary.tmp"/S.*
  printf 'compress-algo none\n' >> "$dir/ops-binary.tmp/gpg.conf"
  mv "$dir/ops-binary.tmp" "$dir/ops-binary"
fi

if [ ! -d "$dir/list" ]; then
  echo "making the listing home: $count keys, each certified (takes a few minutes, done once)" >&2
  h=$(new_home "$dir/list")
  key_params "Bench Certifier" "bench-certifier@example.org" | gpg --homedir "$h" --batch --gen-key 2>/dev/null
  certifier=$(fingerprints "$h")
  for i in $(seq 1 "$count"); do key_params "Bench Key $i" "bench$i@example.org"; done |
    gpg --homedir "$h" --batch --gen-key 2>/dev/null
  fingerprints "$h" | grep -vx "$certifier" > "$h/listed.txt"
  n=0
  while read -r fpr; do
    gpg --homedir "$h" --batch --yes --no-auto-check-trustdb -u "$certifier" \
      --quick-sign-key "$fpr" >/dev/null 2>&1
    n=$((n + 1))
    if [ $((n % 200)) -eq 0 ]; then echo "  certified $n of $count" >&2; fi
  done < "$h/listed.txt"
  rm "$h/listed.txt"
  finish_home "$h" "$dir/list"
fi
