/*
 * Generates random safety cases from a seed, runs the program against simulated drives, and
 * reduces and stores the cases that break a rule. generateCase draws a package choice, one to
 * forty drives and the check flag from a private generator, so a seed always gives the same case.
 * runCase builds or reuses the package, parses the scenario, records each drive's commands, runs
 * the program and passes the outcome to violations. shrink tries the one-step-smaller cases from
 * smallerCases and keeps the first that still fails, and saveCase writes it as JSON.
 */
#include "explorer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/program.h"
#include "fake_system.h"
#include "fake_window.h"
#include "sim/scenario.h"
#include "sim/sim_system.h"

namespace romlift::safety {

namespace {

// A random source of our own: the same seed gives the same case with any standard library.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Adds a fixed step to the state and scrambles it with xor-shifts and multiplies, so output
  // depends only on the seed and the number of calls.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n of 0 returns 0 without drawing, so it does not advance the state.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
  // True for `percent` of the 100 values below(100) can take.
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(from.size()))];
  }

 private:
  std::uint64_t state_;
};

// Drives go eight to an adapter, with targets 0 to 7.
constexpr int kDrivesPerAdapter = 8;

// Pads with NUL bytes so identity fields carry embedded zeros.
std::string withNul(std::string text, std::size_t count) {
  text.append(count, '\0');
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Repeats weight the pick: plain "KTV" comes up 3 times in 7.
std::vector<std::string> vendors() {
  return {"KTV", "KTV", "KTV", withNul("KTV", 5), "ktv", "OTHERCO", "KTVX"};
}

// The package's exact product appears twice in fourteen; the others differ from it.
std::vector<std::string> products(const std::string& model) {
  return {"DVDRW " + model,
          "DVDRW " + model,
          "dvdrw " + lower(model),
          "DVDRW JJX 575",
          "DVDRW JJX-575",
          "dvdrw jjx-575",
          "DVDRW",
          "DVD-ROM XY-100",
          withNul("DVDRW " + model, 2),
          "DVDRW " + model + "5",
          "DVDRW ZJX-962",
          "\xC3\xA9 DVDRW " + model,
          "BOOT " + model,
          "DVDRSAFE"};
}

std::vector<std::string> revisions() {
  return {"1.01",
          "1.01",
          "1.00",
          "1.02",
          "1.03",
          "3.00",
          "2.56",
          "0.99",
          "BOOT",
          "boot",
          "1A02",
          "    ",
          withNul("1.0", 1),
          "SAFE",
          "9.99",
          "1.5 "};
}

std::vector<std::string> faultCommands() {
  return {"12",     "1200000060C0", "00",     "3B05",   "F30F02",      "F30F01",
          "F30E02", "F30F00",       "F30F80", "F30F82", "120000006000"};
}

// Picks a command and the nth time it fails. "3B05" and "F30F82", two of the commands runCase
// counts as firmware commands, get nth up to 250 rather than 6. One fault in five gets count -1.
// The kind is one of five, equally likely: a sense key (asc/ascq only for key 6), a data length, a
// 200,000 ms delay, signal 15, or a 1 to 3,000 ms delay.
nlohmann::json makeFault(Rng& rng) {
  const std::string cdb = rng.pick(faultCommands());
  nlohmann::json fault = {{"cdb", cdb}};
  const bool block = cdb == "3B05" || cdb == "F30F82";
  fault["nth"] = 1 + rng.below(block ? 250 : 6);
  if (rng.chance(20)) fault["count"] = -1;
  switch (rng.below(5)) {
    case 0: {
      const std::vector<int> keys = {2, 3, 4, 5, 6, 0x0B};
      const int key = rng.pick(keys);
      fault["senseKey"] = key;
      if (key == 6) {
        fault["asc"] = rng.chance(50) ? 0x29 : 0x3F;
        fault["ascq"] = rng.chance(50) ? 0x00 : 0x16;
      }
      break;
    }
    case 1: {
      const std::vector<int> lengths = {0, 1, 5, 20, 35, 36, 40, 90, 95, 127};
      fault["dataLength"] = rng.pick(lengths);
      break;
    }
    case 2:
      fault["ms"] = 200000;  // past every time limit: the layer ends it
      break;
    case 3:
      fault["signal"] = 15;  // a stop request while the drive takes the command
      break;
    default:
      fault["ms"] = 1 + rng.below(3000);
      break;
  }
  return fault;
}

// Starts from a drive that matches the package's model at revision 1.01, reporting the package
// version after flashing. Then each field changes with its own chance. Half the drives get no
// faults, the rest one to three.
nlohmann::json makeDrive(Rng& rng, int target, const PackageChoice& package) {
  const std::string version = package.version;
  nlohmann::json drive = {{"target", target},
                          {"vendor", "KTV"},
                          {"product", "DVDRW " + package.model},
                          {"revision", "1.01"},
                          {"familyChar", "1"},
                          {"vendorQuery", true},
                          {"vendorProbe", true},
                          {"block7Triple", "12ED34CB56A9"},
                          {"unitAttentions", rng.below(3)},
                          {"revisionAfterFlash", version}};
  if (rng.chance(25)) drive["vendor"] = rng.pick(vendors());
  if (rng.chance(25)) drive["product"] = rng.pick(products(package.model));
  if (rng.chance(40)) drive["revision"] = rng.pick(revisions());
  if (rng.chance(10)) drive["familyChar"] = "2";
  if (rng.chance(5)) drive["type"] = 0;
  if (rng.chance(5)) drive["inquiryType"] = 0;
  if (rng.chance(10)) drive["vendorProbe"] = false;
  if (rng.chance(10)) drive["vendorQuery"] = false;
  if (rng.chance(15)) drive["block7Triple"] = "21DE43BC659A";
  if (rng.chance(15)) drive["vendorTriple"] = rng.chance(50) ? "12ED34CB56A9" : "21DE43BC659A";
  // One time in four here, the revision after flashing is removed altogether.
  if (rng.chance(20)) {
    const std::vector<std::string> after = {"", "0.99", "1.01", "2.00"};
    const std::string choice = rng.pick(after);
    if (choice.empty()) {
      drive.erase("revisionAfterFlash");
    } else {
      drive["revisionAfterFlash"] = choice;
    }
  }
  if (rng.chance(10)) drive["inquiryFailsAfterFlash"] = rng.below(5);
  if (rng.chance(5)) drive["notReadyAfterFlash"] = true;
  if (rng.chance(15)) {
    // Switches after 0 to 6 inquiries, to the fields drawn below.
    nlohmann::json change = {{"afterInquiries", rng.below(7)}};
    if (rng.chance(50)) change["vendor"] = rng.pick(vendors());
    if (rng.chance(60)) change["product"] = rng.pick(products(package.model));
    if (rng.chance(60)) change["revision"] = rng.pick(revisions());
    drive["identityChange"] = change;
  }
  const std::uint64_t faults = rng.chance(50) ? 0 : 1 + rng.below(3);
  for (std::uint64_t i = 0; i < faults; ++i) drive["faults"].push_back(makeFault(rng));
  return drive;
}

// Kind is rawD 6 times in 10, rawA and compressedA 2 each. The version keeps its default except
// 15% of the time, and only compressed packages get entries, one or two.
PackageChoice makePackage(Rng& rng) {
  PackageChoice p;
  const std::uint64_t kind = rng.below(10);
  p.kind = kind < 6   ? PackageChoice::Kind::rawD
           : kind < 8 ? PackageChoice::Kind::rawA
                      : PackageChoice::Kind::compressedA;
  p.model = p.kind == PackageChoice::Kind::rawD ? "JJX-573" : "ZJX-962";
  const std::vector<std::string> versions = {"1.02", "1.02", "1.02", "3.00",
                                             "1.50", "1.A2", "    "};
  if (rng.chance(15)) p.version = rng.pick(versions);
  if (p.kind == PackageChoice::Kind::compressedA) {
    const std::vector<std::string> names = {"ZJ06.BIN", "ZJ06.BIN", "ZJ01.BIN",
                                            "ZJ  .BIN", "ZJ99.BIN", ""};
    const std::vector<std::uint32_t> sizes = {0x8000, 0x10000, 0x12000};
    const std::uint64_t entries = 1 + rng.below(2);
    for (std::uint64_t i = 0; i < entries; ++i) {
      EntryChoice e;
      // The first entry gets the drive's triple and later ones the other, each swapped one time in
      // five, since != on bools is exclusive or.
      e.id = (i == 0) != rng.chance(20) ? kDriveTriple : kOtherTriple;
      e.name = rng.pick(names);
      e.size = rng.pick(sizes);
      e.seed = 1 + rng.below(3);
      // One entry in five is cut to 1 to 0x8000 bytes.
      if (rng.chance(20)) e.cutTo = static_cast<std::uint32_t>(1 + rng.below(0x8000));
      p.entries.push_back(std::move(e));
    }
  }
  return p;
}

// Keeps drives in order, opening a new adapter every eight; drivesOf flattens them back in the
// same order.
nlohmann::json scenarioOf(const std::vector<nlohmann::json>& drives) {
  nlohmann::json adapters = nlohmann::json::array();
  for (std::size_t i = 0; i < drives.size(); ++i) {
    if (i % kDrivesPerAdapter == 0) adapters.push_back({{"devices", nlohmann::json::array()}});
    adapters.back()["devices"].push_back(drives[i]);
  }
  return {{"virtualTime", true}, {"adapters", adapters}};
}

std::vector<nlohmann::json> drivesOf(const nlohmann::json& scenario) {
  std::vector<nlohmann::json> drives;
  for (const auto& adapter : scenario["adapters"]) {
    for (const auto& drive : adapter["devices"]) drives.push_back(drive);
  }
  return drives;
}

// Compressed packages take the encoder a while; the few the explorer makes are kept.
const BuiltPackage& packageFor(const PackageChoice& choice) {
  // Keyed by the choice's JSON text. Past 64 entries the whole map is dropped, which ends all
  // earlier references, so none may be held across a later call.
  static std::map<std::string, std::unique_ptr<BuiltPackage>> built;
  const std::string key = toJson(choice).dump();
  auto it = built.find(key);
  if (it == built.end()) {
    if (built.size() > 64) built.clear();
    it = built.emplace(key, std::make_unique<BuiltPackage>(buildPackage(choice))).first;
  }
  return *it->second;
}

}  // namespace

nlohmann::json toJson(const Case& c) {
  return {{"seed", c.seed},
          {"check", c.check},
          {"package", toJson(c.package)},
          {"scenario", c.scenario}};
}

// A missing seed reads as 0 and a missing check as false; package and scenario must be present, or
// at() throws.
Case caseFrom(const nlohmann::json& json) {
  Case c;
  c.seed = json.value("seed", std::uint64_t{0});
  c.check = json.value("check", false);
  c.package = packageChoiceFrom(json.at("package"));
  c.scenario = json.at("scenario");
  return c;
}

// Draws follow a fixed order (package, count, drives, check), so changing one changes every later
// draw of the same seed.
Case generateCase(std::uint64_t seed) {
  Rng rng(seed);
  Case c;
  c.seed = seed;
  c.package = makePackage(rng);
  const std::uint64_t roll = rng.below(100);
  // One drive 70% of the time, two or three 22%, and four to forty 8%.
  const std::uint64_t count = roll < 70 ? 1 : roll < 92 ? 2 + rng.below(2) : 4 + rng.below(37);
  std::vector<nlohmann::json> drives;
  for (std::uint64_t i = 0; i < count; ++i) {
    drives.push_back(makeDrive(rng, static_cast<int>(i % kDrivesPerAdapter), c.package));
  }
  c.scenario = scenarioOf(drives);
  c.check = rng.chance(15);
  return c;
}

CaseResult runCase(const Case& c) {
  CaseResult result;
  const BuiltPackage& package = packageFor(c.package);
  std::string error;
  const std::optional<sim::Scenario> scenario = sim::parseScenario(c.scenario.dump(), error);
  // A scenario that does not parse becomes a violation, with 0 in its first field.
  if (!scenario) {
    result.violations.push_back({0, "the case's scenario does not parse: " + error});
    return result;
  }
  test::FakeSystem host;
  sim::SimSystem system(host, *scenario);
  std::optional<std::uint64_t> stopOrder;
  RunLeft left;
  left.package = &package;
  left.checkOnly = c.check;
  for (std::size_t ha = 0; ha < scenario->adapters.size(); ++ha) {
    for (const sim::DeviceSpec& device : scenario->adapters[ha].devices) {
      sim::SimDrive* drive =
          system.simulator().drive(static_cast<std::uint8_t>(ha), device.target, device.lun);
      if (drive == nullptr) continue;
      // Recording starts before the run so violations sees every command the drive took.
      drive->keepRecord();
      // A stop request as the console takes any signal that would end it.
      drive->signalHook = [&host, &stopOrder](int, std::uint64_t order) {
        host.stopRequest = true;
        // Only the first signal's order is kept; later ones just set stopRequest again.
        if (!stopOrder) stopOrder = order;
      };
      left.drives.push_back({static_cast<std::uint8_t>(ha), device.target, &drive->record()});
    }
  }
  test::FakeWindow window;
  std::ostringstream output;
  std::ostringstream errors;
  std::vector<std::uint8_t> bytes = package.bytes;
  std::vector<std::string> args = {"romlift", c.check ? "/check" : "/s", "/norestart",
                                   "/report=report.json"};
  // A check run or a silent run, with no restart, writing its report into the fake host's files.
  result.exitCode = runProgram(system, window, bytes, args, output, errors);
  if (const auto file = host.files.find("report.json"); file != host.files.end()) {
    // Parsed without exceptions, so a broken report becomes a discarded value instead of ending
    // the run.
    result.report = nlohmann::json::parse(file->second, nullptr, false);
  }
  left.stopOrder = stopOrder;
  left.report = result.report;
  left.exitCode = result.exitCode;
  result.violations = violations(left);
  // Per drive, in the order added, counts commands with opcode 0x3B, or 0xF3 with 0x80 or 0x82 in
  // byte 2.
  for (const DriveLeft& drive : left.drives) {
    result.firmwareCommands.push_back(static_cast<std::size_t>(
        std::count_if(drive.record->begin(), drive.record->end(), [](const sim::CommandRecord& r) {
          return !r.cdb.empty() && (r.cdb[0] == 0x3B || (r.cdb[0] == 0xF3 && r.cdb.size() > 2 &&
                                                         (r.cdb[2] == 0x80 || r.cdb[2] == 0x82)));
        })));
  }
  return result;
}

namespace {

// The cases one step smaller than `c`.
std::vector<Case> smallerCases(const Case& c) {
  std::vector<Case> out;
  const std::vector<nlohmann::json> drives = drivesOf(c.scenario);
  // Renumbers targets by position, so a removed drive leaves no gap and no adapter holds more than
  // eight.
  const auto with = [&c](std::vector<nlohmann::json> changed) {
    Case smaller = c;
    for (std::size_t i = 0; i < changed.size(); ++i) {
      changed[i]["target"] = static_cast<int>(i % kDrivesPerAdapter);
    }
    smaller.scenario = scenarioOf(changed);
    return smaller;
  };
  // Candidates come in the order shrink tries them. First the removal of each drive, only while
  // more than one remains. Then, per drive, each fault, each optional key and each baseline field
  // put back. Then package entries, then the check flag.
  for (std::size_t i = 0; drives.size() > 1 && i < drives.size(); ++i) {
    std::vector<nlohmann::json> fewer = drives;
    fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(with(fewer));
  }
  const nlohmann::json plain = {{"vendor", "KTV"},     {"revision", "1.01"},
                                {"familyChar", "1"},   {"vendorQuery", true},
                                {"vendorProbe", true}, {"block7Triple", "12ED34CB56A9"},
                                {"unitAttentions", 0}};
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const nlohmann::json& drive = drives[i];
    for (std::size_t f = 0; drive.contains("faults") && f < drive["faults"].size(); ++f) {
      std::vector<nlohmann::json> changed = drives;
      changed[i]["faults"].erase(f);
      // A drive left with no faults loses the key rather than keeping an empty list.
      if (changed[i]["faults"].empty()) changed[i].erase("faults");
      out.push_back(with(changed));
    }
    for (const char* key : {"identityChange", "type", "inquiryType", "vendorTriple",
                            "inquiryFailsAfterFlash", "notReadyAfterFlash"}) {
      if (!drive.contains(key)) continue;
      std::vector<nlohmann::json> changed = drives;
      changed[i].erase(key);
      out.push_back(with(changed));
    }
    for (const auto& [key, value] : plain.items()) {
      // Fields already at their baseline make no candidate.
      if (drive.contains(key) && drive[key] == value) continue;
      std::vector<nlohmann::json> changed = drives;
      changed[i][key] = value;
      out.push_back(with(changed));
    }
  }
  for (std::size_t e = 0; e < c.package.entries.size(); ++e) {
    Case smaller = c;
    if (c.package.entries.size() > 1) {
      smaller.package.entries.erase(smaller.package.entries.begin() +
                                    static_cast<std::ptrdiff_t>(e));
      out.push_back(smaller);
    }
  }
  if (c.check) {
    Case smaller = c;
    smaller.check = false;
    out.push_back(smaller);
  }
  return out;
}

}  // namespace

// Greedy: restarts from the first candidate that still breaks a rule, and stops when none does or
// `runs` candidate runs are spent. The result still fails, or is the input unchanged.
Case shrink(const Case& failing, int runs) {
  Case best = failing;
  bool smaller = true;
  while (smaller && runs > 0) {
    smaller = false;
    for (const Case& candidate : smallerCases(best)) {
      if (runs-- <= 0) break;
      if (!runCase(candidate).violations.empty()) {
        best = candidate;
        smaller = true;
        break;
      }
    }
  }
  return best;
}

std::filesystem::path saveCase(const Case& c, const std::vector<Violation>& found,
                               const std::filesystem::path& folder) {
  nlohmann::json json = toJson(c);
  json["found"] = describe(found);
  std::filesystem::create_directories(folder);
  // Named by seed alone, so another case with the same seed replaces the file.
  const std::filesystem::path file = folder / ("case-" + std::to_string(c.seed) + ".json");
  // Invalid UTF-8 is replaced rather than making dump throw.
  std::ofstream(file) << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return file;
}

}  // namespace romlift::safety
