#pragma once
// The server's self-signed certificate: made once with the openssl tool, loaded at every start.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"

namespace vistrelo {

/// The key and certificate the listener presents, and the certificate's fingerprint.
struct TlsIdentity {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> certificate;
  std::string fingerprint;  // hex SHA-256 of the certificate's DER bytes
};

/// Runs /usr/bin/openssl with exactly these arguments (no shell, output discarded) and tells
/// whether it ran and exited 0. Extra environment entries are added to the tool's environment.
[[nodiscard]] bool openssl(const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnvironment = {});

/// The three tool runs that make a new identity, in order. The archive's passphrase is read
/// from the tool's environment, so it never shows in a process listing.
[[nodiscard]] std::vector<std::vector<std::string>> identityCommands(const DataFolder& folder);

/// Makes the identity on first use and loads it; none when it cannot be made or read.
[[nodiscard]] std::optional<TlsIdentity> loadIdentity(const DataFolder& folder,
                                                      const std::string& passphrase);

}  // namespace vistrelo
