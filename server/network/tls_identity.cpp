#include "server/network/tls_identity.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>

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
bool makeIdentity(const DataFolder& folder, const std::string& passphrase) {
  const std::vector<std::string> environment{std::string(passphraseVariable) + "=" + passphrase};
  const auto commands = identityCommands(folder);
  const bool made = std::all_of(commands.begin(), commands.end(),
                                [&](const auto& args) { return openssl(args, environment); });
  std::error_code ec;
  if (made) {
    fs::permissions(folder.identityFile(), fs::perms::owner_read | fs::perms::owner_write, ec);
  } else {
    fs::remove(folder.identityFile(), ec);
  }
  fs::remove(keyFile(folder), ec);
  fs::remove(certificateFile(folder), ec);
  return made;
}

std::string fingerprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
  return hex(std::span<const unsigned char>(digest, length));
}

std::optional<TlsIdentity> parseArchive(const std::string& bytes, const std::string& passphrase) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::unique_ptr<PKCS12, decltype(&PKCS12_free)> archive(
      d2i_PKCS12(nullptr, &data, static_cast<long>(bytes.size())), PKCS12_free);
  if (!archive) return std::nullopt;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  if (PKCS12_parse(archive.get(), passphrase.c_str(), &key, &certificate, &chain) != 1) {
    return std::nullopt;
  }
  sk_X509_pop_free(chain, X509_free);
  TlsIdentity identity{std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free),
                       std::shared_ptr<X509>(certificate, X509_free),
                       {}};
  if (!key || !certificate) return std::nullopt;
  identity.fingerprint = fingerprintOf(certificate);
  if (identity.fingerprint.empty()) return std::nullopt;
  return identity;
}

}  // namespace

bool openssl(const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnvironment) {
  return runQuiet("/usr/bin/openssl", args, extraEnvironment);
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

std::optional<TlsIdentity> loadIdentity(const DataFolder& folder, const std::string& passphrase) {
  makeDataDir(folder);
  if (archiveMissing(folder) && !makeIdentity(folder, passphrase)) return std::nullopt;
  auto bytes = readFile(folder.identityFile());
  auto identity = bytes ? parseArchive(*bytes, passphrase) : std::nullopt;
  // A refused archive leaves reasons on OpenSSL's queue that later TLS errors would pick up.
  ERR_clear_error();
  return identity;
}

}  // namespace vistrelo
