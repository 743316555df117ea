#pragma once
// The server's self-signed certificate: made once with the openssl tool, loaded at every start.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/config.h"
#include "base/result.h"

namespace vistrelo {

/// The key and certificate the listener presents, and the certificate's fingerprint.
struct TlsIdentity {
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> certificate;
  std::string fingerprint;  // hex SHA-256 of the certificate's DER bytes
};

/// The tool that makes the identity.
inline constexpr const char* opensslTool = "/usr/bin/openssl";

/// Runs the tool with exactly these arguments (no shell, output discarded) and tells whether it
/// ran and exited 0. Extra environment entries are added to the tool's environment.
[[nodiscard]] bool openssl(const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnvironment = {},
                           const std::filesystem::path& tool = opensslTool);

/// The three tool runs that make a new identity, in order. The archive's passphrase is read
/// from the tool's environment, so it never shows in a process listing.
[[nodiscard]] std::vector<std::vector<std::string>> identityCommands(const DataFolder& folder);

/// The step of making or loading the identity that failed.
enum class IdentityFailure { toolMissing, toolFailed, unreadable, wrongPassphrase };

/// What the failure means to the computer's user, for the log.
[[nodiscard]] std::string_view describe(IdentityFailure failure);

/// Makes the identity with the tool on first use and loads it, or tells the step that failed.
[[nodiscard]] Result<TlsIdentity, IdentityFailure> loadIdentity(const DataFolder& folder, const std::string& passphrase,
                                                                const std::filesystem::path& tool = opensslTool);

}  // namespace vistrelo
