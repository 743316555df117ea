#include "server/network/tls_identity.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "base/child_process.h"
#include "base/hex.h"
#include "base/read_file.h"

namespace vistrelo {
namespace {

namespace fs = std::filesystem;

fs::path keyFile(const DataFolder& folder) { return folder.dir / "identity.key.pem"; }
fs::path certificateFile(const DataFolder& folder) { return folder.dir / "identity.crt.pem"; }

bool archiveMissing(const DataFolder& folder) {
  std::error_code ec;
  return fs::status(folder.identityFile(), ec).type() == fs::file_type::not_found;
}

/// Runs the tool steps; the PEM files never outlive this, and neither does a half-written
/// archive, which would otherwise make every later start fail.
Result<void, IdentityFailure> makeIdentity(const DataFolder& folder, const std::string& passphrase,
                                           const fs::path& tool) {
  if (::access(tool.c_str(), X_OK) != 0) return Unexpected(IdentityFailure::toolMissing);
  const std::vector<std::string> environment{std::string(passphraseVariable) + "=" + passphrase};
  const auto commands = identityCommands(folder);
  const bool made = std::all_of(commands.begin(), commands.end(),
                                [&](const auto& args) { return openssl(args, environment, tool); });
  std::error_code ec;
  if (made) {
    fs::permissions(folder.identityFile(), fs::perms::owner_read | fs::perms::owner_write, ec);
  } else {
    fs::remove(folder.identityFile(), ec);
  }
  fs::remove(keyFile(folder), ec);
  fs::remove(certificateFile(folder), ec);
  if (!made) return Unexpected(IdentityFailure::toolFailed);
  return {};
}

std::string fingerprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  return hex(std::span<const unsigned char>(digest, length));
}

Result<TlsIdentity, IdentityFailure> parseArchive(const std::string& bytes, const std::string& passphrase) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> archive(
      d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())), PKCS12_free);
  if (!archive) return Unexpected(IdentityFailure::unreadable);
  // The archive's MAC is keyed by the passphrase: a mismatch means the passphrase is wrong.
  if (PKCS12_mac_present(archive.get()) && PKCS12_verify_mac(archive.get(), passphrase.c_str(), -1) != 1) {
    return Unexpected(IdentityFailure::wrongPassphrase);
  }
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  if (PKCS12_parse(archive.get(), passphrase.c_str(), &key, &certificate, &chain) != 1) {
    return Unexpected(IdentityFailure::unreadable);
  }
  sk_X509_pop_free(chain, X509_free);
  TlsIdentity identity{std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free),
                       std::shared_ptr<X509>(certificate, X509_free),
                       {}};
  if (!key || !certificate) return Unexpected(IdentityFailure::unreadable);
  identity.fingerprint = fingerprintOf(certificate);
  if (identity.fingerprint.empty()) return Unexpected(IdentityFailure::unreadable);
  return identity;
}

}  // namespace

bool openssl(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
             const fs::path& tool) {
  return runQuiet(tool, args, extraEnvironment);
}

std::string_view describe(IdentityFailure failure) {
  switch (failure) {
    case IdentityFailure::toolMissing: return "the openssl tool that makes it is missing";
    case IdentityFailure::toolFailed: return "the openssl tool failed to make it";
    case IdentityFailure::unreadable: return "identity.p12 is not a readable identity archive";
    case IdentityFailure::wrongPassphrase: return "identity.p12 does not open with the passphrase";
  }
  return "";
}

std::vector<std::vector<std::string>> identityCommands(const DataFolder& folder) {
  const std::string key = keyFile(folder);
  const std::string certificate = certificateFile(folder);
  return {
      {"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", key},
      {"req", "-x509", "-new", "-key", key, "-sha256", "-days", "3650", "-subj", "/CN=Vistrelo",
       "-out", certificate},
      {"pkcs12", "-export", "-inkey", key, "-in", certificate, "-out", folder.identityFile(),
       "-passout", std::string("env:") + passphraseVariable},
  };
}

Result<TlsIdentity, IdentityFailure> loadIdentity(const DataFolder& folder, const std::string& passphrase,
                                                  const fs::path& tool) {
  (void)makeDataDir(folder);  // without it the tool fails; the server checks the folder first
  if (archiveMissing(folder)) {
    if (auto made = makeIdentity(folder, passphrase, tool); !made) return Unexpected(made.error());
  }
  auto bytes = readFile(folder.identityFile());
  if (!bytes) return Unexpected(IdentityFailure::unreadable);
  auto identity = parseArchive(*bytes, passphrase);
  // A refused archive leaves reasons on OpenSSL's queue that later TLS errors would pick up.
  ERR_clear_error();
  return identity;
}

}  // namespace vistrelo
