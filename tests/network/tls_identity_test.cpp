#include "server/network/tls_identity.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <set>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

namespace fs = std::filesystem;

// What a shell command printed, for comparing with the openssl tool's own view.
std::string outputOf(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

std::string toolFingerprint(const X509* certificate, const fs::path& pemFile) {
  if (FILE* out = std::fopen(pemFile.c_str(), "w")) {
    PEM_write_X509(out, certificate);
    std::fclose(out);
  }
  auto line = outputOf("openssl x509 -noout -fingerprint -sha256 -in " + pemFile.string());
  line = line.substr(line.find('=') + 1);
  std::erase_if(line, [](char c) { return c == ':' || c == '\n'; });
  std::transform(line.begin(), line.end(), line.begin(), [](char c) { return std::tolower(c); });
  return line;
}

std::int64_t modifiedAt(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return -1;
  return info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

class TlsIdentityTest : public ::testing::Test {
 protected:
  test::TempFolder temp;
  DataFolder folder{temp.path() / "Vistrelo"};

  [[nodiscard]] bool noPemLeft() const {
    return !fs::exists(folder.dir / "identity.key.pem") &&
           !fs::exists(folder.dir / "identity.crt.pem");
  }
};

TEST_F(TlsIdentityTest, FirstStartMakesAPrivateArchiveOfAFreshP256Certificate) {
  auto identity = loadIdentity(folder, defaultPassphrase);
  ASSERT_TRUE(identity);
  EXPECT_EQ(test::modeOf(folder.identityFile()), 0600);
  EXPECT_EQ(test::modeOf(folder.dir), 0700);
  EXPECT_TRUE(noPemLeft());

  EXPECT_TRUE(std::regex_match(identity->fingerprint, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(identity->fingerprint,
            toolFingerprint(identity->certificate.get(), temp.path() / "c.pem"));

  char subject[64] = {};
  X509_NAME_oneline(X509_get_subject_name(identity->certificate.get()), subject, sizeof subject);
  EXPECT_STREQ(subject, "/CN=Vistrelo");
  EXPECT_EQ(X509_check_issued(identity->certificate.get(), identity->certificate.get()), X509_V_OK);
  EXPECT_EQ(X509_get_signature_nid(identity->certificate.get()), NID_ecdsa_with_SHA256);
  int days = 0, seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(identity->certificate.get()),
                           X509_get0_notAfter(identity->certificate.get())),
            1);
  EXPECT_EQ(days, 3650);
  char curve[32] = {};
  size_t length = 0;
  EVP_PKEY_get_utf8_string_param(identity->key.get(), "group", curve, sizeof curve, &length);
  EXPECT_STREQ(curve, "prime256v1");
  EXPECT_EQ(X509_check_private_key(identity->certificate.get(), identity->key.get()), 1);
}

TEST_F(TlsIdentityTest, LaterStartsLoadTheSameArchiveWithoutRemakingIt) {
  auto first = loadIdentity(folder, defaultPassphrase);
  ASSERT_TRUE(first);
  const auto madeAt = modifiedAt(folder.identityFile());
  auto second = loadIdentity(folder, defaultPassphrase);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->fingerprint, first->fingerprint);
  EXPECT_EQ(modifiedAt(folder.identityFile()), madeAt);
  EXPECT_TRUE(noPemLeft());
}

TEST_F(TlsIdentityTest, PassphraseTravelsOnlyInTheToolsEnvironment) {
  for (const auto& command : identityCommands(folder)) {
    for (const auto& arg : command) EXPECT_FALSE(arg.starts_with("pass:")) << arg;
  }
  ASSERT_TRUE(loadIdentity(folder, "other words"));
  const auto archive = folder.identityFile().string();
  EXPECT_EQ(
      std::system(("P='other words' openssl pkcs12 -noout -passin env:P -in " + archive).c_str()),
      0);
  EXPECT_NE(
      std::system(
          ("openssl pkcs12 -noout -passin pass:zobrilak -in " + archive + " 2>/dev/null").c_str()),
      0);
}

TEST_F(TlsIdentityTest, AnArchiveUnderAnotherPassphraseOrDamagedIsRefusedAndKept) {
  ASSERT_TRUE(loadIdentity(folder, "first"));
  const auto madeAt = modifiedAt(folder.identityFile());
  auto other = loadIdentity(folder, defaultPassphrase);
  EXPECT_FALSE(other);
  EXPECT_EQ(other.error(), IdentityFailure::wrongPassphrase);
  EXPECT_EQ(modifiedAt(folder.identityFile()), madeAt);

  test::putFile(folder.identityFile(), "not an archive");
  auto damaged = loadIdentity(folder, defaultPassphrase);
  EXPECT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), IdentityFailure::unreadable);
  EXPECT_EQ(test::readFile(folder.identityFile()), "not an archive");
}

TEST_F(TlsIdentityTest, AFailedToolRunLeavesNothingBehind) {
  // A folder in the way of a tool's output makes that run fail.
  for (const char* blocked : {"identity.key.pem", "identity.crt.pem"}) {
    SCOPED_TRACE(blocked);
    ASSERT_TRUE(makeDataDir(folder));
    fs::create_directory(folder.dir / blocked);
    auto failed = loadIdentity(folder, defaultPassphrase);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error(), IdentityFailure::toolFailed);
    EXPECT_TRUE(noPemLeft());
    EXPECT_FALSE(fs::exists(folder.identityFile()));
  }
}

TEST_F(TlsIdentityTest, WithoutTheToolThereIsNoIdentityAndNothingIsLeft) {
  auto missing = loadIdentity(folder, defaultPassphrase, temp.path() / "no-openssl");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), IdentityFailure::toolMissing);
  EXPECT_FALSE(fs::exists(folder.identityFile()));
}

TEST(IdentityFailure, EachCauseReadsDifferentlyAndNeverShowsThePassphrase) {
  std::set<std::string_view> texts;
  for (auto failure : {IdentityFailure::toolMissing, IdentityFailure::toolFailed, IdentityFailure::unreadable,
                       IdentityFailure::wrongPassphrase}) {
    EXPECT_FALSE(describe(failure).empty());
    EXPECT_EQ(describe(failure).find(defaultPassphrase), std::string_view::npos);
    texts.insert(describe(failure));
  }
  EXPECT_EQ(texts.size(), 4u);
}

TEST(OpensslTool, TellsWhetherTheToolRanAndSucceeded) {
  EXPECT_TRUE(openssl({"version"}));
  EXPECT_FALSE(openssl({"ecparam", "-name", "no-such-curve", "-genkey"}));
  EXPECT_FALSE(openssl({"pkcs12", "-in", "/nonexistent/identity.p12", "-noout"}));
}

}  // namespace
}  // namespace vistrelo
