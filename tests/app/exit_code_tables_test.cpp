// The exit codes an administrator reads about, in the console help, in the README and on the
// manual page, are the codes the message table gives the ends of an update and the ends of a
// check: none missing, none invented, each with its error numbers, and the value a shell sees
// beside it where a table shows one.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

TEST(ExitCodeTables, TheConsoleHelpListsEveryCodeWithWhatAShellSees) {
  const auto codes = codesOfTheMessageTable();
  std::istringstream help(posix::kUsage);
  Codes listed;
  const std::regex row(R"(^  ([0-9]+) .*-> \$\? ([0-9]+)$)");
  for (std::string line; std::getline(help, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    const int code = std::stoi(match[1]);
    listed.insert(code);
    EXPECT_EQ(std::stoi(match[2]), code % 256) << line;
  }
  EXPECT_EQ(listed, keysOf(codes));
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
  ASSERT_EQ(tables.size(), 2u) << "the console's table and the administrators' table";
  Codes console;
  for (const auto& [code, line] : tables[0]) console.insert(code);
  EXPECT_EQ(console, keysOf(codes));
  Codes administrators;
  for (const auto& [code, line] : tables[1]) administrators.insert(code);
  Codes everyCode = keysOf(codes);
  everyCode.insert(kWindowsOnly);
  EXPECT_EQ(administrators, everyCode);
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

}  // namespace
}  // namespace romlift::test
