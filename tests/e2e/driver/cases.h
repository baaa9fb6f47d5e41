// The end-to-end cases, one function each.
#pragma once

#include "check.h"
#include "program_run.h"

namespace romlift::e2e {

using CaseFunction = void (*)(const Paths& paths, Checks& checks);

// Each case takes the shared Paths and records its outcomes in Checks, and each matches the
// CaseFunction signature.
void noAspiLayer(const Paths& paths, Checks& checks);
void libraryFromProgramFolder(const Paths& paths, Checks& checks);
void exitInOffer(const Paths& paths, Checks& checks);
void exitLog(const Paths& paths, Checks& checks);
void secondCopy(const Paths& paths, Checks& checks);
void windowLayout(const Paths& paths, Checks& checks);
void familyDUpdate(const Paths& paths, Checks& checks);
void traceSwitch(const Paths& paths, Checks& checks);
void blockFailure(const Paths& paths, Checks& checks);
void exitDuringUpload(const Paths& paths, Checks& checks);
void sessionEndDuringUpdate(const Paths& paths, Checks& checks);
void secondCopyUnattended(const Paths& paths, Checks& checks);
void placesRefused(const Paths& paths, Checks& checks);
void forcedRestart(const Paths& paths, Checks& checks);
// Ignores its Paths: it calls win32::acceptedStreamMode inside the driver and never starts
// romlift.exe.
void streamModes(const Paths& paths, Checks& checks);
// Reads romlift.exe only as a data file and never runs it.
void programResources(const Paths& paths, Checks& checks);
void scenarioChoice(const Paths& paths, Checks& checks);
// These four, checkOnly, and the first half of chosenDrive share one helper that captures standard
// error and fails the case if any window of the program becomes visible.
void unattendedUpdate(const Paths& paths, Checks& checks);
void unattendedNothingQueued(const Paths& paths, Checks& checks);
void unattendedSameVersion(const Paths& paths, Checks& checks);
void unattendedErrorStop(const Paths& paths, Checks& checks);
void checkOnly(const Paths& paths, Checks& checks);
void chosenDrive(const Paths& paths, Checks& checks);

}  // namespace romlift::e2e
