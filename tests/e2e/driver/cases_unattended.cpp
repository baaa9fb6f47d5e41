// Unattended runs, as a deployment tool starts the program: "/s" and its siblings, standard
// error captured in a file, nobody at the screen. Each run must end by itself with the code of
// its outcome, write its boxes as lines on standard error and never show a window.
#include <windows.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "program_flow.h"
#include "programs/windows/form_controls.h"

namespace romlift::e2e {
namespace {

constexpr const char* kAdministratorLine =
    "Romlift: User is required to have Administrator rights in order to execute the firmware "
    "flash utility successfully.";
constexpr const char* kRestartLine =
    "Romlift: Update Successful. Please re-boot your computer and that all unsaved data should be "
    "saved before rebooting the system.";

HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts "romlift.exe" in `folder` with its standard error in "stderr.txt", its standard output
// in "stdout.txt" and an empty standard input.
std::unique_ptr<ProgramRun> startCaptured(const CaseFolder& folder, const std::string& args) {
  const std::string program = folder.file("romlift.exe");
  std::string line = "\"" + program + "\" " + args;
  std::vector<char> commandLine(line.begin(), line.end());
  commandLine.push_back('\0');

  HANDLE input = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE output = inheritable(folder.file("stdout.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE errors = inheritable(folder.file("stderr.txt"), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION started{};
  const BOOL created = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, folder.path().c_str(), &startup, &started);
  for (HANDLE handle : {input, output, errors}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  if (!created) return nullptr;
  CloseHandle(started.hThread);
  return std::make_unique<ProgramRun>(started.hProcess, started.dwProcessId);
}

struct VisibleSearch {
  DWORD process;
  bool found;
};

BOOL CALLBACK findVisible(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<VisibleSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && IsWindowVisible(window)) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

bool anyWindowVisible(DWORD process) {
  VisibleSearch search{process, false};
  EnumWindows(findVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The command blocks the drive received, in order, from the simulator's trace.
std::vector<std::string> tracedCdbs(const CaseFolder& folder) {
  std::vector<std::string> cdbs;
  for (const std::string& line : linesOf(folder.read("trace.jsonl").value_or(""))) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object() && entry.contains("cdb") && entry["cdb"].is_string()) {
      cdbs.push_back(entry["cdb"].get<std::string>());
    }
  }
  return cdbs;
}

// The targets the simulated drives were sent SCSI commands at, each once, in order.
std::vector<int> tracedTargets(const CaseFolder& folder) {
  std::vector<int> targets;
  for (const std::string& line : linesOf(folder.read("trace.jsonl").value_or(""))) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object() || entry.value("req", std::string()) != "exec") continue;
    const int target = entry.value("target", -1);
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
      targets.push_back(target);
    }
  }
  return targets;
}

std::size_t countStartingWith(const std::vector<std::string>& cdbs, std::string_view prefix) {
  std::size_t n = 0;
  for (const std::string& cdb : cdbs) {
    if (cdb.rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

// Runs the program unattended in `folder` with `scenario` and checks its end: the exit code,
// "outfile", the report (whose schema tests/e2e/report_schema.sh checks afterwards), the lines on
// standard error, and that no window of it was ever visible. Answers whether the run ended.
bool unattendedCase(Checks& checks, const CaseFolder& folder, const std::string& scenario,
                    const std::string& args, std::uint32_t exitCode,
                    const std::vector<std::string>& errorLines) {
  if (!checks.expect(folder.putProgram() && folder.putSimulator() && folder.putScenario(scenario),
                     "set up the folder")) {
    return false;
  }
  auto run = startCaptured(folder, args + " /lfo /report=report.json");
  if (!checks.expect(run != nullptr, "start romlift.exe")) return false;

  bool windowSeen = false;
  const bool ended = waitUntil(
      [&] {
        windowSeen = windowSeen || anyWindowVisible(run->id());
        return !run->running();
      },
      kUpdateWaitMs);
  checks.expect(ended, "the run ends by itself");
  checks.expect(!windowSeen, "no window of the program ever became visible");
  if (!ended) return false;

  checks.expectNumber(run->exitCode().value_or(0xFFFFFFFFu), exitCode, "exit code");
  checks.expectText(folder.read("outfile").value_or("(none)"), std::to_string(exitCode) + " \r\n",
                    "outfile");
  const auto report =
      nlohmann::json::parse(folder.read("report.json").value_or(""), nullptr, false);
  checks.expect(report.is_object() && report.contains("exitCode"), "report.json is a report");
  if (report.is_object() && report.contains("exitCode")) {
    checks.expectNumber(report["exitCode"].get<long long>(), exitCode, "the report's exit code");
  }
  const std::vector<std::string> lines = linesOf(folder.read("stderr.txt").value_or(""));
  checks.expectNumber(static_cast<long long>(lines.size()),
                      static_cast<long long>(errorLines.size()), "lines on standard error");
  for (std::size_t i = 0; i < lines.size() && i < errorLines.size(); ++i) {
    checks.expectText(lines[i], errorLines[i], "standard error line " + std::to_string(i + 1));
  }
  return true;
}

}  // namespace

void unattendedUpdate(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "unattended-update");
  if (!unattendedCase(checks, folder, "drive_traced.json", "/s", 3010,
                      {kAdministratorLine, kRestartLine})) {
    return;
  }
  checks.expectNumber(static_cast<long long>(countStartingWith(tracedCdbs(folder), "3B05")), 248,
                      "WRITE BUFFER commands in the trace");
  checks.expect(!folder.exists("wnaspi32.dll"), "the ASPI library file is deleted");
}

void unattendedNothingQueued(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "unattended-nothing-queued");
  if (!unattendedCase(checks, folder, "plain_drive.json", "/AU", 0,
                      {"Romlift: drive 0 is not updated: it does not answer the maker's vendor "
                       "commands"})) {
    return;
  }
  checks.expectNumber(static_cast<long long>(countStartingWith(tracedCdbs(folder), "3B")), 0,
                      "WRITE BUFFER commands in the trace");
  checks.expect(folder.exists("wnaspi32.dll"), "the ASPI library stays");
}

void unattendedSameVersion(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "unattended-same-version");
  if (!unattendedCase(checks, folder, "drive_updated.json", "/sm", 0,
                      {kAdministratorLine,
                       "Romlift: The FW is the same as previous one. Do you want to continue?"})) {
    return;
  }
  // The revision read again before the question is the last command the drive saw.
  const std::vector<std::string> cdbs = tracedCdbs(folder);
  checks.expectText(cdbs.empty() ? "(none)" : cdbs.back(), "1200000060C0000000000000",
                    "last command: VENDOR INQUIRY");
  checks.expect(folder.exists("wnaspi32.dll"), "the ASPI library stays");
}

void checkOnly(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "check-only");
  // A check asks nothing, so not even the administrator reminder reaches standard error.
  if (!unattendedCase(checks, folder, "drive_traced.json", "/check", 10, {})) {
    return;
  }
  const std::vector<std::string> lines = linesOf(folder.read("stdout.txt").value_or(""));
  checks.expectNumber(static_cast<long long>(lines.size()), 1, "lines on standard output");
  checks.expectText(lines.empty() ? "(none)" : lines.front(),
                    "drive 0:0 KTV DVDRW JJX-573 1.01: older, update pending (package 1.02)",
                    "the drive's line on standard output");
  // WRITE BUFFER, and the vendor group's WRITE INFO BLOCK, PROGRAM FLASH and UPLOAD BLOCK.
  const std::vector<std::string> cdbs = tracedCdbs(folder);
  for (const char* changing : {"3B", "F30F01", "F30F80", "F30F82"}) {
    checks.expectNumber(static_cast<long long>(countStartingWith(cdbs, changing)), 0,
                        std::string("commands starting ") + changing);
  }
  const auto report =
      nlohmann::json::parse(folder.read("report.json").value_or(""), nullptr, false);
  checks.expectText(report.value("/drives/0/infoBlock"_json_pointer, std::string("(none)")),
                    "skipped", "the report says the block write was left out");
}

void unattendedErrorStop(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "unattended-error-stop");
  if (!unattendedCase(
          checks, folder, "drive_fault.json", "/s", 5,
          {kAdministratorLine, "Error 973!!! Please contact your vendor immediately!",
           "Romlift: the drive's last answer: hardware error (sense key 4, ASC 00h, ASCQ 00h)"})) {
    return;
  }
  checks.expect(folder.exists("wnaspi32.dll"), "the ASPI library stays");
}

// "/drive=" on two drives that both want the package: the chosen one alone is updated, the
// other gets no command after discovery and is listed as not chosen; a name that matches no
// drive ends the run with 2 before any drive is touched, naming it.
void chosenDrive(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "chosen-drive");
  if (unattendedCase(checks, folder, "two_drives_traced.json", "/s /drive=0:1", 3010,
                     {kAdministratorLine, kRestartLine})) {
    checks.expect(tracedTargets(folder) == std::vector<int>{1},
                  "only target 1 got commands: " + folder.read("trace.jsonl").value_or(""));
    checks.expectNumber(static_cast<long long>(countStartingWith(tracedCdbs(folder), "3B05")), 248,
                        "WRITE BUFFER commands in the trace");
    const auto report =
        nlohmann::json::parse(folder.read("report.json").value_or(""), nullptr, false);
    checks.expectText(report.value("/notChosenDrives"_json_pointer, nlohmann::json()).dump(),
                      R"([{"address":{"hostAdapter":0,"lun":0,"target":0},)"
                      R"("deviceNode":null,"systemAddress":null}])",
                      "the report's drives not chosen");
  }

  CaseFolder unknown(paths, "chosen-drive-unknown");
  checks.expect(unknown.putProgram() && unknown.putSimulator() &&
                    unknown.putScenario("two_drives_traced.json"),
                "set up the folder");
  auto run = startCaptured(unknown, "/check /DRIVE=0:7 /report=report.json");
  if (!checks.expect(run != nullptr, "start romlift.exe")) return;
  if (auto code = exitCodeAfterEnd(checks, *run)) checks.expectNumber(*code, 2, "exit code");
  checks.expectText(unknown.read("stderr.txt").value_or(""),
                    "Romlift: Nothing was done: no CD/DVD drive is called 0:7 (the drives found: "
                    "0:0, 0:1).\r\n",
                    "standard error");
  checks.expect(tracedTargets(unknown).empty(), "no drive got a command");
  const auto report =
      nlohmann::json::parse(unknown.read("report.json").value_or(""), nullptr, false);
  checks.expectText(report.value("notRun", std::string("(none)")), "driveNotFound",
                    "the report says why the run did not start");
}

// A second copy started unattended, as the README's deployment examples start it, while a
// person's copy offers the update: it ends with 1618 and says so, and its report says it did not
// run; the first copy's "outfile" is left alone.
void secondCopyUnattended(const Paths& paths, Checks& checks) {
  CaseFolder first(paths, "second-copy-unattended-first");
  checks.expect(first.putProgram() && first.putSimulator() && first.putScenario("drive.json"),
                "set up the first folder");
  OfferedRun offered = startToOffer(checks, first, "/lfo");
  if (offered.form == nullptr) return;

  CaseFolder second(paths, "second-copy-unattended-second");
  checks.expect(second.putProgram() && second.putSimulator() && second.putScenario("drive.json"),
                "set up the second folder");
  auto run = startCaptured(second, "/s /lfo /norestart /report=report.json");
  if (!checks.expect(run != nullptr, "start the second copy")) return;
  if (auto code = exitCodeAfterEnd(checks, *run, kUpdateWaitMs)) {
    checks.expectNumber(*code, 1618, "the second copy's exit code");
  }
  checks.expectText(second.read("stderr.txt").value_or(""),
                    "Romlift: another copy is running; this one did not run.\r\n",
                    "the second copy's standard error");
  const auto report =
      nlohmann::json::parse(second.read("report.json").value_or(""), nullptr, false);
  checks.expectText(report.value("notRun", std::string("(none)")), "anotherCopyRunning",
                    "the second copy's report");
  checks.expect(!second.exists("outfile"), "the second copy writes no outfile");
  checks.expectNumber(static_cast<long long>(tracedCdbs(second).size()), 0,
                      "the second copy sent no command");

  clickButton(controlOf(offered.form, win32::kBtnExit));
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 0, "the first copy's exit code");
  }
  checks.expectText(first.read("outfile").value_or("(none)"), "0 \r\n", "first copy's outfile");
}

// Report, trace and "outfile" places that name the program, the ASPI library or each other, in
// any spelling Windows takes for the same file, end the run with 2 before any drive is touched,
// and the files stay as they were.
void placesRefused(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "places-refused");
  checks.expect(folder.putProgram() && folder.putSimulator() && folder.putScenario("drive.json"),
                "set up the folder");
  char shortFolder[MAX_PATH] = "";
  GetShortPathNameA(folder.path().c_str(), shortFolder, MAX_PATH);
  struct Row {
    std::string args;
    const char* says;
  };
  const std::vector<Row> rows = {
      {"/s /report=wnaspi32.dll", "is a file this run loads"},
      {"/s /report=WNASPI32.DLL. ", "is a file this run loads"},
      {"/s /report=romlift.exe:report", "is a file this run loads"},
      {"/s /report=" + std::string(shortFolder) + "\\wnaspi32.dll", "is a file this run loads"},
      {"/s /report=\\\\?\\" + folder.file("ROMLIFT.EXE"), "is a file this run loads"},
      {"/s /lfo /report=OUTFILE", "is the same file as \"outfile\""},
      {"/s /report=r.json /trace=.\\R.JSON.", "is the same file as the trace"},
  };
  const std::string library = folder.read("wnaspi32.dll").value_or("");
  const std::string program = folder.read("romlift.exe").value_or("");
  for (const Row& row : rows) {
    auto run = startCaptured(folder, row.args);
    if (!checks.expect(run != nullptr, "start romlift.exe " + row.args)) continue;
    if (auto code = exitCodeAfterEnd(checks, *run)) {
      checks.expectNumber(*code, 2, row.args + ": exit code");
    }
    const std::string errors = folder.read("stderr.txt").value_or("");
    checks.expect(errors.find(row.says) != std::string::npos, row.args + ": " + errors);
    checks.expect(folder.read("wnaspi32.dll").value_or("") == library,
                  row.args + ": the ASPI library is as it was");
    checks.expect(folder.read("romlift.exe").value_or("") == program,
                  row.args + ": the program is as it was");
    checks.expect(!folder.exists("outfile"), row.args + ": no outfile");
  }
  checks.expectNumber(static_cast<long long>(tracedCdbs(folder).size()), 0,
                      "no command reached the drive");
}

}  // namespace romlift::e2e
