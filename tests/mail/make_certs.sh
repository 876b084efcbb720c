#!/bin/sh
# Makes the certificates of the mail TLS tests in DIR with openssl: a test
# CA (ca.pem) and, as NAME.pem with key NAME.key:
#   good      signed by the CA for localhost and 127.0.0.1
#   wrongname signed by the CA for mail.example.org only
#   expired   signed by the CA for localhost, valid in January 2020
#   selfsigned for localhost, signed by itself
set -eu
dir=$1
cd "$dir"
# RSA keys in the traditional PEM form: OpenSMTPD's key engine reads no other.
key() { openssl genrsa -traditional -out "$1" 2048 2>/dev/null; }
key ca.key
openssl req -x509 -key ca.key -out ca.pem -days 30 -subj "/CN=Wardline Test CA" 2>/dev/null
: > index.txt
echo 01 > serial
cat > ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[localhost]
subjectAltName = DNS:localhost,IP:127.0.0.1
[elsewhere]
subjectAltName = DNS:mail.example.org
CNF
sign() { # name, extensions section, then validity options
  name=$1 ext=$2
  shift 2
  key "$name.key"
  openssl req -new -key "$name.key" -out "$name.csr" -subj "/CN=$name" 2>/dev/null
  openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in "$name.csr" \
    -out "$name.pem" -extensions "$ext" "$@" 2>/dev/null
}
sign good localhost -days 30
sign wrongname elsewhere -days 30
sign expired localhost -startdate 20200101000000Z -enddate 20200201000000Z
key selfsigned.key
openssl req -x509 -key selfsigned.key -out selfsigned.pem -days 30 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
