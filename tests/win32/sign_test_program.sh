#!/usr/bin/env bash
# Signs a copy of a Windows program with Authenticode under a throw-away certificate, for the
# installer test under Wine.
#   sign_test_program.sh PROGRAM OUT_DIR
# writes OUT_DIR/Mosswick-Setup.exe (signed) and OUT_DIR/thumbprint.txt (the certificate's SHA-1).
set -euo pipefail
program=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Mosswick Test Publisher" -addext "extendedKeyUsage=codeSigning" \
  -addext "keyUsage=critical,digitalSignature" 2>/dev/null
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$program" -out "$out/Mosswick-Setup.exe" >/dev/null
openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g' >"$out/thumbprint.txt"
