// How a simulated drive answers: identification, the vendor family, information blocks,
// uploads and programming, WRITE BUFFER downloads and the reload after programming.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim_machine.h"

namespace romlift::sim {
namespace {

// INQUIRY with allocation length 0x60 (96 bytes), padded to the twelve-byte CDB the machine takes.
// kTurCdb is TEST UNIT READY, all zeros.
constexpr const char* kInquiryCdb = "120000006000000000000000";
constexpr const char* kTurCdb = "000000000000000000000000";

// keys must be a JSON fragment without braces; it is wrapped into a virtual-time scenario with one
// device at target 0 on one adapter.
std::string device(const std::string& keys) {
  return R"({"virtualTime": true, "adapters": [{ "devices": [{ "target": 0, )" + keys + "}] }]}";
}

// Enables both vendor command forms. programMs 20000 is the time the upload test measures.
const std::string kVendorDrive = device(
    R"("vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01", "vendorQuery": true,
       "vendorProbe": true, "programMs": 20000, "block7Triple": "12ED34CB56A9")");

TEST(DriveInquiry, AnswersTextRevisionTripleAndFamilyCharacter) {
  SimMachine m(device(R"("vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
                         "familyChar": "2", "inquiry36": "0102030405A6",
                         "vendorTriple": "12ED34CB56A9")"));
  const auto plain = m.inquiry();
  // 0x05 is the default device type, 5.
  EXPECT_EQ(plain[0], 0x05);
  // Vendor, product and revision are padded with spaces to 8, 16 and 4 characters, filling bytes 8
  // to 35.
  EXPECT_EQ(text(plain, 8, 28), "KTV     DVDRW JJX-573   1.01");
  EXPECT_EQ(hex(plain, 36, 6), "0102030405A6");
  EXPECT_EQ(plain[90], '2');
  // The last byte of the 96 stays zero.
  EXPECT_EQ(plain[95], 0x00);

  // The vendor form keeps the same text but carries vendorTriple in place of inquiry36.
  const auto vendor = m.inquiry(0xC0);
  EXPECT_EQ(text(vendor, 8, 28), text(plain, 8, 28));
  EXPECT_EQ(hex(vendor, 36, 6), "12ED34CB56A9");
}

// Without familyChar, byte 90 takes the revision's first character, so "3.10" gives '3'.
TEST(DriveInquiry, DefaultsFollowTheRevisionAndThePlainBytes) {
  SimMachine m(device(R"("revision": "3.10", "inquiry36": "0102030405A6")"));
  const auto vendor = m.inquiry(0xC0);
  EXPECT_EQ(hex(vendor, 36, 6), "0102030405A6");  // no vendor triple: the plain bytes
  EXPECT_EQ(vendor[90], '3');
  EXPECT_EQ(hex(m.inquiry(), 36, 6), "0102030405A6");
}

// The tail follows the revision directly at byte 36, and the zero after it ends the C string read
// from byte 8.
TEST(DriveInquiry, TailTextEndsAtTheFirstZero) {
  SimMachine m(device(R"("vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
                         "inquiryTail": "05/12/03")"));
  const auto data = m.inquiry();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[8])),
            "KTV     DVDRW JJX-573   1.0105/12/03");
}

// The markers come from the scenario's own text. A "BOOT" revision lands at byte 32, and the
// "SAFE" in the product name sits at product offset 12, which is byte 20.
TEST(DriveInquiry, BootModeMarkersComeFromScenarioText) {
  SimMachine boot(device(R"("product": "DVDRW JJX-573", "revision": "BOOT")"));
  EXPECT_EQ(text(boot.inquiry(), 32, 4), "BOOT");
  SimMachine safe(device(R"("product": "ZJX-SAFE963", "revision": "1.00")"));
  EXPECT_EQ(text(safe.inquiry(), 20, 4), "SAFE");
}

// Allocation length 0x0A allows only bytes 0 to 9 to be written. Byte 9 is the vendor's second
// character, and byte 10 keeps 0xEE.
TEST(DriveInquiry, WritesNoMoreThanAskedFor) {
  SimMachine m(device(R"("vendor": "KTV")"));
  std::vector<std::uint8_t> data(96, 0xEE);
  ASSERT_EQ(m.in("120000000A00000000000000", data).status, aspi::SS_COMP);
  EXPECT_EQ(data[9], 'T');
  EXPECT_EQ(data[10], 0xEE);
  std::vector<std::uint8_t> small(4, 0xEE);
  // A 4-byte buffer under a 96-byte allocation still completes, with only what fits written.
  ASSERT_EQ(m.in(kInquiryCdb, small).status, aspi::SS_COMP);
  EXPECT_EQ(small[0], 0x05);
}

// A row gives which vendor forms the scenario enables and whether the query and probe commands
// must succeed.
struct VendorCase {
  const char* name;
  bool query;
  bool probe;
  bool queryOk;
  bool probeOk;
};

// Lets gtest print the case's name instead of its bytes.
void PrintTo(const VendorCase& c, std::ostream* os) {
  *os << c.name;
}

class DriveVendorFamily : public ::testing::TestWithParam<VendorCase> {};

TEST_P(DriveVendorFamily, AnswersWhatTheDriveSupports) {
  const VendorCase& c = GetParam();
  SimMachine m(device(std::string(R"("vendorQuery": )") + (c.query ? "true" : "false") +
                      R"(, "vendorProbe": )" + (c.probe ? "true" : "false")));
  std::vector<std::uint8_t> none;
  std::vector<std::uint8_t> eighty(80);
  std::vector<std::uint8_t> probe(128);
  // A refusal must come with sense key 5.
  auto expect = [](Answer a, bool ok) {
    EXPECT_EQ(a.status, ok ? aspi::SS_COMP : aspi::SS_ERR);
    if (!ok) {
      EXPECT_EQ(a.senseKey, 0x05);
    }
  };
  // The query form is tried both without data and with an 80-byte read, and both must follow
  // queryOk.
  expect(m.in("F30F00000000000000000000", none), c.queryOk);
  expect(m.in("F30F00000000000050000000", eighty), c.queryOk);
  expect(m.in("F30E02000000000000000000", probe), c.probeOk);
  std::vector<std::uint8_t> block(128);
  // Reading information block 7 needs only one of the two forms, so it succeeds in three of the
  // four cases.
  expect(m.in("F30F02000000070080000000", block), c.query || c.probe);
}

INSTANTIATE_TEST_SUITE_P(Cases, DriveVendorFamily,
                         ::testing::Values(VendorCase{"Neither", false, false, false, false},
                                           VendorCase{"QueryOnly", true, false, true, false},
                                           VendorCase{"ProbeOnly", false, true, false, true},
                                           VendorCase{"Both", true, true, true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(DriveInfoBlock, HoldsTheTripleAndKeepsWhatIsWritten) {
  SimMachine m(kVendorDrive);
  std::vector<std::uint8_t> block(128, 0xEE);
  ASSERT_EQ(m.in("F30F02000000070080000000", block).status, aspi::SS_COMP);
  // The triple fills the last six of the 128 bytes, 122 to 127.
  EXPECT_EQ(hex(block, 122, 6), "12ED34CB56A9");
  EXPECT_EQ(block[0], 0x00);

  // Both the triple byte and an unrelated byte change, so the read-back proves the drive keeps
  // what is written instead of regenerating the triple.
  block[122] = 0x77;
  block[5] = 0x55;
  ASSERT_EQ(m.out("F30F01000000070080000000", block).status, aspi::SS_COMP);
  std::vector<std::uint8_t> again(128);
  ASSERT_EQ(m.in("F30F02000000070080000000", again).status, aspi::SS_COMP);
  EXPECT_EQ(again, block);

  // A block longer than the drive keeps is refused.
  EXPECT_EQ(m.out("F30F01000000070081000000", std::vector<std::uint8_t>(129)).status, aspi::SS_ERR);
}

TEST(DriveUpload, ProgramFlashWritesWhatWasStagedAndTakesItsTime) {
  SimMachine m(kVendorDrive);
  std::vector<std::uint8_t> first(0x8000, 0x11);
  std::vector<std::uint8_t> second(0x8000, 0x22);
  // The two blocks are staged with different block numbers; nothing reaches flash until the
  // programming command.
  ASSERT_EQ(m.out("F30F82000000000080000000", first).status, aspi::SS_COMP);
  ASSERT_EQ(m.out("F30F82000001000080000000", second).status, aspi::SS_COMP);
  const auto before = m.clock.nowMs();
  ASSERT_EQ(m.none("F30F80040000000000000000").status, aspi::SS_COMP);
  // Virtual time advances by exactly programMs.
  EXPECT_EQ(m.clock.nowMs() - before, 20000u);

  const SimDrive* drive = m.simulator.drive(0, 0);
  // The area is named after the programming command's option byte. The first block fills 0 to
  // 0x7FFF and the second starts at 0x10000, so the area is 0x18000 long.
  const auto& area = drive->flash().at("pf-04");
  ASSERT_EQ(area.size(), 0x18000u);
  EXPECT_EQ(area[0x7FFF], 0x11);
  EXPECT_EQ(area[0x8000], 0xFF);  // never sent
  EXPECT_EQ(area[0x10000], 0x22);

  // A second programming with another option byte goes to its own area; nothing is staged.
  ASSERT_EQ(m.out("F30F82000000000000100000", std::vector<std::uint8_t>(16, 0x33)).status,
            aspi::SS_COMP);
  ASSERT_EQ(m.none("F30F800C0000000000000000").status, aspi::SS_COMP);
  EXPECT_EQ(drive->flash().at("pf-0c").size(), 16u);
  // The earlier area still holds its first programming.
  EXPECT_EQ(drive->flash().at("pf-04")[0], 0x11);
}

// The three writes differ only slightly, isolating the length check from the 2 MiB end check.
TEST(DriveUpload, RefusesBlocksBeyondTheFlashOrOfAnotherLength) {
  SimMachine m(kVendorDrive);
  EXPECT_EQ(m.out("F30F82000000000080000000", std::vector<std::uint8_t>(0x8001)).senseKey,
            0x05);  // length field differs from the transfer
  EXPECT_EQ(m.out("F30F8200001F800180000000", std::vector<std::uint8_t>(0x8000)).status,
            aspi::SS_ERR);  // ends past 2 MiB
  EXPECT_EQ(m.out("F30F8200001F800080000000", std::vector<std::uint8_t>(0x8000)).status,
            aspi::SS_COMP);  // the last block that fits
}

TEST(DriveReload, UnitAttentionsThenReadyAndTheNewRevision) {
  SimMachine m(device(R"("revision": "1.01", "vendorProbe": true, "unitAttentions": 2,
                         "revisionAfterFlash": "1.02", "programMs": 10)"));
  EXPECT_EQ(m.none(kTurCdb).status, aspi::SS_COMP);  // ready before programming
  ASSERT_EQ(m.none("F30F80040000000000000000").status, aspi::SS_COMP);
  // After programming, unitAttentions TEST UNIT READYs (two here) answer with key 6 before the
  // drive reports ready.
  EXPECT_EQ(m.none(kTurCdb).senseKey, 0x06);
  EXPECT_EQ(m.none(kTurCdb).senseKey, 0x06);
  EXPECT_EQ(m.none(kTurCdb).status, aspi::SS_COMP);
  // The reload shows revisionAfterFlash in the inquiry text.
  EXPECT_EQ(text(m.inquiry(), 32, 4), "1.02");
}

TEST(DriveReload, NotReadyInsteadOfUnitAttention) {
  SimMachine m(device(R"("vendorProbe": true, "notReadyAfterFlash": true)"));
  ASSERT_EQ(m.none("F30F80040000000000000000").status, aspi::SS_COMP);
  // notReadyAfterFlash gives a key-2 answer, here once, before the drive is ready.
  EXPECT_EQ(m.none(kTurCdb).senseKey, 0x02);
  EXPECT_EQ(m.none(kTurCdb).status, aspi::SS_COMP);
}

TEST(DriveReload, InquiryFailsAFewTimesAfterProgramming) {
  SimMachine m(device(R"("vendorProbe": true, "inquiryFailsAfterFlash": 2)"));
  std::vector<std::uint8_t> data(96);
  EXPECT_EQ(m.in(kInquiryCdb, data).status, aspi::SS_COMP);
  ASSERT_EQ(m.none("F30F80040000000000000000").status, aspi::SS_COMP);
  // INQUIRY fails exactly inquiryFailsAfterFlash times, then answers again.
  EXPECT_EQ(m.in(kInquiryCdb, data).status, aspi::SS_ERR);
  EXPECT_EQ(m.in(kInquiryCdb, data).status, aspi::SS_ERR);
  EXPECT_EQ(m.in(kInquiryCdb, data).status, aspi::SS_COMP);
}

TEST(DriveWriteBuffer, ModesDownloadAndSaveIntoTheirAreas) {
  SimMachine m(device(R"("unitAttentions": 1, "programMs": 700)"));
  // Mode 05h: saved at once; control bytes 00h and 40h address different parts.
  ASSERT_EQ(m.out("3B0500000002000004000000", {1, 2, 3, 4}).status, aspi::SS_COMP);
  ASSERT_EQ(m.out("3B0500000002000004400000", {5, 6, 7, 8}).status, aspi::SS_COMP);
  // The identification block: its offset bytes carry values, the data goes first.
  ASSERT_EQ(m.out("3B0500123456000006C00000", {0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}).status,
            aspi::SS_COMP);
  // Mode 01h opens, 06h downloads, 07h saves; a new 01h drops what was not saved.
  ASSERT_EQ(m.out("3B0101000000000000000000", {}).status, aspi::SS_COMP);
  ASSERT_EQ(m.out("3B0600000000000002800000", {9, 9}).status, aspi::SS_COMP);
  ASSERT_EQ(m.out("3B0101000000000000000000", {}).status, aspi::SS_COMP);
  ASSERT_EQ(m.out("3B0600000002000002800000", {7, 7}).status, aspi::SS_COMP);
  const auto before = m.clock.nowMs();
  ASSERT_EQ(m.out("3B0700000000000000800000", {}).status, aspi::SS_COMP);
  // The save charges programMs on the virtual clock.
  EXPECT_EQ(m.clock.nowMs() - before, 700u);

  const auto& flash = m.simulator.drive(0, 0)->flash();
  // Each mode-05 area is named after the mode and control byte. The data went to offset 2, so two
  // unwritten 0xFF bytes precede it.
  EXPECT_EQ(flash.at("wb05-00"), (std::vector<std::uint8_t>{0xFF, 0xFF, 1, 2, 3, 4}));
  EXPECT_EQ(flash.at("wb05-40"), (std::vector<std::uint8_t>{0xFF, 0xFF, 5, 6, 7, 8}));
  EXPECT_EQ(flash.at("wb05-c0"), (std::vector<std::uint8_t>{0x12, 0xED, 0x34, 0xCB, 0x56, 0xA9}));
  // Only the download after the last open survives: {9, 9} was dropped, leaving 7 7 at offset 2.
  EXPECT_EQ(flash.at("wb07-80"), (std::vector<std::uint8_t>{0xFF, 0xFF, 7, 7}));
  EXPECT_EQ(m.none(kTurCdb).senseKey, 0x06);  // reloaded after the save

  EXPECT_EQ(m.out("3B0200000000000000000000", {}).senseKey, 0x05);            // unknown mode
  EXPECT_EQ(m.out("3B05001FFFFF000002000000", {1, 2}).status, aspi::SS_ERR);  // past 2 MiB
}

// The first adapter has no devices, so the drive is adapter 1, target 3, and the file is named
// ha1-t3 plus the area name.
TEST(DriveFlashDump, WritesOneFilePerAreaNamedForTheDrive) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "romlift-dump-test";
  // Clears any earlier run's output so a stale file cannot pass the check.
  std::filesystem::remove_all(folder);
  {
    SimMachine m(R"({"virtualTime": true, "flashDump": ")" + folder.generic_string() +
                 R"(", "adapters": [{}, { "devices": [{ "target": 3, "vendorProbe": true }] }]})");
    std::vector<std::uint8_t> block(4, 0xAB);
    ASSERT_EQ(m.exec(1, 3, "F30F82000000000200040000", aspi::SRB_DIR_OUT, block).status,
              aspi::SS_COMP);
    std::vector<std::uint8_t> none;
    ASSERT_EQ(m.exec(1, 3, "F30F80040000000000000000", 0, none).status, aspi::SS_COMP);
  }
  std::ifstream in(folder / "ha1-t3-pf-04.bin", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Two unwritten 0xFF bytes come before the four staged 0xAB bytes.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xAB, 0xAB, 0xAB, 0xAB}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace romlift::sim
