#!/usr/bin/env bash
# The publisher's side of the self-update: Ed25519 keys and the signature of the update
# description, with Debian's openssl alone.
#
#   sign-update-description.sh new-key KEY.pem
#       makes a private key (owner-only) and prints its public key as the build lists it
#   sign-update-description.sh public-key KEY.pem
#       prints the public key as the build lists it (MOSSWICK_UPDATE_PUBLIC_KEYS)
#   sign-update-description.sh sign KEY.pem app-archive.json
#       writes app-archive.json.sig beside it: base64 of the signature over the file's exact
#       bytes; publish both, unchanged, side by side
set -euo pipefail

usage() {
  sed -n '5,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

public_key() {
  # The last 32 bytes of the DER public key are the key itself.
  openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

case "${1:-}" in
  new-key)
    [[ $# -eq 2 ]] || usage
    [[ ! -e $2 ]] || { echo "$2 exists already" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_key "$2"
    ;;
  public-key)
    [[ $# -eq 2 ]] || usage
    public_key "$2"
    ;;
  sign)
    [[ $# -eq 3 ]] || usage
    key=$2 description=$3
    signature=$(openssl pkeyutl -sign -rawin -inkey "$key" -in "$description" | base64 -w0)
    # Checked before it is written: a signature that does not verify is never published.
    openssl pkeyutl -verify -rawin -pubin -inkey <(openssl pkey -in "$key" -pubout) -in "$description" \
      -sigfile <(printf '%s' "$signature" | base64 -d) >/dev/null
    printf '%s\n' "$signature" >"$description.sig"
    echo "signed: $description.sig"
    ;;
  *)
    usage
    ;;
esac
