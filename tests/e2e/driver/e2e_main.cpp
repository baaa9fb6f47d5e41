// romlift-e2e: runs one end-to-end case against romlift.exe and reports what it found.
//   romlift-e2e <case> --program EXE --simulator DLL --scenarios DIR --work DIR
//               [--screenshot BMP]
//   romlift-e2e bystander      (waits with a window until the Wine session ends)
// Paths may be given as Unix paths; they are reached through Wine's drive Z:.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "bystander.h"
#include "cases.h"

namespace {

// Ties a command-line case name to the function that runs it; kCases is searched in order, and
// usage lists the names in that same order.
struct NamedCase {
  const char* name;
  romlift::e2e::CaseFunction run;
};

constexpr NamedCase kCases[] = {
    {"no-aspi", romlift::e2e::noAspiLayer},
    {"library-from-program-folder", romlift::e2e::libraryFromProgramFolder},
    {"exit-in-offer", romlift::e2e::exitInOffer},
    {"exit-log", romlift::e2e::exitLog},
    {"second-copy", romlift::e2e::secondCopy},
    {"window-layout", romlift::e2e::windowLayout},
    {"family-d-update", romlift::e2e::familyDUpdate},
    {"trace-switch", romlift::e2e::traceSwitch},
    {"block-failure", romlift::e2e::blockFailure},
    {"exit-during-upload", romlift::e2e::exitDuringUpload},
    {"session-end-during-update", romlift::e2e::sessionEndDuringUpdate},
    {"second-copy-unattended", romlift::e2e::secondCopyUnattended},
    {"places-refused", romlift::e2e::placesRefused},
    {"forced-restart", romlift::e2e::forcedRestart},
    {"stream-modes", romlift::e2e::streamModes},
    {"resources", romlift::e2e::programResources},
    {"scenario-choice", romlift::e2e::scenarioChoice},
    {"unattended-update", romlift::e2e::unattendedUpdate},
    {"unattended-nothing-queued", romlift::e2e::unattendedNothingQueued},
    {"unattended-same-version", romlift::e2e::unattendedSameVersion},
    {"unattended-error-stop", romlift::e2e::unattendedErrorStop},
    {"check-only", romlift::e2e::checkOnly},
    {"chosen-drive", romlift::e2e::chosenDrive},
};

// Leaves relative or drive-letter paths as they are, and turns an absolute Unix path into Wine's
// Z: drive, e.g. "/tmp/work" becomes "Z:\tmp\work".
std::string windowsPath(std::string path) {
  if (path.empty() || path.front() != '/') return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// Exit code 2 keeps a usage error apart from a case's 0 (passed) and 1 (failed).
int usage() {
  std::fprintf(stderr,
               "usage: romlift-e2e <case> --program EXE --simulator DLL --scenarios DIR "
               "--work DIR [--screenshot BMP]\ncases:");
  for (const NamedCase& named : kCases) std::fprintf(stderr, " %s", named.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view caseName = argv[1];
  // The bystander mode takes no options and returns before any path checks.
  if (caseName == "bystander") return romlift::e2e::runBystander();
  romlift::e2e::Paths paths;
  // Options are read in name/value pairs from argv[2]; a trailing name without a value is ignored,
  // and a repeated option keeps its last value.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    std::string* target = option == "--program"      ? &paths.program
                          : option == "--simulator"  ? &paths.simulator
                          : option == "--scenarios"  ? &paths.scenarios
                          : option == "--work"       ? &paths.work
                          : option == "--screenshot" ? &paths.screenshot
                                                     : nullptr;
    // Any option outside the five known names ends the run with the usage text.
    if (target == nullptr) return usage();
    *target = windowsPath(argv[i + 1]);
  }
  // The screenshot path is the only optional one; an empty path here means the option was never
  // given.
  if (paths.program.empty() || paths.simulator.empty() || paths.scenarios.empty() ||
      paths.work.empty()) {
    return usage();
  }

  // Only the first case whose name matches runs; a name matching none falls through to the usage
  // text.
  for (const NamedCase& named : kCases) {
    if (caseName != named.name) continue;
    romlift::e2e::Checks checks;
    named.run(paths, checks);
    // Every recorded failure is printed before the verdict line, so the log shows everything the
    // case saw and not just the first problem.
    for (const std::string& failure : checks.failures()) {
      std::printf("%s: %s\n", named.name, failure.c_str());
    }
    std::printf("%s: %s\n", named.name, checks.passed() ? "passed" : "FAILED");
    return checks.passed() ? 0 : 1;
  }
  return usage();
}
