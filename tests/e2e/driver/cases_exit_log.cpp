// The exit-code file in the log folder, for a program whose package asks for it.
#include <windows.h>

#include <string>

#include "cases.h"
#include "program_flow.h"
#include "programs/windows/form_controls.h"

namespace romlift::e2e {
namespace {

constexpr char kTop[] = "C:\\kv";
constexpr char kLogFile[] = "C:\\kv\\bin\\logs\\cpeExitCode.txt";

void removeLogFolders() {
  DeleteFileA(kLogFile);
  RemoveDirectoryA("C:\\kv\\bin\\logs");
  RemoveDirectoryA("C:\\kv\\bin");
  RemoveDirectoryA(kTop);
  DeleteFileA(kTop);
}

std::optional<std::string> readFile(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string text(4096, '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

}  // namespace

void exitLog(const Paths& paths, Checks& checks) {
  CaseFolder folder(paths, "exit-log");
  checks.expect(folder.putProgram() && folder.putSimulator() && folder.putScenario("drive.json"),
                "set up the folder");

  // A file where the log folder's top should be: the run ends at once, silently, with 0.
  removeLogFolders();
  HANDLE blocker = CreateFileA(kTop, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  checks.expect(blocker != INVALID_HANDLE_VALUE, "create a file named C:\\kv");
  CloseHandle(blocker);
  if (auto blocked = ProgramRun::start(folder, "/lfo")) {
    if (auto code = exitCodeAfterEnd(checks, *blocked)) {
      checks.expectNumber(*code, 0, "exit code when the log folder cannot be made");
    }
    checks.expectText(folder.read("outfile").value_or("(none)"), "",
                      "outfile prepared, never written, when the log folder cannot be made");
  }

  // The folders are made with their parents; "outfile" is emptied and stays so.
  removeLogFolders();
  OfferedRun offered = startToOffer(checks, folder, "/lfo");
  if (offered.form == nullptr) return;
  checks.expectText(readFile(kLogFile).value_or("(none)"), "",
                    "the exit-code file is there, empty, while the program runs");
  clickButton(controlOf(offered.form, win32::kBtnExit));
  if (auto code = exitCodeAfterEnd(checks, *offered.run)) {
    checks.expectNumber(*code, 0, "exit code");
  }
  checks.expectText(readFile(kLogFile).value_or("(none)"), "0 \r\n", "cpeExitCode.txt");
  checks.expectText(folder.read("outfile").value_or("(none)"), "", "outfile stays empty");
  removeLogFolders();
}

}  // namespace romlift::e2e
