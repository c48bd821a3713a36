// A server certificate and key made for one run when the machine description gives none: a
// throwaway authority that exists only in memory signs it, so nothing a client trusts can vouch
// for it. Peers that check the server's CA refuse it (invalid server certificate); peers that do
// not check it (no CA chosen) can still run PEAP and TTLS.
#pragma once

#include <string>

// The certificate and key as a PKCS#12 file's bytes without a password, for the common name;
// empty when OpenSSL fails.
std::string MakeThrowawayServerPkcs12(const std::string& commonName);
