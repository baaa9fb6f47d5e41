/*
 * Builds the run's JSON report from the drive table, the update's facts for each drive, the boxes
 * the shell answered and the front end's facts, and writes it to a file or to standard output. The
 * constructor hooks the shell's box observer, so each answered box is kept with the drive the
 * flash procedure was at and the sense of the last command. document() later sorts those boxes
 * into each drive's messages and the run's own. writeStart writes an unfinished document; write
 * and writeCutShort go through put, which skips an exit code already written, and after
 * writeCutShort, write does nothing.
 */
#include "app/run_report.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "package/model_table.h"

#include "app/sense_words.h"
#include "app/sha256.h"
#include "package/package.h"
#include "romlift/product.h"
#include "scsi/sense.h"
#include "update/upload_check.h"

namespace romlift::app {

namespace {

using nlohmann::json;

// The code of a run that updated its drives and leaves the restart due.
constexpr std::int32_t kExitRestartDue = 3010;

// The buffer is sized from a sample string of the same length plus its terminator; if gmtime or
// strftime fails, the epoch text is returned, so the report always has a time.
std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[sizeof "2000-01-01T00:00:00Z"] = {};
  const std::tm* utc = std::gmtime(&now);
  if (utc == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc) == 0) {
    return "1970-01-01T00:00:00Z";
  }
  return text;
}

// The last return covers a value outside the listed enumerators.
const char* familyName(package::Family family) {
  switch (family) {
    case package::Family::A:
      return "A";
    case package::Family::B:
      return "B";
    case package::Family::C:
      return "C";
    case package::Family::D:
      return "D";
    case package::Family::E:
      return "E";
    case package::Family::none:
      return "none";
  }
  return "none";
}

// What identification decided where nothing judged the drive further.
std::string decisionOf(const update::DriveFacts& facts) {
  // A verdict comes before queued, and queued before the not-queued checks: a drive with a verdict
  // reports that verdict even if it was queued too.
  if (facts.verdict) return std::string(update::verdictName(*facts.verdict));
  if (facts.queued) return "queued";
  // A drive identification did not decide on (the run ended first) was not judged either.
  if (!facts.answered || !facts.notQueued || update::leavesDriveUnjudged(*facts.notQueued)) {
    return "notJudged";
  }
  // Answered, not queued, and for a reason that judged it: the drive does not match the package.
  return "notMatching";
}

// What was done to the drive and how it ended.
std::pair<const char*, const char*> actionAndOutcome(const update::DriveFacts& facts,
                                                     bool checkOnly) {
  // A check run reports every drive as judged and checked, whatever its facts; otherwise, for
  // example, a queued drive with a verdict whose upload never started gives judged and refused.
  if (checkOnly) return {"judged", "checked"};
  if (!facts.queued) return {"none", "notQueued"};
  if (facts.completed) return {"uploaded", "updated"};
  if (facts.uploadStarted) return {"uploaded", "failed"};
  if (facts.verdict) return {"judged", "refused"};
  return {"none", "notReached"};
}

const char* infoBlockName(update::InfoBlockWrite write) {
  switch (write) {
    case update::InfoBlockWrite::none:
      return "none";
    case update::InfoBlockWrite::written:
      return "written";
    case update::InfoBlockWrite::refused:
      return "refused";
    case update::InfoBlockWrite::skipped:
      return "skipped";
  }
  return "none";
}

// Upper-case hex, two digits per byte, no separator: bytes 0C 00 become "0C00".
std::string hexOf(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

// Any answer that is neither yes nor no is reported as "ok"; a missing caption becomes JSON null.
json boxJson(const std::string& text, const std::optional<std::string>& caption, int answer) {
  json box = {{"text", text}, {"caption", caption ? json(*caption) : json(nullptr)}};
  box["answer"] = answer == kIdYes ? "yes" : answer == kIdNo ? "no" : "ok";
  return box;
}

// The number of a numbered box ("Error 911!!! ..."): the digits after the first "Error " that
// has any.
std::optional<int> errorNumberIn(std::string_view text) {
  // Each "Error " is tried in turn and one not followed by a digit is skipped, so "Error: Error
  // 911!!!" gives 911; from_chars stops at the first non-digit, and a number too large for int
  // fails and moves on to the next occurrence.
  constexpr std::string_view kError = "Error ";
  for (std::size_t at = text.find(kError); at != std::string_view::npos;
       at = text.find(kError, at + 1)) {
    const std::string_view rest = text.substr(at + kError.size());
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') continue;
    int number = 0;
    const std::from_chars_result parsed =
        std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (parsed.ec == std::errc{}) return number;
  }
  return std::nullopt;
}

// The error a failed drive's numbered box tells ("Error 911"), with the sense the drive's last
// command left.
json errorJson(const std::string& text, const std::array<std::uint8_t, kSenseSize>& sense,
               std::optional<std::uint32_t> refusedBlock) {
  // errorNumber, sense and refusedBlock are null when absent rather than left out, so the object
  // always has the same keys; sense that decodeSense rejects is null, and words falls back to
  // empty text.
  json error = {{"message", text}};
  const std::optional<int> number = errorNumberIn(text);
  error["errorNumber"] = number ? json(*number) : json(nullptr);
  const std::optional<scsi::SenseFacts> facts = scsi::decodeSense(sense);
  error["sense"] = facts ? json{{"key", facts->key},
                                {"asc", facts->asc},
                                {"ascq", facts->ascq},
                                {"words", senseInWords(sense).value_or("")}}
                         : json(nullptr);
  error["refusedBlock"] = refusedBlock ? json(*refusedBlock) : json(nullptr);
  return error;
}

}  // namespace

// The arguments are the front end's list where it gives one; otherwise the command line without
// its program path at index 0, and an empty line stays empty. The start time is taken as text and
// from the system's millisecond clock, which durationMs later measures from.
RunReport::RunReport(Run& run, const Switches& switches, const std::vector<std::string>& args,
                     std::ostream& output, std::ostream& errors, const FrontEndFacts& facts)
    : run_(run),
      switches_(switches),
      arguments_(facts.given    ? *facts.given
                 : args.empty() ? args
                                : std::vector<std::string>(args.begin() + 1, args.end())),
      output_(output),
      errors_(errors),
      facts_(facts),
      started_(utcNow()),
      startedMs_(run.system.nowMs()) {
  // Without a report path the checks are not made, so passesChecks stays false and the hash empty.
  if (switches_.reportPath) {
    const package::Package& package = run_.package;
    const package::Family family = package::familyOf(package.modelName());
    // Usable means a known family, no upload fault for its process values and no image-area fault
    // for its detected form.
    packageUsable_ =
        family != package::Family::none &&
        !update::uploadFault(family, package::readProcessValues(package)).has_value() &&
        !update::imageAreaFault(family, package.detectPackageForm(), package.imageArea());
    // The hash covers kPackageFileSize bytes from the start of the image area's data.
    packageSha256_ = sha256Hex(
        std::span<const std::uint8_t>(package.imageArea().data(), package::kPackageFileSize));
  }
  // The observer keeps `this`, so every box the shell answers from now on lands in boxShown.
  run_.shell.observeBoxesWith([this](std::string_view text, std::optional<std::string_view> caption,
                                     std::optional<update::Message> kind,
                                     int answer) { boxShown(text, caption, kind, answer); });
}

void RunReport::boxShown(std::string_view text, std::optional<std::string_view> caption,
                         std::optional<update::Message> kind, int answer) {
  // The sense is read when the box has been answered, so it is what the drive's last command
  // before the box left.
  Box box{std::string(text), caption ? std::optional<std::string>(*caption) : std::nullopt,
          std::nullopt, answer, run_.devices.lastCommandSense()};
  // The flash procedure's boxes belong to the drive it is at; the restart question and the
  // boxes of identification belong to the run.
  if (run_.update.flashStarted && kind != update::Message::restart) {
    box.drive = run_.update.updatingDrive;
  }
  boxes_.push_back(std::move(box));
}

// Built afresh from the live run state each time; only the package hash and checks are kept from
// the constructor.
std::string RunReport::document(std::optional<std::int32_t> exitCode) const {
  const update::UpdateRun& update = run_.update;
  const package::Package& package = run_.package;
  const package::Family family = package::familyOf(package.modelName());

  json drives = json::array();
  bool updatePending = false;
  // A drive's messages are the boxes tagged with its index, in the order they were shown.
  for (std::uint8_t index = 0; index < run_.drives.driveCount; ++index) {
    const update::DriveFacts& facts = update.driveFacts[index];
    const auto [action, outcome] = actionAndOutcome(facts, update.checkOnly);
    json messages = json::array();
    json error = nullptr;
    for (const Box& box : boxes_) {
      if (box.drive != index) continue;
      messages.push_back(boxJson(box.text, box.caption, box.answer));
      // Only the first box of an upload that started and did not complete becomes the error; the
      // others are messages only.
      if (facts.uploadStarted && !facts.completed && error.is_null()) {
        error = errorJson(box.text, box.sense, facts.refusedBlock);
      }
    }
    // Each unit attention a command of this drive was answered with before it went again.
    json unitAttentions = json::array();
    // senseKey is written as 6 for every entry, the unit attention key; asc and ascq come from
    // what the command saw.
    for (const UnitAttentionSeen& seen : run_.devices.unitAttentions()) {
      if (seen.drive != index) continue;
      unitAttentions.push_back(
          {{"cdb", hexOf(seen.cdb)}, {"senseKey", 6}, {"asc", seen.asc}, {"ascq", seen.ascq}});
    }
    // Counts towards updatePending when the verdict says an update is pending and the drive did
    // not complete one.
    if (facts.verdict && update::updatePending(*facts.verdict) && !facts.completed) {
      updatePending = true;
    }
    const DriveInfo& address = run_.drives.drives[index];
    // The front end may map adapter and target to a device node and system address; with no map or
    // no match, both fields are null.
    const std::optional<DevicePlace> place =
        facts_.deviceAt ? facts_.deviceAt(address.hostAdapter, address.target) : std::nullopt;
    // The LUN is always reported as 0; updateMs runs to now while a started update has no end time
    // yet.
    drives.push_back({
        {"index", index},
        {"address", {{"hostAdapter", address.hostAdapter}, {"target", address.target}, {"lun", 0}}},
        {"deviceNode", place ? json(place->node) : json(nullptr)},
        {"systemAddress", place ? json(place->systemAddress) : json(nullptr)},
        {"answered", facts.answered},
        {"vendor", facts.vendor},
        {"product", facts.product},
        {"revisionBefore", facts.revision},
        {"revisionAfter", !facts.revisionAfter.empty() ? json(facts.revisionAfter) : json(nullptr)},
        {"family", facts.familyChar != 0 ? json(std::string(1, facts.familyChar)) : json(nullptr)},
        {"decision", decisionOf(facts)},
        {"infoBlock", infoBlockName(facts.infoBlockWrite)},
        {"action", action},
        {"outcome", outcome},
        {"messages", std::move(messages)},
        {"unitAttentions", std::move(unitAttentions)},
        {"error", std::move(error)},
        {"updateMs",
         facts.updateStartedMs
             ? json(facts.updateEndedMs.value_or(run_.system.nowMs()) - *facts.updateStartedMs)
             : json(nullptr)},
    });
  }
  json unusable = json::array();
  for (const UnusableDrive& drive : run_.unusableDrives()) {
    unusable.push_back({{"node", drive.node},
                        {"vendor", drive.vendor},
                        {"product", drive.product},
                        {"revision", drive.revision},
                        {"scsiAddress",
                         {{"host", drive.host},
                          {"channel", drive.channel},
                          {"target", drive.target},
                          {"lun", drive.lun}}},
                        {"reason", drive.reason},
                        {"message", drive.message}});
  }
  // With one drive chosen, the others discovery found, which got nothing.
  json notChosen = json::array();
  for (const DriveInfo& address : run_.drives.notChosen) {
    const std::optional<DevicePlace> place =
        facts_.deviceAt ? facts_.deviceAt(address.hostAdapter, address.target) : std::nullopt;
    notChosen.push_back(
        {{"address",
          {{"hostAdapter", address.hostAdapter}, {"target", address.target}, {"lun", 0}}},
         {"deviceNode", place ? json(place->node) : json(nullptr)},
         {"systemAddress", place ? json(place->systemAddress) : json(nullptr)}});
  }
  // Power is read when the document is built, so each write reports the state at that moment.
  const PowerState power = run_.system.powerState();
  json machineHold = nullptr;
  // machineHold stays null until the hold has state; problem is given only where the hold was not
  // taken.
  if (const auto& hold = run_.hold.state()) {
    machineHold = {{"reason", hold->reason},
                   {"held", hold->held},
                   {"problem", hold->held ? json(nullptr) : json(hold->problem)}};
  }
  // Boxes with no drive belong to the run: identification, the restart question and the line
  // setNotRun keeps.
  json runMessages = json::array();
  for (const Box& box : boxes_) {
    if (!box.drive) runMessages.push_back(boxJson(box.text, box.caption, box.answer));
  }

  // check wins over unattended when both are set.
  const char* kind = switches_.check        ? "check"
                     : switches_.unattended ? "unattended"
                                            : "interactive";
  json driveList = {{"notes", facts_.driveListNotes}};
  // A report of a run that has not ended (or was killed) knows nothing of why its list is empty.
  driveList["emptyBecause"] = !drives.empty() || !exitCode ? json(nullptr)
                              : facts_.driveListNotes.empty()
                                  ? json("the system shows no CD/DVD drive the program can reach")
                                  : json(facts_.driveListNotes.front());
  json trace = nullptr;
  if (facts_.tracePath) {
    // The trace counts as complete when its problem callback returns empty text or there is no
    // callback.
    const std::string problem = facts_.traceProblem ? facts_.traceProblem() : std::string();
    trace = {{"path", *facts_.tracePath},
             {"complete", problem.empty()},
             {"problem", problem.empty() ? json(nullptr) : json(problem)}};
  }
  // finished is false for a start document and for a cut-short run, even though that one has an
  // exit code; restartRequired holds only for kExitRestartDue; durationMs runs to now even in an
  // unfinished document.
  const json document = {
      {"schemaVersion", kReportSchemaVersion},
      {"finished", exitCode.has_value() && !cutShort_},
      {"notRun", notRun_ ? json(*notRun_) : json(nullptr)},
      {"program", {{"name", ROMLIFT_PRODUCT_NAME}, {"version", ROMLIFT_PRODUCT_VERSION}}},
      {"run", kind},
      {"package",
       {{"model", std::string(package.modelName())},
        {"version", std::string(package.firmwareVersion())},
        {"form",
         package.detectPackageForm() == package::PackageForm::compressed ? "compressed" : "raw"},
        {"family", familyName(family)},
        {"passesChecks", packageUsable_},
        {"sha256", packageSha256_}}},
      {"switches",
       {{"arguments", arguments_},
        {"hideMainWindow", switches_.hideMainWindow},
        {"unattended", switches_.unattended},
        {"outfile", switches_.reportToOutfile},
        {"noRestart", switches_.noRestart},
        {"check", switches_.check},
        {"report", switches_.reportPath ? json(*switches_.reportPath) : json(nullptr)},
        {"drive", switches_.drive ? json(*switches_.drive) : json(nullptr)},
        {"onBattery", switches_.onBattery}}},
      {"drives", std::move(drives)},
      {"drivesPassedOver", run_.drives.passedOver},
      {"unusableDrives", std::move(unusable)},
      {"notChosenDrives", std::move(notChosen)},
      {"power",
       {{"source", powerSourceName(power.source)},
        {"batteryPercent", power.percent ? json(*power.percent) : json(nullptr)}}},
      {"machineHold", std::move(machineHold)},
      {"driveList", std::move(driveList)},
      {"messages", std::move(runMessages)},
      {"exitCode", exitCode ? json(*exitCode) : json(nullptr)},
      {"restartRequired", exitCode == kExitRestartDue},
      {"updatePending", updatePending},
      {"trace", std::move(trace)},
      {"startedUtc", started_},
      {"endedUtc", exitCode ? json(utcNow()) : json(nullptr)},
      {"durationMs", run_.system.nowMs() - startedMs_},
  };
  // A drive's texts are whatever bytes it sent; invalid UTF-8 becomes U+FFFD.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The line is kept as a run-wide OK box captioned with the product name and tied to no drive, so
// it appears among the run's messages.
void RunReport::setNotRun(std::string reason, std::optional<std::string> said) {
  notRun_ = std::move(reason);
  if (said) boxes_.push_back(Box{*said, ROMLIFT_PRODUCT_NAME, std::nullopt, kIdOk, {}});
}

// replaceFile returns a problem on failure; that becomes one line on the error stream and false,
// and the run goes on.
bool RunReport::writeFile(const std::string& contents) {
  if (const auto problem = run_.system.replaceFile(*switches_.reportPath, contents)) {
    errors_ << ROMLIFT_PRODUCT_NAME << ": report " << *switches_.reportPath
            << " not written: " << *problem << std::endl;
    return false;
  }
  return true;
}

// Nothing is written here for standard output, which gets only the last write.
bool RunReport::writeStart() {
  if (!switches_.reportPath || toOutput()) return true;
  return writeFile(document(std::nullopt));
}

// Clearing the written code forces this write even when the same code was written before;
// cutShort_ then makes later write calls do nothing.
void RunReport::writeCutShort(std::int32_t exitCode) {
  cutShort_ = true;
  writtenExitCode_.reset();
  put(exitCode, true);
}

void RunReport::write(std::int32_t exitCode, bool last) {
  if (!cutShort_) put(exitCode, last);
}

// To a file, write(0) then write(0, true) writes once, while write(0) then write(3010) writes
// twice; to standard output only a call with `last` writes, whatever the code.
void RunReport::put(std::int32_t exitCode, bool last) {
  if (!switches_.reportPath) return;
  if (toOutput()) {
    if (last) output_ << document(exitCode) << std::flush;
    return;
  }
  if (writtenExitCode_ == exitCode) return;
  writtenExitCode_ = exitCode;
  writeFile(document(exitCode));
}

}  // namespace romlift::app
