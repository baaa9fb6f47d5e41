// The update from the click to its end: success with the restart prompt, an injected block
// failure, and the forced restart that ends the Wine session.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "program_flow.h"
#include "programs/windows/form_controls.h"

namespace romlift::e2e {
namespace {

// WRITE BUFFER mode 05h blocks of 2000h bytes that reached the drive.
int writeBufferBlocks(const std::string& trace) {
  int blocks = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object() || !entry.contains("cdb") || !entry["cdb"].is_string()) continue;
    std::string cdb = entry["cdb"].get<std::string>();
    for (char& c : cdb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (cdb.rfind("3B05", 0) == 0 && entry.value("len", 0) == 0x2000) ++blocks;
  }
  return blocks;
}

// The requests of a trace as the drive saw them: each line without its time and without what
// only the program's trace adds (the drive's answer in detail, the time-out a command ran under).
std::vector<nlohmann::json> requestsOf(const std::string& trace) {
  std::vector<nlohmann::json> requests;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object()) continue;
    for (const char* key : {"t", "hostStatus", "targetStatus", "sense", "asc", "ascq", "data"}) {
      entry.erase(key);
    }
    // A set-time-outs request keeps its own.
    if (entry.value("req", "") == "exec") entry.erase("timeout");
    requests.push_back(std::move(entry));
  }
  return requests;
}

bool windowLocked(HWND form) {
  return (GetWindowLongPtrA(form, GWL_STYLE) & WS_SYSMENU) == 0 &&
         !IsWindowEnabled(controlOf(form, win32::kBbFlash)) &&
         !IsWindowEnabled(controlOf(form, win32::kBtnExit));
}

// Presses Update in the offer and waits for the restart prompt; checks the form behind it.
std::optional<MessageBoxView> updateToRestartPrompt(Checks& checks, const OfferedRun& offered) {
  HWND update = controlOf(offered.form, win32::kBbFlash);
  if (!checks.expect(IsWindowEnabled(update), "Update enabled in the offer")) return std::nullopt;
  clickButton(update);
  checks.expect(waitUntil([&] { return windowLocked(offered.form); }),
                "the update locks the window (no system menu, Update and Exit disabled)");

  auto prompt = waitForMessageBox(*offered.run, kUpdateWaitMs);
  if (!expectBox(checks, prompt, kRestartCaption, kRestartText, {IDYES, IDNO}, "restart prompt")) {
    return std::nullopt;
  }
  checks.expect(prompt->icon, "restart prompt: information icon");
  checks.expectText(readStatusText(*offered.run, offered.form), "Update Successful", "status line");
  const ProgressView progress = readProgress(offered.form);
  checks.expectNumber(progress.maximum, 90, "progress maximum (the package's time-out)");
  checks.expectNumber(progress.position, 90, "progress position at the end");
  const DriveListView drives = readDriveList(offered.form);
  checks.expectNumber(drives.count, 1, "drives in cbDrv");
  checks.expectText(drives.selectedText, kDriveAfter, "the drive list shows the new revision");
  checks.expect(windowLocked(offered.form), "the window stays locked");
  return prompt;
}

// The traced family D drive updated with `args`, Yes to the restart question and exit code
// 3010; false when the run did not get as far as the question.
bool updateConfirmingRestart(Checks& checks, CaseFolder& folder, const std::string& args) {
  checks.expect(
      folder.putProgram() && folder.putSimulator() && folder.putScenario("drive_traced.json"),
      "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, args);
  if (offered.form == nullptr) return false;
  auto prompt = updateToRestartPrompt(checks, offered);
  if (!prompt) return false;
  pressBoxButton(*prompt, IDYES);
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 3010, "exit code");
  }
  return true;
}

}  // namespace

void familyDUpdate(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "family-d-update");
  if (!updateConfirmingRestart(checks, folder, "/lfo /norestart")) return;
  checks.expectText(folder.read("outfile").value_or("(none)"), "3010 \r\n", "outfile");
  checks.expect(!folder.exists("wnaspi32.dll"), "the ASPI library file is deleted");
  checks.expectNumber(writeBufferBlocks(folder.read("trace.jsonl").value_or("")), 248,
                      "WRITE BUFFER blocks in the trace");
}

void traceSwitch(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "trace-switch");
  if (!updateConfirmingRestart(checks, folder, "/lfo /norestart /trace=program-trace.jsonl")) {
    return;
  }

  // The program's trace holds every request the library got, in the order the drive got them.
  const std::string programTrace = folder.read("program-trace.jsonl").value_or("");
  checks.expectNumber(writeBufferBlocks(programTrace), 248, "WRITE BUFFER blocks traced");
  const std::vector<nlohmann::json> traced = requestsOf(programTrace);
  const std::vector<nlohmann::json> seen = requestsOf(folder.read("trace.jsonl").value_or(""));
  checks.expect(!seen.empty(), "the simulator's own trace");
  checks.expectNumber(static_cast<long long>(traced.size()), static_cast<long long>(seen.size()),
                      "requests traced by the program and seen by the simulator");
  for (std::size_t i = 0; i < traced.size() && i < seen.size(); ++i) {
    if (traced[i] != seen[i]) {
      checks.fail("request " + std::to_string(i) + ": traced " + traced[i].dump() +
                  ", the simulator saw " + seen[i].dump());
      break;
    }
  }
}

void blockFailure(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "block-failure");
  checks.expect(
      folder.putProgram() && folder.putSimulator() && folder.putScenario("drive_fault.json"),
      "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, "/lfo");
  if (offered.form == nullptr) return;
  clickButton(controlOf(offered.form, win32::kBbFlash));

  auto box = waitForMessageBox(*offered.run, kUpdateWaitMs);
  if (!expectBox(checks, box, kDefaultBoxTitle, kError973Text, {IDOK}, "error box")) return;
  checks.expect(!box->icon, "error box: no icon");
  pressBoxButton(*box, IDOK);

  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 5, "exit code");
  }
  checks.expectText(folder.read("outfile").value_or("(none)"), "5 \r\n", "outfile");
  checks.expect(folder.exists("wnaspi32.dll"), "the ASPI library stays");
}

// Exit's click, a close and a drive choice sent to the window while blocks go out (as any program
// of the same rights may send them) neither end nor change the update.
void exitDuringUpload(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "exit-during-upload");
  checks.expect(
      folder.putProgram() && folder.putSimulator() && folder.putScenario("drive_traced.json"),
      "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, "/lfo /norestart /report=report.json");
  if (offered.form == nullptr) return;
  HWND form = offered.form;
  const auto sendAll = [form] {
    PostMessageA(form, WM_COMMAND, MAKEWPARAM(win32::kBtnExit, BN_CLICKED),
                 reinterpret_cast<LPARAM>(controlOf(form, win32::kBtnExit)));
    PostMessageA(form, WM_COMMAND, MAKEWPARAM(win32::kCbDrv, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(controlOf(form, win32::kCbDrv)));
    PostMessageA(form, WM_CLOSE, 0, 0);
  };
  clickButton(controlOf(form, win32::kBbFlash));
  // Queued behind the click, they reach the window between the update's first commands; once
  // blocks have gone out, again.
  sendAll();
  if (waitUntil([form] { return readProgress(form).position > 0; }, kUpdateWaitMs)) sendAll();

  auto prompt = waitForMessageBox(*offered.run, kUpdateWaitMs);
  if (!expectBox(checks, prompt, kRestartCaption, kRestartText, {IDYES, IDNO}, "restart prompt")) {
    return;
  }
  checks.expectNumber(writeBufferBlocks(folder.read("trace.jsonl").value_or("")), 248,
                      "WRITE BUFFER blocks in the trace");
  pressBoxButton(*prompt, IDYES);
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 3010, "exit code");
  }
  checks.expectText(folder.read("outfile").value_or("(none)"), "3010 \r\n", "outfile");
  const auto report =
      nlohmann::json::parse(folder.read("report.json").value_or(""), nullptr, false);
  checks.expect(
      report.is_object() && report.value("finished", false) && report.value("exitCode", 0) == 3010,
      "the report: finished with 3010");
}

// The drive refused block 100 and its box waits: the drive holds half the firmware, so the
// program still refuses the end of the session. Ended anyway, it leaves an unfinished report and
// 5 behind, written by the program itself before the system ends it.
void sessionEndDuringUpdate(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "session-end-during-update");
  checks.expect(
      folder.putProgram() && folder.putSimulator() && folder.putScenario("drive_fault.json"),
      "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, "/lfo /report=report.json");
  if (offered.form == nullptr) return;
  HWND application = findWindowOf(*offered.run, win32::kApplicationClass);
  clickButton(controlOf(offered.form, win32::kBbFlash));
  auto box = waitForMessageBox(*offered.run, kUpdateWaitMs);
  if (!expectBox(checks, box, kDefaultBoxTitle, kError973Text, {IDOK}, "error box")) return;

  DWORD_PTR answer = TRUE;
  checks.expect(SendMessageTimeoutA(application, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG,
                                    kWaitMs, &answer) != 0,
                "the program answers whether the session may end");
  checks.expectNumber(static_cast<long long>(answer), FALSE, "it may not");
  SendMessageTimeoutA(application, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, kWaitMs, &answer);
  if (auto code = exitCodeAfterEnd(checks, *offered.run))
    checks.expectNumber(*code, 5, "exit code");
  checks.expectText(folder.read("outfile").value_or("(none)"), "5 \r\n", "outfile");
  const auto report =
      nlohmann::json::parse(folder.read("report.json").value_or(""), nullptr, false);
  checks.expect(
      report.is_object() && !report.value("finished", true) && report.value("exitCode", 0) == 5,
      "the report: not finished, code 5");
}

void forcedRestart(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "forced-restart");
  checks.expect(
      folder.putProgram() && folder.putSimulator() && folder.putScenario("drive_traced.json"),
      "set up the folder");
  OfferedRun offered = startToOffer(checks, folder, "/lfo");
  if (offered.form == nullptr) return;
  auto prompt = updateToRestartPrompt(checks, offered);
  if (!prompt || !checks.passed()) return;
  // What follows ends every program of the Wine session, this one too: the script that ran
  // this case checks the rest from outside.
  std::printf("forced-restart: answering Yes\n");
  std::fflush(stdout);
  pressBoxButton(*prompt, IDYES);
  offered.run->waitForExit(kWaitMs);
}

}  // namespace romlift::e2e
