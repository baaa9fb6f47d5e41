/*
 * Turns a scenario's JSON text into a Scenario with its adapters, devices, faults and identity
 * changes, refusing any unknown key, wrong type or out-of-range number. Each read function wraps
 * its object in a Reader, checks the keys first, then reads the fields joined by && so the first
 * failure stops the rest. All readers of one parse share one error string, which keeps only the
 * first problem, named by its path such as adapters[0].devices[1].faults[2].cdb. Absent keys leave
 * the defaults of the target structures in place, and loadScenarioFile adds size-limited reading
 * and the file's directory.
 */
#include "sim/scenario.h"

#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>

namespace romlift::sim {

namespace {

using nlohmann::json;

// Reads one object's keys into typed fields, remembering the first problem.
class Reader {
 public:
  // `error` is held by reference and shared with every other Reader of the same parse; `object`
  // must outlive the Reader.
  Reader(const json& object, std::string where, std::string& error)
      : object_(object), where_(std::move(where)), error_(error) {}

  // Must run before the other readers: it is the only check that the value is an object, and the
  // others call contains and at on it. Any key outside `known` fails, so a misspelt key is
  // reported rather than ignored.
  bool checkKeys(std::initializer_list<std::string_view> known) {
    if (!object_.is_object()) return fail(where_ + " is not an object");
    for (const auto& [key, value] : object_.items()) {
      bool found = false;
      for (auto name : known) found = found || key == name;
      if (!found) return fail(where_ + ": unknown key \"" + key + "\"");
    }
    return true;
  }

  // Like every reader below, leaves `out` as it was and answers true when the key is absent; only
  // a present key of the wrong kind or range fails.
  bool flag(const char* key, bool& out) {
    if (!object_.contains(key)) return true;
    const json& value = object_.at(key);
    if (!value.is_boolean()) return fail(path(key) + " must be true or false");
    out = value.get<bool>();
    return true;
  }

  template <typename Int>
  bool number(const char* key, Int& out, std::int64_t low, std::int64_t high) {
    if (!object_.contains(key)) return true;
    const json& value = object_.at(key);
    // Both signed and unsigned JSON integers pass this test, while a fraction such as 1.5 fails.
    if (!value.is_number_integer()) return fail(path(key) + " must be a whole number");
    // A number past the signed range would wrap to a small or negative one when read as such.
    const bool tooLarge =
        value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    // Example: 18446744073709551615 would read here as -1, which the range of count (-1 to
    // 0xFFFFFFFF) accepts; tooLarge refuses it first.
    const auto n = value.get<std::int64_t>();
    if (tooLarge || n < low || n > high) {
      return fail(path(key) + " must lie between " + std::to_string(low) + " and " +
                  std::to_string(high));
    }
    out = static_cast<Int>(n);
    return true;
  }

  template <typename Int>
  bool optionalNumber(const char* key, std::optional<Int>& out, std::int64_t low,
                      std::int64_t high) {
    if (!object_.contains(key)) return true;
    // Read through a plain Int so that `out` gains a value only after the range check passes; a
    // failed read leaves it empty.
    Int value{};
    if (!number(key, value, low, high)) return false;
    out = value;
    return true;
  }

  bool text(const char* key, std::string& out) {
    if (!object_.contains(key)) return true;
    const json& value = object_.at(key);
    if (!value.is_string()) return fail(path(key) + " must be a text");
    out = value.get<std::string>();
    return true;
  }

  bool optionalText(const char* key, std::optional<std::string>& out) {
    if (!object_.contains(key)) return true;
    std::string value;
    if (!text(key, value)) return false;
    out = value;
    return true;
  }

  // Two hex digits per byte with nothing between them; an empty text gives no bytes.
  bool hex(const char* key, std::vector<std::uint8_t>& out) {
    if (!object_.contains(key)) return true;
    std::string value;
    if (!text(key, value)) return false;
    auto bytes = parseHex(value);
    if (!bytes) return fail(path(key) + " must be hex bytes without separators");
    out = *bytes;
    return true;
  }

  bool triple(const char* key, std::optional<Triple>& out) {
    if (!object_.contains(key)) return true;
    std::vector<std::uint8_t> bytes;
    if (!hex(key, bytes)) return false;
    // Exactly 12 hex digits, copied in order into the Triple.
    if (bytes.size() != 6) return fail(path(key) + " must hold 6 bytes (12 hex digits)");
    Triple t{};
    std::copy(bytes.begin(), bytes.end(), t.begin());
    out = t;
    return true;
  }

  bool character(const char* key, std::optional<std::uint8_t>& out) {
    if (!object_.contains(key)) return true;
    std::string value;
    if (!text(key, value)) return false;
    if (value.size() != 1) return fail(path(key) + " must be one character");
    // Takes one byte of the text, so a character whose UTF-8 form needs two bytes is refused by
    // the size check.
    out = static_cast<std::uint8_t>(value[0]);
    return true;
  }

  // Keeps only the first message, so an error from a nested reader is not overwritten as its
  // callers unwind. Always answers false, so readers can return it directly.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

 private:
  // For example, where_ "adapters[0]" and key "maxTargets" give "adapters[0].maxTargets".
  std::string path(const char* key) const { return where_ + "." + key; }

  const json& object_;
  std::string where_;
  std::string& error_;
};

// cdb is the only required key. nth starts at 1 while count may be -1, and senseKey, when given,
// lies in 0 to 15, the four bits a sense key holds.
bool readFault(const json& object, const std::string& where, FaultSpec& fault, std::string& error) {
  Reader r(object, where, error);
  if (!r.checkKeys(
          {"cdb", "nth", "count", "senseKey", "asc", "ascq", "ms", "signal", "dataLength"}))
    return false;
  // Tested apart because hex treats a missing key as success.
  if (!object.contains("cdb")) return r.fail(where + ".cdb is required");
  return r.hex("cdb", fault.cdbPrefix) && r.number("nth", fault.nth, 1, 0xFFFFFFFF) &&
         r.number("count", fault.count, -1, 0xFFFFFFFF) &&
         r.optionalNumber("senseKey", fault.senseKey, 0, 15) &&
         r.number("asc", fault.asc, 0, 255) && r.number("ascq", fault.ascq, 0, 255) &&
         r.optionalNumber("ms", fault.ms, 0, 0xFFFFFFFF) &&
         r.optionalNumber("signal", fault.signal, 1, 64) &&
         r.optionalNumber("dataLength", fault.dataLength, 0, 65536);
}

bool readIdentityChange(const json& object, const std::string& where, IdentityChange& change,
                        std::string& error) {
  Reader r(object, where, error);
  return r.checkKeys({"afterInquiries", "vendor", "product", "revision"}) &&
         r.number("afterInquiries", change.afterInquiries, 0, 0xFFFFFFFF) &&
         r.optionalText("vendor", change.vendor) && r.optionalText("product", change.product) &&
         r.optionalText("revision", change.revision);
}

// Reads the flat fields first, then the nested identityChange and faults, each under its own path.
// A failure leaves `device` partly filled.
bool readDevice(const json& object, const std::string& where, DeviceSpec& device,
                std::string& error) {
  Reader r(object, where, error);
  if (!r.checkKeys({"target",
                    "lun",
                    "type",
                    "inquiryType",
                    "vendor",
                    "product",
                    "revision",
                    "inquiryTail",
                    "familyChar",
                    "inquiry36",
                    "vendorTriple",
                    "block7Triple",
                    "vendorQuery",
                    "vendorProbe",
                    "commandMs",
                    "timeoutOverrunMs",
                    "programMs",
                    "unitAttentions",
                    "notReadyAfterFlash",
                    "revisionAfterFlash",
                    "inquiryFailsAfterFlash",
                    "identityChange",
                    "faults"})) {
    return false;
  }
  // block7Triple is read into this temporary and copied into the device only when given, so an
  // absent key keeps the device's own value.
  std::optional<Triple> block7;
  const bool ok =
      r.number("target", device.target, 0, 255) && r.number("lun", device.lun, 0, 255) &&
      r.number("type", device.type, 0, 255) &&
      r.optionalNumber("inquiryType", device.inquiryType, 0, 255) &&
      r.text("vendor", device.vendor) && r.text("product", device.product) &&
      r.text("revision", device.revision) && r.text("inquiryTail", device.inquiryTail) &&
      r.character("familyChar", device.familyChar) && r.triple("inquiry36", device.inquiry36) &&
      r.triple("vendorTriple", device.vendorTriple) && r.triple("block7Triple", block7) &&
      r.flag("vendorQuery", device.vendorQuery) && r.flag("vendorProbe", device.vendorProbe) &&
      r.number("commandMs", device.commandMs, 0, 0xFFFFFFFF) &&
      r.number("timeoutOverrunMs", device.timeoutOverrunMs, 0, 0xFFFFFFFF) &&
      r.number("programMs", device.programMs, 0, 0xFFFFFFFF) &&
      r.number("unitAttentions", device.unitAttentions, 0, 0xFFFFFFFF) &&
      r.flag("notReadyAfterFlash", device.notReadyAfterFlash) &&
      r.optionalText("revisionAfterFlash", device.revisionAfterFlash) &&
      r.number("inquiryFailsAfterFlash", device.inquiryFailsAfterFlash, 0, 0xFFFFFFFF);
  if (!ok) return false;
  if (block7) device.block7Triple = *block7;
  if (object.contains("identityChange")) {
    IdentityChange change;
    if (!readIdentityChange(object.at("identityChange"), where + ".identityChange", change,
                            error)) {
      return false;
    }
    device.identityChange = std::move(change);
  }
  // Faults are read and appended in order, and an error names the index, for instance
  // adapters[0].devices[0].faults[1].
  if (object.contains("faults")) {
    const json& faults = object.at("faults");
    if (!faults.is_array()) return r.fail(where + ".faults must be a list");
    for (std::size_t i = 0; i < faults.size(); ++i) {
      FaultSpec fault;
      if (!readFault(faults[i], where + ".faults[" + std::to_string(i) + "]", fault, error)) {
        return false;
      }
      device.faults.push_back(std::move(fault));
    }
  }
  return true;
}

bool readAdapter(const json& object, const std::string& where, AdapterSpec& adapter,
                 std::string& error) {
  Reader r(object, where, error);
  if (!r.checkKeys({"answersInquiry", "maxTargets", "devices"})) return false;
  if (!r.flag("answersInquiry", adapter.answersInquiry) ||
      !r.number("maxTargets", adapter.maxTargets, 0, 255)) {
    return false;
  }
  // An adapter without a devices key is valid and simply has no devices.
  if (!object.contains("devices")) return true;
  const json& devices = object.at("devices");
  if (!devices.is_array()) return r.fail(where + ".devices must be a list");
  for (std::size_t i = 0; i < devices.size(); ++i) {
    DeviceSpec device;
    if (!readDevice(devices[i], where + ".devices[" + std::to_string(i) + "]", device, error)) {
      return false;
    }
    adapter.devices.push_back(std::move(device));
  }
  return true;
}

// Answers -1 for any character that is not a hex digit, in either case.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Odd lengths fail before any digit is looked at. Example: "1fA0" gives 0x1f (1*16+15 = 31), then
// 0xA0 (160).
std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::optional<Scenario> parseScenario(std::string_view text, std::string& error) {
  // Cleared first because Reader::fail keeps only the first message and would otherwise keep one
  // left over from an earlier parse.
  error.clear();
  // With exceptions turned off, malformed text yields a discarded value instead of throwing.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    error = "scenario is not valid JSON";
    return std::nullopt;
  }
  Scenario scenario;
  Reader r(root, "scenario", error);
  std::string completion = "now";
  // -1 stands for unread, and the value is stored only when the key is present, so an absent key
  // leaves scenario.batteryPercent as it was.
  int batteryPercent = -1;
  if (!r.checkKeys({"virtualTime", "completion", "trace", "flashDump", "supportStatus", "adapters",
                    "power", "batteryPercent", "machineHold"}) ||
      !r.flag("virtualTime", scenario.virtualTime) || !r.text("completion", completion) ||
      !r.text("trace", scenario.trace) || !r.text("flashDump", scenario.flashDump) ||
      !r.number("supportStatus", scenario.supportStatus, 0, 255) ||
      !r.text("power", scenario.power) || !r.number("batteryPercent", batteryPercent, 0, 100) ||
      !r.flag("machineHold", scenario.machineHold)) {
    return std::nullopt;
  }
  // Checked after reading because text accepts any string.
  if (scenario.power != "mains" && scenario.power != "battery" && scenario.power != "unknown") {
    r.fail("scenario.power must be \"mains\", \"battery\" or \"unknown\"");
    return std::nullopt;
  }
  if (root.contains("batteryPercent")) scenario.batteryPercent = batteryPercent;
  // completion starts as "now", so an omitted key means now.
  if (completion != "now" && completion != "later") {
    r.fail("scenario.completion must be \"now\" or \"later\"");
    return std::nullopt;
  }
  scenario.completion = completion == "later" ? Completion::later : Completion::now;
  if (root.contains("adapters")) {
    const json& adapters = root.at("adapters");
    if (!adapters.is_array()) {
      r.fail("scenario.adapters must be a list");
      return std::nullopt;
    }
    // More than 255 adapters is refused before any of them is read.
    if (adapters.size() > 255) {
      r.fail("scenario.adapters: at most 255 adapters");
      return std::nullopt;
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      AdapterSpec adapter;
      // Adapter paths start at adapters[i], without the "scenario." prefix used for top-level
      // keys.
      if (!readAdapter(adapters[i], "adapters[" + std::to_string(i) + "]", adapter, error)) {
        return std::nullopt;
      }
      scenario.adapters.push_back(std::move(adapter));
    }
  }
  return scenario;
}

std::optional<Scenario> loadScenarioFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read scenario file " + path;
    return std::nullopt;
  }
  // One byte more than a scenario may hold tells a file that is too large (or endless, like a
  // device) without reading it all.
  std::string text(kMaxScenarioSize + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount is what was really read, so a short file shrinks text to its own size, and a file of
  // exactly kMaxScenarioSize bytes still passes.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxScenarioSize) {
    error = path + ": a scenario file holds at most " + std::to_string(kMaxScenarioSize) + " bytes";
    return std::nullopt;
  }
  auto scenario = parseScenario(text, error);
  if (!scenario) {
    // The parse message gains the file path in front, e.g. "simdrives.json: scenario is not valid
    // JSON".
    error = path + ": " + error;
    return std::nullopt;
  }
  // Both separators count, and a bare name such as simdrives.json has neither and gives an empty
  // base directory.
  const auto slash = path.find_last_of("/\\");
  scenario->baseDirectory = slash == std::string::npos ? std::string() : path.substr(0, slash);
  return scenario;
}

}  // namespace romlift::sim
