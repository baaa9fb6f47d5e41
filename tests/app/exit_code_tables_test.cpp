// The exit codes an administrator reads about, in the console help, the Windows program's "/?"
// text, the README (the console's, the administrators' and the SCCM/Intune tables), on the
// manual page and in the install command of deploy/windows, are the codes the message table
// gives the ends of an update and the ends of a check: none missing, none invented, in the same
// order everywhere, in aligned columns, each with its error numbers, and the value a shell sees
// beside it where a table shows one.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/about.h"
#include "app/program.h"
#include "programs/console/console_options.h"
#include "update/messages.h"

namespace romlift::test {
namespace {

using Codes = std::set<int>;

// The codes of the table, each with the error numbers of the boxes that set it, and the codes
// a check-only run ends with.
std::map<int, std::set<std::string>> codesOfTheMessageTable() {
  std::map<int, std::set<std::string>> codes{{update::kExitNothingDone, {}}};
  const std::regex errorNumber("Error ([0-9]+)");
  for (const update::MessageRow& row : update::messageRows()) {
    if (!row.exitCode) continue;
    auto& numbers = codes[*row.exitCode];
    const std::string text(row.text);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), errorNumber);
         it != std::sregex_iterator(); ++it) {
      numbers.insert((*it)[1]);
    }
  }
  for (const update::OutcomeRow& row : update::checkOutcomeRows()) codes[row.exitCode];
  // A run refused before it started (an unknown switch, a report place it cannot write).
  codes[kExitNotStarted];
  // An update refused on a low battery.
  codes[kExitOnBattery];
  return codes;
}

// Only the Windows program meets a second copy of itself.
constexpr int kWindowsOnly = kExitAnotherCopyRunning;

Codes keysOf(const std::map<int, std::set<std::string>>& codes) {
  Codes keys;
  for (const auto& [code, numbers] : codes) keys.insert(code);
  return keys;
}

// A markdown table whose rows start with a number: the number, and the row's text.
using CodeRows = std::map<int, std::string>;
// The codes in the order a table lists them.
using CodeOrder = std::vector<int>;

// The README's code tables in the order their rows list the codes.
std::vector<CodeOrder> readmeCodeOrders() {
  std::ifstream in(ROMLIFT_README);
  std::vector<CodeOrder> tables;
  CodeOrder current;
  const std::regex row(R"(^\| ([0-9]+) \|.*)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, row)) {
      current.push_back(std::stoi(match[1]));
    } else if (!line.starts_with("|") && !current.empty()) {
      tables.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) tables.push_back(current);
  return tables;
}

std::vector<CodeRows> readmeCodeTables() {
  std::ifstream in(ROMLIFT_README);
  std::vector<CodeRows> tables;
  CodeRows current;
  const std::regex row(R"(^\| ([0-9]+) \|.*)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_match(line, match, row)) {
      current[std::stoi(match[1])] = line;
    } else if (!line.starts_with("|") && !current.empty()) {
      tables.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) tables.push_back(current);
  return tables;
}

// The order of the console's help, which every other table follows; the Windows-only code
// comes last where a table has it.
CodeOrder consoleHelpOrder() {
  std::istringstream help(posix::kUsage);
  CodeOrder order;
  const std::regex row(R"(^  ([0-9]+) .*-> \$\? [0-9]+$)");
  for (std::string line; std::getline(help, line);) {
    std::smatch match;
    if (std::regex_match(line, match, row)) order.push_back(std::stoi(match[1]));
  }
  return order;
}

CodeOrder withWindowsOnly(CodeOrder order) {
  order.push_back(kWindowsOnly);
  return order;
}

TEST(ExitCodeTables, TheConsoleHelpListsEveryCodeWithWhatAShellSeesInAlignedColumns) {
  const auto codes = codesOfTheMessageTable();
  std::istringstream help(posix::kUsage);
  Codes listed;
  std::set<std::size_t> textColumns, shellColumns;
  const std::regex row(R"(^  ([0-9]+) +(.*[^ ]) +-> \$\? ([0-9]+)$)");
  for (std::string line; std::getline(help, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    const int code = std::stoi(match[1]);
    listed.insert(code);
    EXPECT_EQ(std::stoi(match[3]), code % 256) << line;
    textColumns.insert(static_cast<std::size_t>(match.position(2)));
    shellColumns.insert(line.find("-> $?"));
  }
  EXPECT_EQ(listed, keysOf(codes));
  EXPECT_EQ(textColumns.size(), 1u) << "the texts start in one column";
  EXPECT_EQ(shellColumns.size(), 1u) << "the shell's values stand in one column";
}

// The Windows program's "/?" text lists the codes one a line, the code and a tab before its
// text, so that the box shows them in two columns.
TEST(ExitCodeTables, TheWindowsHelpListsEveryCodeOneALineInTheSameOrder) {
  const std::string usage = app::kWindowsUsage;
  const std::size_t heading = usage.find("Exit codes:\n");
  ASSERT_NE(heading, std::string::npos) << usage;
  std::istringstream rows(usage.substr(heading));
  CodeOrder listed;
  const std::regex row(R"(^([0-9]+)\t[^\t ][^\t]*$)");
  for (std::string line; std::getline(rows, line);) {
    std::smatch match;
    if (std::regex_match(line, match, row)) listed.push_back(std::stoi(match[1]));
  }
  EXPECT_EQ(listed, withWindowsOnly(consoleHelpOrder()));
}

// The install command's comment lists the codes it ends with ("rem   3010  updated: ..."),
// the texts in one column.
TEST(ExitCodeTables, TheInstallCommandListsEveryCodeInTheSameOrderAligned) {
  std::ifstream in(ROMLIFT_INSTALL_CMD);
  ASSERT_TRUE(in) << ROMLIFT_INSTALL_CMD;
  CodeOrder listed;
  std::set<std::size_t> textColumns;
  const std::regex row(R"(^rem +([0-9]+) +([^ ].*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    listed.push_back(std::stoi(match[1]));
    textColumns.insert(static_cast<std::size_t>(match.position(2)));
  }
  EXPECT_EQ(listed, withWindowsOnly(consoleHelpOrder()));
  EXPECT_EQ(textColumns.size(), 1u) << "the texts start in one column";
}

// The items of the manual page's EXIT STATUS section as the build wrote them (".TP", the code in
// bold, its text on the lines up to the next item or section): the code and its text.
CodeRows manualPageExitStatuses() {
  std::ifstream in(ROMLIFT_MANUAL_PAGE);
  CodeRows rows;
  const std::regex term(R"(^\\fB([0-9]+)\\fR$)");
  bool inSection = false;
  int code = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) {
      inSection = line == R"(.SH "EXIT STATUS")";
      code = -1;
      continue;
    }
    if (!inSection) continue;
    std::smatch match;
    if (line == ".TP") {
      code = -1;
    } else if (code < 0 && std::regex_match(line, match, term)) {
      code = std::stoi(match[1]);
      rows[code];
    } else if (code >= 0) {
      rows[code] += line + " ";
    }
  }
  return rows;
}

TEST(ExitCodeTables, TheManualPageListsEveryCodeWithWhatAShellSees) {
  const auto codes = codesOfTheMessageTable();
  const CodeRows page = manualPageExitStatuses();
  Codes listed;
  for (const auto& [code, text] : page) {
    listed.insert(code);
    EXPECT_TRUE(text.ends_with("$? " + std::to_string(code % 256) + " ")) << code << ": " << text;
  }
  EXPECT_EQ(listed, keysOf(codes));
}

TEST(ExitCodeTables, TheReadmeTablesListEveryCodeWithItsErrorNumbers) {
  const auto codes = codesOfTheMessageTable();
  const std::vector<CodeRows> tables = readmeCodeTables();
  ASSERT_EQ(tables.size(), 3u)
      << "the console's table, the administrators' table and the SCCM/Intune table";
  Codes console;
  for (const auto& [code, line] : tables[0]) console.insert(code);
  EXPECT_EQ(console, keysOf(codes));
  Codes everyCode = keysOf(codes);
  everyCode.insert(kWindowsOnly);
  for (const std::size_t table : {1u, 2u}) {
    Codes listed;
    for (const auto& [code, line] : tables[table]) listed.insert(code);
    EXPECT_EQ(listed, everyCode) << "table " << table;
  }
  // The console's table shows what a shell sees in its last column.
  for (const auto& [code, line] : tables[0]) {
    EXPECT_TRUE(line.ends_with("| " + std::to_string(code % 256) + " |")) << line;
  }
  // The administrators' table names the errors behind each code.
  for (const auto& [code, line] : tables[1]) {
    if (code == kWindowsOnly) continue;
    for (const std::string& number : codes.at(code)) {
      EXPECT_NE(line.find(number), std::string::npos) << "Error " << number << " in: " << line;
    }
  }
}

TEST(ExitCodeTables, EveryTableListsTheCodesInTheConsoleHelpsOrder) {
  const CodeOrder help = consoleHelpOrder();
  const std::vector<CodeOrder> readme = readmeCodeOrders();
  ASSERT_EQ(readme.size(), 3u);
  EXPECT_EQ(readme[0], help) << "the console's table";
  EXPECT_EQ(readme[1], withWindowsOnly(help)) << "the administrators' table";
  EXPECT_EQ(readme[2], withWindowsOnly(help)) << "the SCCM/Intune table";
  CodeOrder page;
  std::ifstream in(ROMLIFT_MANUAL_PAGE);
  const std::regex term(R"(^\\fB([0-9]+)\\fR$)");
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(".SH")) inSection = line == R"(.SH "EXIT STATUS")";
    std::smatch match;
    if (inSection && std::regex_match(line, match, term)) page.push_back(std::stoi(match[1]));
  }
  EXPECT_EQ(page, help) << "the manual page";
}

}  // namespace
}  // namespace romlift::test
