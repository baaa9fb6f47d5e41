/*
 * Builds the texts the program shows about itself: a one-line package summary made from the
 * package's record, the product name and version followed by that summary, and the fixed Windows
 * usage text. The record's model and version fields pass through a filter that replaces every byte
 * outside printable ASCII with '?', so no control byte from the record reaches the output.
 */
#include "app/about.h"

#include "romlift/product.h"

namespace romlift::app {

namespace {

// The record's texts are whatever bytes the packager wrote; only printable ones are shown.
std::string printable(std::string_view field) {
  std::string text;
  // Bytes 0x20 through 0x7E are kept; tabs, line ends and all others become '?'. Where char is
  // signed, bytes from 0x80 up are negative and fail the test too. For example, "1.0\n" becomes
  // "1.0?".
  for (const char c : field) text += (c >= 0x20 && c < 0x7F) ? c : '?';
  return text;
}

}  // namespace

std::string packageSummary(const package::Package& package) {
  std::string text = "firmware package: model " + printable(package.modelName()) + ", version " +
                     printable(package.firmwareVersion());
  // Only PackageForm::compressed prints ", compressed"; any other form that detectPackageForm
  // returns prints ", raw image".
  text += package.detectPackageForm() == package::PackageForm::compressed ? ", compressed"
                                                                          : ", raw image";
  return text;
}

std::string versionText(const package::Package& package) {
  // The two macros are joined with the blank and "\n" into one literal at compile time, so they
  // must be string literals.
  return std::string(ROMLIFT_PRODUCT_NAME " " ROMLIFT_PRODUCT_VERSION "\n") +
         packageSummary(package) + "\n";
}

// A tab separates each switch or exit code from its meaning, and the text has no final line end.
const char* const kWindowsUsage =
    "romlift.exe [/au | /s | /sm] [/lfo] [/norestart] [/check] [/report=FILE]\n"
    "            [/trace=FILE] [/aspionly] [/drive=DRIVE] [/onbattery] [/?]\n"
    "\n"
    "/au, /s, /sm\trun unattended: no window, no question\n"
    "/lfo\twrite the exit code to \"outfile\"\n"
    "/norestart\ta Yes to the restart question does not restart\n"
    "/check\tjudge the drives and change none (exit code 0, 10 or 11)\n"
    "/report=FILE\twrite the run's report (JSON) to FILE\n"
    "/trace=FILE\tappend every request sent to the drives to FILE\n"
    "/aspionly\tuse an ASPI library only\n"
    "/drive=DRIVE\tthis drive alone: \\\\.\\CdRom1, D: or 0:1 (ASPI adapter:target)\n"
    "/onbattery\tupdate even on a battery below 30 %\n"
    "/?\tthis text\n"
    "\n"
    "Switches are matched in any case. Any other argument refuses the run before a drive is "
    "touched (exit code 2).\n"
    "\n"
    "Exit codes:\n"
    "0\tnothing updated, nothing failed\n"
    "2\tnot started: a wrong switch, report place or drive\n"
    "12\tnot started: on battery below 30 %\n"
    "5\tfailed: the drive refused the upload or did not come back\n"
    "259\tfailed: the drive does not run the new firmware\n"
    "260\tfailed: the drive came back on its old firmware\n"
    "999\tfailed: an upload block was refused\n"
    "3010\tupdated: restart to finish\n"
    "10\t/check: a drive wants the package\n"
    "11\t/check: a drive could not be judged\n"
    "1618\tanother copy is running: try again later";

}  // namespace romlift::app
