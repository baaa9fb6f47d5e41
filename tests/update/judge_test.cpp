// The judge on its own: what identification found of a drive and the answer it gives right
// before it would be changed, against the package's facts, to one verdict.
#include "update/judge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace romlift::update {
namespace {

// An INQUIRY answer as a drive sends it: `length` bytes of it, the identity fields padded with
// blanks, the additional length saying 96 bytes.
struct Answer {
  // The defaults describe the maker's JJX-573 drive at revision 1.02, a CD/DVD device that sends
  // the full 96 bytes.
  std::string vendor = "KTV";
  std::string product = "DVDRW JJX-573";
  std::string revision = "1.02";
  std::uint8_t peripheral = kCdDvdDeviceType;
  // How many of the 96 bytes are handed to inquiryAnswer: 35 cuts the revision field short, and 20
  // cuts the product field.
  std::size_t length = 96;
};

InquiryAnswer answerOf(const Answer& a) {
  // Zero-filled, so bytes outside the identity fields read as zero.
  std::array<std::uint8_t, 96> bytes{};
  bytes[0] = a.peripheral;
  // The additional length counts the bytes after the first five: 96 - 5 = 91.
  bytes[4] = 96 - 5;
  const auto put = [&bytes](std::size_t at, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i) {
      // Text longer than the field is cut at the field's width, and shorter text is filled out
      // with blanks.
      bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    }
  };
  // The vendor sits at bytes 8 to 15, the product at 16 to 31 and the revision at 32 to 35.
  put(8, 8, a.vendor);
  put(16, 16, a.product);
  put(32, 4, a.revision);
  // Only the first length bytes are passed on, so a short answer arrives cut off just as the drive
  // would send it.
  return inquiryAnswer(std::span<const std::uint8_t>(bytes.data(), a.length));
}

// What identification found of the drive `a` describes: answered in full, a queued CD/DVD drive
// of the package's family.
DriveFacts factsOf(const Answer& a, const PackageFacts& package) {
  DriveFacts facts;
  facts.answered = true;
  facts.cdDvd = true;
  facts.takeIdentity(answerOf(a).identity);
  // Taking the family character from the package makes every drive one of the package's family
  // until a case's change alters it.
  facts.familyChar = package.versionChar0;
  facts.queued = true;
  return facts;
}

PackageFacts packageOf(std::string_view model, const std::string& version) {
  // The first two version characters become the package's versionChar0 and versionChar1.
  return PackageFacts{model, package::rulesOf(model), version[0], version[1]};
}

struct Case {
  const char* what;
  const char* model;
  std::string packageVersion;  // four characters, as the package carries them
  Answer drive;                // what the drive answered at identification
  // The answer at the re-read right before the drive would be changed; nullopt stands for no
  // answer.
  std::optional<Answer> reread;
  void (*change)(DriveFacts&);  // what identification found otherwise; null: nothing else
  Verdict expected;
};

// The change used by cases where identification found nothing more.
void none(DriveFacts&) {}

// The table is built once on the first call and kept for the rest of the test run.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"an older drive", "JJX-573", "1.05", {}, Answer{}, none, Verdict::older},
      {"the package's version", "JJX-573", "1.02", {}, Answer{}, none, Verdict::same},
      // Whole numbers: 3.00 is 300, newer than 1.02, not 300 modulo 256 = 44.
      {"a newer drive",
       "JJX-573",
       "1.02",
       {.revision = "3.00"},
       Answer{.revision = "3.00"},
       none,
       Verdict::newer},
      {"another revision line: no version compared",
       "JJX-573",
       "1.02",
       {.revision = "1A99"},
       Answer{.revision = "1A99"},
       none,
       Verdict::fits},
      {"a model outside every family",
       "ABC-123",
       "1.02",
       {},
       Answer{},
       none,
       Verdict::unsupportedModel},
      {"two-digit family, the drive's family character",
       "ZJX-962",
       "B.05",
       {.product = "CDRW ZJX-962", .revision = "B.02"},
       Answer{.product = "CDRW ZJX-962", .revision = "B.02"},
       none,
       Verdict::older},
      {"two-digit family, another family character",
       "ZJX-962",
       "B.05",
       {.product = "CDRW ZJX-962", .revision = "B.02"},
       Answer{.product = "CDRW ZJX-962", .revision = "B.02"},
       [](DriveFacts& f) { f.familyChar = 'C'; },
       Verdict::notMatching},

      // Only what the drive answers now, in full and as the same drive, is judged.
      {"no answer on the re-read", "JJX-573", "1.05", {}, std::nullopt, none, Verdict::notJudged},
      {"a short re-read", "JJX-573", "1.05", {}, Answer{.length = 35}, none, Verdict::notJudged},
      {"another product now",
       "JJX-573",
       "1.05",
       {},
       Answer{.product = "DVDRW JJX-575"},
       none,
       Verdict::notJudged},
      {"no CD/DVD device now",
       "JJX-573",
       "1.05",
       {},
       Answer{.peripheral = 0x00},
       none,
       Verdict::notJudged},
      {"another maker's drive",
       "JJX-573",
       "1.05",
       {.vendor = "OTHER"},
       Answer{.vendor = "OTHER"},
       none,
       Verdict::notMatching},
      {"no digits where the version needs them",
       "JJX-573",
       "1.05",
       {.revision = "1.X2"},
       Answer{.revision = "1.X2"},
       none,
       Verdict::notJudged},
      {"a package version without digits",
       "JJX-573",
       "1.05",
       {},
       Answer{},
       [](DriveFacts& f) { f.packageVersionValue.reset(); },
       Verdict::notJudged},

      // What identification did not get to decide.
      {"no answer at identification",
       "JJX-573",
       "1.05",
       {},
       Answer{},
       [](DriveFacts& f) { f.answered = false; },
       Verdict::notJudged},
      {"identification ended first",
       "JJX-573",
       "1.05",
       {},
       Answer{},
       [](DriveFacts& f) { f.queued = false; },
       Verdict::notJudged},
      {"a vendor command failed on the way",
       "JJX-573",
       "1.05",
       {},
       Answer{},
       [](DriveFacts& f) {
         // Like the unqueued case above but with the reason vendorCommandFailed, this still gives
         // notJudged, while otherFamily below gives notMatching, so the reason, not queued alone,
         // picks the verdict.
         f.queued = false;
         f.notQueued = NotQueued::vendorCommandFailed;
       },
       Verdict::notJudged},
      {"another family by its own answer",
       "JJX-573",
       "1.05",
       {},
       Answer{},
       [](DriveFacts& f) {
         f.queued = false;
         f.notQueued = NotQueued::otherFamily;
       },
       Verdict::notMatching},

      // Boot mode: the maker's drive naming the package's model, or no model at all.
      {"boot mode",
       "JJX-573",
       "1.05",
       {.revision = "BOOT"},
       Answer{.revision = "BOOT"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::bootMode},
      {"boot mode, the model spelled otherwise",
       "JJX-573",
       "1.05",
       {.product = "dvdrw jjx573", .revision = "BOOT"},
       Answer{.product = "dvdrw jjx573", .revision = "BOOT"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::bootMode},
      {"boot mode, no model named",
       "JJX-573",
       "1.05",
       {.product = "DVDRW", .revision = "BOOT"},
       Answer{.product = "DVDRW", .revision = "BOOT"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::bootMode},
      {"boot mode of another model",
       "JJX-573",
       "1.05",
       {.product = "DVDRW JJX-575", .revision = "BOOT"},
       Answer{.product = "DVDRW JJX-575", .revision = "BOOT"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::notJudged},
      {"boot mode naming a longer model",
       "JJX-573",
       "1.05",
       {.product = "DVDRW JJX-5735", .revision = "BOOT"},
       Answer{.product = "DVDRW JJX-5735", .revision = "BOOT"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::notJudged},
      {"boot mode gone on the re-read",
       "JJX-573",
       "1.05",
       {.revision = "BOOT"},
       Answer{.revision = "1.02"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::notJudged},
      {"boot mode of another maker",
       "JJX-573",
       "1.05",
       {.vendor = "OTHER", .revision = "BOOT"},
       Answer{.vendor = "OTHER", .revision = "BOOT"},
       [](DriveFacts& f) { f.bootMode = true; },
       Verdict::notMatching},
  };
  return table;
}

TEST(Judge, VerdictFromTheDrivesOwnAnswers) {
  for (const Case& c : cases()) {
    // Each failure is labelled with its case's description, since every case runs inside this one
    // test.
    SCOPED_TRACE(c.what);
    const PackageFacts package = packageOf(c.model, c.packageVersion);
    DriveFacts facts = factsOf(c.drive, package);
    // Three-digit models take characters 0, 2 and 3, so "1.05" gives 105; against a drive
    // answering 1.02, worth 102, the verdict is older.
    facts.packageVersionValue =
        package::versionNumber(package.rules.threeDigitVersion, c.packageVersion[0],
                               c.packageVersion[2], c.packageVersion[3]);
    // The change runs after the version value is set, so a case can reset that value.
    c.change(facts);
    const std::optional<InquiryAnswer> reread =
        c.reread ? std::optional(answerOf(*c.reread)) : std::nullopt;
    // Comparing names rather than enum values makes a failure print readable verdicts.
    EXPECT_EQ(verdictName(judge(facts, reread, package)), verdictName(c.expected));
  }
}

TEST(Judge, SafeModeMarkerShowsInTheProductNotTheRevision) {
  const PackageFacts package = packageOf("ZJX-963", "1.05");
  // For ZJX-963 the safe-mode marker counts in the product even with a plain revision, while BOOT
  // in the revision does not count.
  EXPECT_TRUE(bootModeCounts(answerOf({.product = "CDRWSAFE", .revision = "1.00"}), package));
  EXPECT_FALSE(bootModeCounts(answerOf({.product = "CDRW ZJX-963", .revision = "BOOT"}), package));
}

TEST(Judge, MakersVendorIgnoresTrailingBlanksAndZeros) {
  Answer padded;
  // Eight bytes, KTV followed by five NULs; passing the length keeps the zeros in the string.
  padded.vendor = std::string("KTV\0\0\0\0\0", 8);
  EXPECT_TRUE(makersDrive(answerOf(padded)));
  // A vendor that merely starts with KTV is not the maker's, and a 20-byte answer, whose product
  // field is cut, is not the maker's even with its vendor whole.
  EXPECT_FALSE(makersDrive(answerOf({.vendor = "KTVX"})));
  EXPECT_FALSE(makersDrive(answerOf({.length = 20})));
}

}  // namespace
}  // namespace romlift::update
