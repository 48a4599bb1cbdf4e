# Sourced by the example checks: throwaway directories and GnuPG homes, each a short directory
# under /tmp (a home with a small S2K count), removed when the script exits, the homes' agents
# stopped first.
#   new_dir VAR        makes a directory and sets VAR to its path
#   new_home VAR       makes a home and sets VAR to its path
#   in_home HOME ARG...  runs gpg on that home alone, in batch mode, with the fixture passphrase
#   fingerprint HOME EMAIL  prints the fingerprint of the key with exactly that address
#   make_key HOME "NAME <EMAIL>"  generates an Ed25519 key with a Cv25519 subkey; prints its fingerprint
throwaways=()
fixture_passphrase='team passphrase'

remove_throwaways() {
  local dir
  for dir in "${throwaways[@]}"; do
    [ ! -f "$dir/gpg-agent.conf" ] || gpgconf --homedir "$dir" --kill all >/dev/null 2>&1 || true
    rm -rf "$dir"
  done
}
trap remove_throwaways EXIT

new_dir() {
  local dir
  dir=$(mktemp -d /tmp/gbex.XXXXXX)
  throwaways+=("$dir")
  printf -v "$1" %s "$dir"
}

new_home() {
  new_dir "$1"
  echo "s2k-count 65536" >"${!1}/gpg-agent.conf"
}

in_home() {
  local home=$1
  shift
  command gpg --homedir "$home" --batch --no-tty --quiet --pinentry-mode loopback \
    --passphrase "$fixture_passphrase" "$@"
}

fingerprint() {
  in_home "$1" --with-colons --list-keys "<$2>" | awk -F: '$1 == "fpr" { print $10; exit }'
}

make_key() {
  local home=$1 uid=$2 fpr
  in_home "$home" --quick-gen-key "$uid" ed25519 sign,cert 0 2>/dev/null
  fpr=$(fingerprint "$home" "$(sed 's/.*<\(.*\)>.*/\1/' <<<"$uid")")
  in_home "$home" --quick-add-key "$fpr" cv25519 encr 0 2>/dev/null
  echo "$fpr"
}
