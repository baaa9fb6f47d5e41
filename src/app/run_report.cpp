#include "app/run_report.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <span>

#include "package/model_table.h"
#include "package/package.h"
#include "romlift/product.h"
#include "update/upload_check.h"

namespace romlift::app {

namespace {

using nlohmann::json;

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char text[sizeof "2000-01-01T00:00:00Z"] = {};
  const std::tm* utc = std::gmtime(&now);
  if (utc == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc) == 0) {
    return "1970-01-01T00:00:00Z";
  }
  return text;
}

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
  if (facts.verdict) return std::string(update::verdictName(*facts.verdict));
  if (!facts.answered || (facts.notQueued && update::leavesDriveUnjudged(*facts.notQueued))) {
    return "notJudged";
  }
  return facts.queued ? "queued" : "notMatching";
}

// What was done to the drive and how it ended.
std::pair<const char*, const char*> actionAndOutcome(const update::DriveFacts& facts,
                                                     bool checkOnly) {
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

std::string hexOf(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

json boxJson(const std::string& text, const std::optional<std::string>& caption, int answer) {
  json box = {{"text", text}, {"caption", caption ? json(*caption) : json(nullptr)}};
  box["answer"] = answer == kIdYes ? "yes" : answer == kIdNo ? "no" : "ok";
  return box;
}

}  // namespace

RunReport::RunReport(Run& run, const Switches& switches, const std::vector<std::string>& args,
                     std::ostream& errors)
    : run_(run),
      switches_(switches),
      arguments_(args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end())),
      errors_(errors),
      started_(utcNow()) {
  run_.shell.observeBoxesWith([this](std::string_view text, std::optional<std::string_view> caption,
                                     std::optional<update::Message> kind,
                                     int answer) { boxShown(text, caption, kind, answer); });
}

void RunReport::boxShown(std::string_view text, std::optional<std::string_view> caption,
                         std::optional<update::Message> kind, int answer) {
  Box box{std::string(text), caption ? std::optional<std::string>(*caption) : std::nullopt,
          std::nullopt, answer};
  // The flash procedure's boxes belong to the drive it is at; the restart question and the
  // boxes of identification belong to the run.
  if (run_.update.flashStarted && kind != update::Message::restart) {
    box.drive = run_.transport.currentDrive;
  }
  boxes_.push_back(std::move(box));
}

std::string RunReport::document(std::int32_t exitCode) const {
  const update::UpdateRun& update = run_.update;
  const package::Package& package = run_.package;
  const package::Family family = package::familyOf(package.modelName());
  const bool packageUsable =
      family != package::Family::none &&
      !update::uploadFault(family, package::readProcessValues(package)).has_value();

  json drives = json::array();
  for (std::uint8_t index = 0; index < run_.drives.driveCount; ++index) {
    const update::DriveFacts& facts = update.driveFacts[index];
    const auto [action, outcome] = actionAndOutcome(facts, update.checkOnly);
    json messages = json::array();
    for (const Box& box : boxes_) {
      if (box.drive == index) messages.push_back(boxJson(box.text, box.caption, box.answer));
    }
    // Each unit attention a command of this drive was answered with before it went again.
    json unitAttentions = json::array();
    for (const UnitAttentionSeen& seen : run_.transport.unitAttentions()) {
      if (seen.drive != index) continue;
      unitAttentions.push_back(
          {{"cdb", hexOf(seen.cdb)}, {"senseKey", 6}, {"asc", seen.asc}, {"ascq", seen.ascq}});
    }
    drives.push_back({
        {"index", index},
        {"address",
         {{"hostAdapter", run_.drives.drives[index].hostAdapter},
          {"target", run_.drives.drives[index].target},
          {"lun", 0}}},
        {"answered", facts.answered},
        {"vendor", facts.vendor},
        {"product", facts.product},
        {"revisionBefore", facts.revision},
        {"revisionAfter", facts.completed ? json(facts.revisionAfter) : json(nullptr)},
        {"family", facts.familyChar != 0 ? json(std::string(1, facts.familyChar)) : json(nullptr)},
        {"decision", decisionOf(facts)},
        {"infoBlock", infoBlockName(facts.infoBlockWrite)},
        {"action", action},
        {"outcome", outcome},
        {"messages", std::move(messages)},
        {"unitAttentions", std::move(unitAttentions)},
    });
  }
  json unusable = json::array();
  for (const UnusableDrive& drive : run_.system.unusableDrives()) {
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
  json runMessages = json::array();
  for (const Box& box : boxes_) {
    if (!box.drive) runMessages.push_back(boxJson(box.text, box.caption, box.answer));
  }

  const char* kind = switches_.check        ? "check"
                     : switches_.unattended ? "unattended"
                                            : "interactive";
  const json document = {
      {"schemaVersion", kReportSchemaVersion},
      {"program", {{"name", ROMLIFT_PRODUCT_NAME}, {"version", ROMLIFT_PRODUCT_VERSION}}},
      {"run", kind},
      {"package",
       {{"model", std::string(package.modelName())},
        {"version", std::string(package.firmwareVersion())},
        {"form",
         package.detectPackageForm() == package::PackageForm::compressed ? "compressed" : "raw"},
        {"family", familyName(family)},
        {"passesChecks", packageUsable}}},
      {"switches",
       {{"arguments", arguments_},
        {"hideMainWindow", switches_.hideMainWindow},
        {"unattended", switches_.unattended},
        {"outfile", switches_.reportToOutfile},
        {"noRestart", switches_.noRestart},
        {"check", switches_.check},
        {"report", switches_.reportPath ? json(*switches_.reportPath) : json(nullptr)}}},
      {"drives", std::move(drives)},
      {"drivesPassedOver", run_.drives.passedOver},
      {"unusableDrives", std::move(unusable)},
      {"messages", std::move(runMessages)},
      {"exitCode", exitCode},
      {"startedUtc", started_},
      {"endedUtc", utcNow()},
  };
  // A drive's texts are whatever bytes it sent; invalid UTF-8 becomes U+FFFD.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

void RunReport::write(std::int32_t exitCode) {
  if (!switches_.reportPath || writtenExitCode_ == exitCode) return;
  writtenExitCode_ = exitCode;
  if (const auto problem = run_.system.replaceFile(*switches_.reportPath, document(exitCode))) {
    errors_ << ROMLIFT_PRODUCT_NAME << ": report " << *switches_.reportPath
            << " not written: " << *problem << std::endl;
  }
}

}  // namespace romlift::app
