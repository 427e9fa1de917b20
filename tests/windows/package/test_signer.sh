#!/usr/bin/env bash
# Makes a throwaway code-signing certificate in DIR, for the release tests
# only: a CA (ca.pem) and a signer it issued, valid for two days, as
# signer.pfx with a random password in the file password. Nothing of it is
# kept anywhere else.
#
#   test_signer.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
umask 077
cat >extensions.cnf <<'END'
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
END
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Flashmend test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Flashmend test signer" 2>/dev/null
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 \
    -extfile extensions.cnf -extensions signer 2>/dev/null
openssl rand -hex 16 >password
openssl pkcs12 -export -out signer.pfx -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password
rm -f ca.key signer.key signer.csr
