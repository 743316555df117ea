#include "server/network/computer_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

struct Case {
  const char* text;
  std::optional<std::string> name;
};

TEST(PrettyHostname, ReadsTheValueAsHostnamectlQuotesIt) {
  const Case cases[] = {
      {"PRETTY_HOSTNAME=Anna\n", "Anna"},
      {"PRETTY_HOSTNAME=\"Anna's Laptop\"\n", "Anna's Laptop"},
      {"PRETTY_HOSTNAME='Büro \"Nord\"'\n", "Büro \"Nord\""},
      {"PRETTY_HOSTNAME=\"say \\\"hi\\\" \\\\ \\$HOME \\`x\\`\"", "say \"hi\" \\ $HOME `x`"},
      {"PRETTY_HOSTNAME=\"back\\slash\"", "back\\slash"},  // not an escape inside double quotes
      {"PRETTY_HOSTNAME=Anna\\ Laptop", "Anna Laptop"},
      {"PRETTY_HOSTNAME=  Anna  \t\r\n", "Anna"},
      {"PRETTY_HOSTNAME=\" Anna \"", " Anna "},
      {"PRETTY_HOSTNAME=Anna\\ ", "Anna "},
      {"ICON_NAME=computer-laptop\nCHASSIS=laptop\nPRETTY_HOSTNAME=\"Mia's "
       "PC\"\nDEPLOYMENT=production\n",
       "Mia's PC"},
      {"  PRETTY_HOSTNAME =One\nPRETTY_HOSTNAME=Two\n", "Two"},
      {"# PRETTY_HOSTNAME=Commented\n; PRETTY_HOSTNAME=Also\n", std::nullopt},
      {"PRETTY_HOSTNAME=\n", std::nullopt},
      {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
      {"PRETTY_HOSTNAME_OLD=Anna\nHOSTNAME=anna\n", std::nullopt},
      {"PRETTY_HOSTNAME\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(prettyHostname(c.text), c.name) << c.text;
}

TEST(ComputerName, PrefersThePrettyNameOverTheHostName) {
  test::TempFolder temp;
  const auto file = temp.path() / "machine-info";
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);

  EXPECT_EQ(computerName(file), host);  // no file
  test::putFile(file, "CHASSIS=desktop\n");
  EXPECT_EQ(computerName(file), host);
  test::putFile(file, "PRETTY_HOSTNAME=\"Kitchen PC\"\n");
  EXPECT_EQ(computerName(file), "Kitchen PC");
}

}  // namespace
}  // namespace vistrelo
