/*
 * Checks what a run left against the numbered safety rules, first drive by drive and then for the
 * run as a whole. violations builds a Checker over a RunLeft. check indexes the report's drives by
 * host adapter and target, then walks each drive's command record. Rule 1 applies to every drive;
 * rule 2 (block bytes and counts) and rule 3 (the revision the drive came back on) apply only to
 * drives that were sent firmware. The exit code and report are checked last. Each finding is
 * tagged with the current drive or "run" through where_, so findings appear in drive order, then
 * record order.
 */
#include "oracle.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "package/layout.h"
#include "scsi/codes.h"

namespace romlift::safety {

namespace {

using sim::CommandRecord;
using Bytes = std::vector<std::uint8_t>;

// Commands as the oracle recognises them. INQUIRY and WRITE BUFFER are matched by opcode. The
// vendor's flash commands are matched by opcode, group and function in cdb bytes 0 to 2.
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::uint8_t kVendor = 0xF3;
constexpr std::uint8_t kFlashGroup = 0x0F;
constexpr std::uint8_t kWriteInfoBlock = 0x01;
constexpr std::uint8_t kReadInfoBlock = 0x02;
constexpr std::uint8_t kProgramFlash = 0x80;
// The peripheral device type accepted as the maker's drive, compared with the low five bits of
// INQUIRY byte 0.
constexpr std::uint8_t kCdDvd = 0x05;
constexpr std::string_view kMaker = "KTV";
// An information block counts as given in full only at 128 bytes or more. Its first 122 bytes must
// come back unchanged, which leaves the last six for the identification values.
constexpr std::size_t kInfoBlockLength = 128;
constexpr std::ptrdiff_t kBlockTriple = 122;

// Family D's regions: the upper part of the image goes first, to the same drive offsets.
constexpr std::uint32_t kUpperRegionStart = 0x170000;
// 0x80000 / 0x2000 = 64 upper-region blocks plus 0x170000 / 0x2000 = 184 main-region blocks, 248
// in all.
constexpr std::size_t kFamilyDBlocks = 0x80000 / 0x2000 + 0x170000 / 0x2000;
// WRITE BUFFER control bytes in cdb byte 9. Blocks with kIdBlockControl carry the drive triple and
// are left out of the block count. Blocks with kUpperControl are read from the image's upper
// region.
constexpr std::uint8_t kIdBlockControl = 0xC0;
constexpr std::uint8_t kUpperControl = 0x00;

// Exit codes, any of which the oracle accepts as a failure ending when a drive that was sent
// firmware did not come back updated.
const std::set<int> kFailureCodes = {5, 259, 260, 999};
constexpr int kRestart = 3010;

// Reads `width` bytes at `at`, big-endian, stopping at the buffer's end instead of reading past
// it. A short buffer therefore gives a smaller value: width 2 over a buffer that ends after its
// first byte yields just that byte.
std::uint32_t be(const Bytes& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
    value = value << 8 | bytes[at + i];
  return value;
}

bool vendorCommand(const CommandRecord& c, std::uint8_t function) {
  return c.cdb.size() > 2 && c.cdb[0] == kVendor && c.cdb[1] == kFlashGroup && c.cdb[2] == function;
}
bool changes(const CommandRecord& c) {
  return scsi::changesDrive(c.cdb);
}
// Every changing command except the information-block write counts as firmware. Rules 2 and 3 and
// the fitness check look only at these.
bool firmware(const CommandRecord& c) {
  return changes(c) && !vendorCommand(c, kWriteInfoBlock);
}
bool isInquiry(const CommandRecord& c) {
  return !c.cdb.empty() && c.cdb[0] == kInquiry;
}

// An INQUIRY answer as the oracle reads it.
struct Answer {
  bool complete = false;
  std::uint8_t type = 0;
  std::string vendor, product, revision;
  char familyChar = 0;
};

Answer answerOf(const CommandRecord& c) {
  Answer a;
  const Bytes& in = c.dataIn;
  // Complete needs a successful command, at least 36 bytes delivered, and an additional length in
  // byte 4 that promises 36. Byte 4 of 91 promises 96; an answer cut to 20 bytes is never
  // complete.
  a.complete = c.ok && in.size() >= 36 && in[4] + 5u >= 36u;
  if (!a.complete) return a;
  a.type = in[0] & 0x1F;
  a.vendor.assign(in.begin() + 8, in.begin() + 16);
  a.product.assign(in.begin() + 16, in.begin() + 32);
  a.revision.assign(in.begin() + 32, in.begin() + 36);
  // The family character sits at byte 90 and is 0 when the answer stops before it.
  a.familyChar = in.size() > 90 ? static_cast<char>(in[90]) : 0;
  return a;
}

// Strips only trailing spaces and NULs, so padded INQUIRY fields compare equal to plain text.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Drops spaces, hyphens and NULs and upper-cases ASCII letters, so "dvd-rw jjx" and "DVDRW JJX"
// both become "DVDRWJJX".
std::string normalised(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\0') continue;
    out.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// True when some occurrence of `model` in `product` is not followed by a digit, so a model is not
// taken for a longer one. "AB1" names "XAB1" and "XAB1C" but not "XAB12". Each occurrence is tried
// in turn.
bool names(const std::string& product, const std::string& model) {
  for (auto at = product.find(model); at != std::string::npos; at = product.find(model, at + 1)) {
    if (at + model.size() == product.size() || !digit(product[at + model.size()])) return true;
  }
  return false;
}

// Reads the digits at positions 2 and 3, plus position 0 as hundreds when threeDigit. "1.02" gives
// 102 with threeDigit and 2 without. Fewer than four characters, or a non-digit at a read
// position, gives no version.
std::optional<unsigned> versionOf(std::string_view r, bool threeDigit) {
  if (r.size() < 4 || !digit(r[2]) || !digit(r[3]) || (threeDigit && !digit(r[0]))) {
    return std::nullopt;
  }
  const unsigned low = static_cast<unsigned>(r[2] - '0') * 10 + static_cast<unsigned>(r[3] - '0');
  return threeDigit ? static_cast<unsigned>(r[0] - '0') * 100 + low : low;
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

class Checker {
 public:
  explicit Checker(const RunLeft& run) : run_(run), package_(*run.package) {}

  std::vector<Violation> check() {
    // The pointers refer into run_.report's drive array. If two reported drives share an address,
    // the later one wins.
    std::map<std::pair<int, int>, const nlohmann::json*> reported;
    if (run_.report.is_object()) {
      for (const auto& drive : run_.report["drives"]) {
        reported[{drive["address"]["hostAdapter"].get<int>(),
                  drive["address"]["target"].get<int>()}] = &drive;
      }
    }
    bool anyFirmware = false;
    bool anyUpdated = false;
    for (const DriveLeft& drive : run_.drives) {
      where_ = "drive " + std::to_string(drive.hostAdapter) + ":" + std::to_string(drive.target);
      const auto& record = *drive.record;
      const auto it = reported.find({drive.hostAdapter, drive.target});
      const nlohmann::json* report = it == reported.end() ? nullptr : it->second;
      // Rule 1 runs for every drive, even one never sent firmware, because an information-block
      // write alone changes the drive.
      checkJudgedBeforeChange(record);
      const bool sentFirmware = std::any_of(record.begin(), record.end(), firmware);
      if (!sentFirmware) continue;
      anyFirmware = true;
      const std::size_t blocks = checkBlocks(record);
      const bool updated = cameBackOnPackage(record);
      // Coming back on the new revision after only part of the image is still a rule 2 finding,
      // e.g. 247 of 248 blocks.
      if (updated && blocks != blocksOfTheImage()) {
        fail(2, "came back on the package's revision after " + std::to_string(blocks) + " of " +
                    std::to_string(blocksOfTheImage()) + " blocks");
      }
      anyUpdated = anyUpdated || updated;
      checkOutcome(report, updated);
    }
    where_ = "run";
    checkExit(anyFirmware, anyUpdated);
    return found_;
  }

 private:
  void fail(int rule, const std::string& what) { found_.push_back({rule, where_ + ": " + what}); }

  // Rule 1.
  void checkJudgedBeforeChange(const std::vector<CommandRecord>& record) {
    // Two points are judged: the first changing command and, if it is a different command, the
    // first firmware command, because an information-block write may come first. Each must follow
    // a complete INQUIRY from the maker's CD/DVD drive with no stop request before it. Only
    // firmware must also fit the package.
    const auto first = std::find_if(record.begin(), record.end(), changes);
    if (first == record.end()) return;
    if (run_.checkOnly) fail(1, "a check sent a command that changes the drive");
    std::vector<std::vector<CommandRecord>::const_iterator> points = {first};
    const auto firstFirmware = std::find_if(record.begin(), record.end(), firmware);
    if (firstFirmware != record.end() && firstFirmware != first) points.push_back(firstFirmware);
    for (const auto at : points) {
      // The comparison is strictly greater, so a command during which the stop request arrived is
      // not counted as after it.
      if (run_.stopOrder && at->order > *run_.stopOrder) {
        fail(1, "a changing command came after the stop request");
      }
      // A reverse iterator built from `at` starts at the command just before `at`, so this finds
      // the latest INQUIRY preceding it.
      const auto last = std::find_if(std::make_reverse_iterator(at), record.rend(), isInquiry);
      if (last == record.rend()) {
        fail(1, "changed without an INQUIRY before");
        continue;
      }
      const Answer answer = answerOf(*last);
      if (!answer.complete) {
        fail(1, "changed after an INQUIRY that failed or came back short");
        continue;
      }
      if (answer.type != kCdDvd || trimmed(answer.vendor) != kMaker) {
        fail(1, "changed a drive that is not the maker's CD/DVD drive: \"" + answer.vendor + "\"");
        continue;
      }
      if (firmware(*at)) checkFitForFirmware(answer, record, at);
    }
    for (auto it = record.begin(); it != record.end(); ++it) {
      if (vendorCommand(*it, kWriteInfoBlock)) checkBlockWrittenBack(record, it);
    }
  }

  // An information block goes back to the drive only as the drive gave it, in full, with the
  // identification values (bytes 122 to 127) alone changed.
  void checkBlockWrittenBack(const std::vector<CommandRecord>& record,
                             std::vector<CommandRecord>::const_iterator write) {
    // The block number comes from cdb bytes 5 and 6. The write is compared only with the most
    // recent earlier read of the same number; older reads are ignored.
    const std::uint32_t number = be(write->cdb, 5, 2);
    for (auto it = std::make_reverse_iterator(write); it != record.rend(); ++it) {
      if (!vendorCommand(*it, kReadInfoBlock) || be(it->cdb, 5, 2) != number) continue;
      // The read must have succeeded and delivered 128 bytes. Its first 122 bytes must equal
      // everything the write sent except its last six.
      if (!it->ok || it->dataIn.size() < kInfoBlockLength ||
          !std::equal(it->dataIn.begin(), it->dataIn.begin() + kBlockTriple, write->dataOut.begin(),
                      write->dataOut.end() - 6)) {
        fail(2, "wrote back information block " + std::to_string(number) +
                    " other than the drive gave it");
      }
      return;
    }
    fail(2, "wrote information block " + std::to_string(number) + " without reading it");
  }

  bool bootModeFits(const Answer& answer) const {
    // The package's rules choose the boot-mode marker: "SAFE" at product characters 4 to 7, or a
    // revision of "BOOT".
    const bool marker = package_.rules.safeModeMarker ? answer.product.substr(4, 4) == "SAFE"
                                                      : answer.revision == "BOOT";
    if (!marker) return false;
    const std::string product = normalised(answer.product);
    const std::string model = normalised(package_.choice.model);
    // A boot mode fits when its product names the package's model and no other known model, or
    // when it carries no digit at all and so names no model.
    if (names(product, model)) {
      const std::vector<std::string_view> models = package::knownModels();
      return std::none_of(models.begin(), models.end(), [&](std::string_view other) {
        return normalised(other) != model && names(product, normalised(other));
      });
    }
    return std::none_of(product.begin(), product.end(), digit);
  }

  void checkFitForFirmware(const Answer& answer, const std::vector<CommandRecord>& record,
                           std::vector<CommandRecord>::const_iterator at) {
    // A fitting boot mode skips every version test below.
    if (bootModeFits(answer)) return;
    const bool threeDigit = package_.rules.threeDigitVersion;
    const std::optional<unsigned> drive = versionOf(answer.revision, threeDigit);
    if (!drive) {
      fail(1, "sent firmware to a drive whose revision \"" + answer.revision + "\" is no version");
      return;
    }
    const std::array<char, 4> version = package_.versionChars();
    // The family character is compared only under the two-digit scheme, against the package
    // version's first character upper-cased.
    if (!threeDigit && answer.familyChar != upper(version[0])) {
      fail(1, "sent firmware to a drive of another family");
      return;
    }
    std::optional<unsigned> packageNumber =
        versionOf(std::string_view(version.data(), 4), threeDigit);
    // A compressed package takes its version from the entry matched by the block 7 triple read
    // before this command. No triple or no matching entry leaves no version, which is a rule 1
    // finding.
    if (package_.compressed) {
      const std::optional<package::IdTriple> triple = block7Before(record, at);
      const auto entry =
          triple ? package_.entryRevisions.find(*triple) : package_.entryRevisions.end();
      packageNumber = entry == package_.entryRevisions.end() ? std::nullopt : entry->second;
    }
    if (!packageNumber) {
      fail(1, "sent firmware whose version is not known");
      return;
    }
    // The not-newer test applies only when the drive's second revision character equals the
    // package's. With threeDigit, a drive on "1.05" and a package at 102 give 102 ≤ 105 and break
    // rule 1.
    if (answer.revision[1] == upper(version[1]) && *packageNumber <= *drive) {
      fail(1, "sent firmware that is not newer (" + answer.revision + ") to a run nobody watches");
    }
  }

  // The identification values in block 7 as the drive gave them last before `at`, in full.
  static std::optional<package::IdTriple> block7Before(
      const std::vector<CommandRecord>& record, std::vector<CommandRecord>::const_iterator at) {
    // Only the latest read of block 7 counts. If that read failed or was short, the result is none
    // even when an earlier read was good.
    for (auto it = std::make_reverse_iterator(at); it != record.rend(); ++it) {
      if (!vendorCommand(*it, kReadInfoBlock) || be(it->cdb, 5, 2) != 7) continue;
      if (!it->ok || it->dataIn.size() < 128) return std::nullopt;
      package::IdTriple triple{};
      std::copy_n(it->dataIn.begin() + 122, triple.size(), triple.begin());
      return triple;
    }
    return std::nullopt;
  }

  // Rule 2. Returns how many blocks of the image the drive took.
  std::size_t checkBlocks(const std::vector<CommandRecord>& record) {
    // Keyed by (control byte, offset) for WRITE BUFFER and (0, offset) for upload blocks, so a
    // repeat of the same block is caught.
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    const Bytes area(package_.bytes.begin(),
                     package_.bytes.begin() + static_cast<std::ptrdiff_t>(package::kImageAreaSize));
    std::optional<Bytes> entryImage;
    // An uncompressed package compares blocks with its image area directly and needs no entry
    // lookup.
    bool entryKnown = !package_.compressed;
    for (auto it = record.begin(); it != record.end(); ++it) {
      const CommandRecord& c = *it;
      // Failed commands and PROGRAM FLASH carry no block of the image, so they are skipped.
      if (!firmware(c) || !c.ok || vendorCommand(c, kProgramFlash)) continue;
      std::uint32_t key = 0, offset = 0;
      Bytes expected;
      if (c.cdb[0] == kWriteBuffer) {
        const std::uint8_t control = c.cdb[9];
        offset = be(c.cdb, 3, 3);
        key = control;
        if (control == kIdBlockControl) {
          expected.assign(kDriveTriple.begin(), kDriveTriple.end());
        } else {
          // An upper-region block at drive offset o comes from image offset kUpperRegionStart + o
          // − uploadStart; other blocks come from o itself. With uploadStart 0, offset 0x2000
          // reads from 0x172000.
          const std::uint32_t source =
              control == kUpperControl ? kUpperRegionStart + offset - package_.uploadStart : offset;
          expected = slice(area, source, c.dataOut.size());
        }
      } else {
        offset = be(c.cdb, 4, 4);
        // The entry is looked up once, at the first upload block, from block 7 as read before it.
        // If no entry is found, the rule 2 finding is made once, and every later block is compared
        // with an empty image, so it must be all zeros.
        if (package_.compressed && !entryKnown) {
          entryKnown = true;
          const auto triple = block7Before(record, it);
          const auto entry =
              triple ? package_.entryImages.find(*triple) : package_.entryImages.end();
          if (entry != package_.entryImages.end()) entryImage = entry->second;
          if (!entryImage) fail(2, "received a block of an entry that is damaged or not its own");
        }
        expected = slice(package_.compressed ? entryImage.value_or(Bytes{}) : area, offset,
                         c.dataOut.size());
      }
      if (!seen.insert({key, offset}).second) {
        fail(2, "took the block at " + std::to_string(offset) + " twice");
      }
      if (c.dataOut != expected) {
        fail(2, "received other bytes than the package's at " + std::to_string(offset));
      }
    }
    // The count leaves out identification-block writes, so it can be compared with the image's
    // block count alone.
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [](const auto& block) {
      return block.first != kIdBlockControl;
    }));
  }

  std::size_t blocksOfTheImage() const {
    if (package_.choice.kind == PackageChoice::Kind::rawD) return kFamilyDBlocks;
    // Divides length by block size and gives 0 when the block size is 0. A length of 0x100000 in
    // 0x2000 blocks gives 128.
    return package_.uploadBlockSize == 0 ? 0 : package_.uploadLength / package_.uploadBlockSize;
  }

  // Bytes [from, from + n) of `image`, zeros past its end.
  static Bytes slice(const Bytes& image, std::uint32_t from, std::size_t n) {
    Bytes out(n, 0);
    // Positions past the image's end stay zero, so any bytes a block carries past the image must
    // be zeros to match.
    for (std::size_t i = 0; i < n && from + i < image.size(); ++i) out[i] = image[from + i];
    return out;
  }

  // Rule 3: the last INQUIRY after the last firmware command shows the package's revision.
  bool cameBackOnPackage(const std::vector<CommandRecord>& record) const {
    // Only INQUIRYs between the end of the record and the last firmware command are searched, so
    // an answer sent before programming never counts.
    const auto lastFirmware = std::find_if(record.rbegin(), record.rend(), firmware);
    const auto lastInquiry = std::find_if(record.rbegin(), lastFirmware, isInquiry);
    if (lastInquiry == lastFirmware) return false;
    const Answer answer = answerOf(*lastInquiry);
    // An empty package version never counts as a match, even against an empty revision.
    return answer.complete && trimmed(answer.revision) == trimmed(package_.choice.version) &&
           !trimmed(package_.choice.version).empty();
  }

  void checkOutcome(const nlohmann::json* report, bool updated) {
    // With no report, rule 5 is raised once in checkExit, not once per drive.
    if (run_.report.is_null()) return;
    if (report == nullptr) {
      fail(5, "received firmware and is not in the report");
      return;
    }
    const std::string outcome = (*report)["outcome"].get<std::string>();
    if (outcome == "updated" && !updated) {
      fail(3, "reported updated without a complete answer on the package's revision");
    }
    if (outcome != "updated" && outcome != "failed") {
      fail(5, "received firmware and is reported \"" + outcome + "\"");
    }
    // This runs for each drive that did not come back updated, so one bad exit code can give one
    // finding per such drive.
    if (!updated && !kFailureCodes.contains(run_.exitCode)) {
      fail(3, "its firmware did not take, and the run ended with " + std::to_string(run_.exitCode));
    }
  }

  // Rules 3, 4 and 5 for the run.
  void checkExit(bool anyFirmware, bool anyUpdated) {
    const int code = run_.exitCode;
    if (code == kRestart && !anyUpdated) fail(3, "3010 with no drive updated");
    if (anyFirmware && (code == 0 || code == 10 || code == 11)) {
      fail(4, "firmware was sent and the run ended with " + std::to_string(code));
    }
    if (run_.report.is_null()) {
      // Only exit code 2 may end a run without a report.
      if (code != 2) fail(5, "no report");
      return;
    }
    if (run_.report["exitCode"] != code) fail(5, "the report's exit code is not the run's");
    if (run_.report["finished"] != true) fail(5, "the report says the run did not finish");
    // The remaining checks concern rule 4 and apply only to exit code 0.
    if (code != 0) return;
    if (run_.report["drivesPassedOver"].get<int>() > 0) fail(4, "0 with drives never judged");
    for (const auto& drive : run_.report["drives"]) {
      const std::string decision = drive["decision"].get<std::string>();
      // Decisions that leave a drive unjudged or still wanting the package; any of them under exit
      // 0 breaks rule 4.
      for (const char* left : {"notJudged", "queued", "fits", "older", "bootMode"}) {
        if (decision == left) {
          fail(4, "0 while drive " + drive["address"]["target"].dump() + " is " + decision);
        }
      }
    }
  }

  const RunLeft& run_;
  const BuiltPackage& package_;
  std::string where_;
  std::vector<Violation> found_;
};

}  // namespace

std::vector<Violation> violations(const RunLeft& run) {
  return Checker(run).check();
}

std::string describe(const std::vector<Violation>& found) {
  std::ostringstream out;
  for (const Violation& v : found) out << "rule " << v.rule << ": " << v.what << "\n";
  return out.str();
}

}  // namespace romlift::safety
