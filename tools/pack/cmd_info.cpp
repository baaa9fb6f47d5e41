// info: every record field, the form, and the identification block or the entries of a
// package file or of the package inside a built program; as text or as one JSON object.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pack/commands.h"
#include "pack/package_entries.h"
#include "pack/package_source.h"
#include "pack/text_values.h"
#include "package/big_endian.h"
#include "package/image_check.h"
#include "package/layout.h"
#include "package/model_table.h"
#include "package/package.h"
#include "package/triple.h"

namespace romlift::pack {
namespace {

namespace layout = package;
using nlohmann::json;

struct InfoOptions {
  std::string file;
  bool json = false;
};

// Facts about one located entry. An empty damage string means the stream expanded cleanly.
// checksumOk and endsOnBlockBoundary stay false when the data reaches past the area, because such
// an entry is never expanded.
struct EntryFacts {
  LocatedEntry located;
  std::optional<package::IdTriple> entryId;
  std::string name;
  std::string nameField;
  std::optional<std::uint16_t> revision;
  bool checksumOk = false;
  bool endsOnBlockBoundary = false;
  std::string damage;
};

// Filled by gatherFacts. entries is used only for a compressed package; idBlock and
// rawHoldsFirmware only for a raw image.
struct PackageFacts {
  // A raw image is sent as it stands, without the 16-bit check of an expanded entry; the
  // program only refuses one that holds no firmware.
  bool rawHoldsFirmware = false;
  bool modelKnown = false;  // the model is in the program's model table
  std::string modelName;
  std::string firmwareVersion;
  std::uint8_t reserved0 = 0;
  std::uint8_t flashOptions = 0;
  std::uint16_t reserved2 = 0;
  std::uint16_t uploadStart = 0;
  std::uint32_t uploadLength = 0;
  std::uint16_t uploadBlockSize = 0;
  std::uint32_t idBlockOffset = 0;
  std::uint8_t reserved29 = 0;
  std::uint16_t commandTimeout = 0;
  std::uint8_t unattendedDefault = 0;
  std::uint8_t exitLogDefault = 0;
  bool compressed = false;
  std::optional<package::IdTriple> idBlock;  // raw image only
  std::vector<EntryFacts> entries;
};

// Views the characters as bytes, without copying, and hands them to printableText.
std::string text(std::string_view stored) {
  return printableText({reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()});
}

// Tries at most kMaxEntries numbers. Entry 1 is listed even when its data reaches past the area,
// and the loop then stops. A later entry is listed only when it is located with its data inside
// the area. For example, if entry 1 runs past the area, the result is one fact with no expansion.
std::vector<EntryFacts> gatherEntries(std::span<const std::uint8_t> imageArea) {
  std::vector<EntryFacts> entries;
  for (int number = 1; number <= kMaxEntries; ++number) {
    const auto located = locateEntry(imageArea, number);
    // Entry 2 is only an entry when the bytes behind entry 1 hold one; padding does not.
    if (!located || (number > 1 && !located->dataInArea)) break;
    // This aggregate initialiser follows the field order of EntryFacts, so a reordered struct
    // would put values into the wrong fields.
    EntryFacts facts{*located,
                     package::entryId(imageArea, located->lookup),
                     entryName(imageArea, *located),
                     entryNameField(imageArea, *located),
                     package::entryRevision(imageArea, located->lookup),
                     false,
                     false,
                     {}};
    if (located->dataInArea) {
      const auto expansion = expandEntry(imageArea, *located);
      facts.checksumOk = expansion.checkPasses;
      facts.endsOnBlockBoundary = expansion.endsOnBlockBoundary;
      facts.damage = expansion.damage;
    }
    entries.push_back(std::move(facts));
    if (!located->dataInArea) break;
  }
  return entries;
}

// Most fields come from Package accessors. reserved0, reserved2 and reserved29 are read straight
// from the record bytes at their layout offsets, with reserved2 read big-endian. bytes must hold
// at least kPackageFileSize bytes.
PackageFacts gatherFacts(Bytes& bytes) {
  const package::Package package{
      std::span<std::uint8_t, layout::kPackageFileSize>{bytes.data(), layout::kPackageFileSize}};
  const auto record = package.packageInfo();
  PackageFacts facts;
  facts.modelName = text(package.modelName());
  facts.firmwareVersion = text(package.firmwareVersion());
  facts.reserved0 = record[layout::info::reserved0];
  facts.flashOptions = package.flashOptions();
  facts.reserved2 = package::readBe16(record.subspan<layout::info::reserved2, 2>());
  facts.uploadStart = package.uploadStart();
  facts.uploadLength = package.uploadLength();
  facts.uploadBlockSize = package.uploadBlockSize();
  facts.idBlockOffset = package.idBlockOffset();
  facts.reserved29 = record[layout::info::reserved29];
  facts.commandTimeout = package.commandTimeout();
  facts.unattendedDefault = package.unattendedDefault();
  facts.exitLogDefault = package.exitLogDefault();
  facts.compressed = package.detectPackageForm() == package::PackageForm::compressed;
  // A compressed package has no idBlock of its own: its entries carry the triples.
  if (facts.compressed) {
    facts.entries = gatherEntries(package.imageArea());
  } else {
    facts.idBlock = package.idBlock(facts.idBlockOffset);
    facts.rawHoldsFirmware = !package::imageIsBlank(package.imageArea());
  }
  // Computed for both forms: the model is known when familyOf returns something other than none.
  facts.modelKnown = package::familyOf(facts.modelName) != package::Family::none;
  return facts;
}

// An empty optional means the triple's position lies outside the image area. Otherwise all bytes
// are shown in hex, followed by the values at indices 0, 2 and 4 when the triple is valid.
std::string tripleText(const std::optional<package::IdTriple>& triple) {
  if (!triple) return "outside the image area";
  std::string shown = hexText(*triple);
  if (package::isValidTriple(*triple)) {
    shown += " (valid triple " + hexNumber((*triple)[0], 2) + " " + hexNumber((*triple)[2], 2) +
             " " + hexNumber((*triple)[4], 2) + ")";
  } else {
    shown += " (not a valid triple)";
  }
  return shown;
}

void printText(const std::string& source, const PackageFacts& facts) {
  // The pad width is 19 minus the name's length, so every name passed must be shorter than 19
  // characters.
  auto line = [](const char* name, const std::string& value) {
    std::cout << "  " << name << std::string(19 - std::string_view{name}.size(), ' ') << value
              << '\n';
  };
  // Shows the value in hex with the given number of digits, followed by the same value in decimal
  // in brackets.
  auto numberLine = [&](const char* name, std::uint32_t value, int digits) {
    line(name, hexNumber(value, digits) + " (" + std::to_string(value) + ")");
  };
  std::cout << source << '\n';
  std::cout << "form: " << (facts.compressed ? "compressed package" : "raw image") << '\n';
  std::cout << "record:\n";
  line("modelName", "\"" + facts.modelName + "\"" +
                        (facts.modelKnown ? "" : " (no upload family: the program refuses it)"));
  line("firmwareVersion", "\"" + facts.firmwareVersion + "\"");
  line("reserved0", hexNumber(facts.reserved0, 2));
  line("flashOptions", hexNumber(facts.flashOptions, 2));
  line("reserved2", hexNumber(facts.reserved2, 4));
  numberLine("uploadStart", facts.uploadStart, 4);
  numberLine("uploadLength", facts.uploadLength, 8);
  numberLine("uploadBlockSize", facts.uploadBlockSize, 4);
  numberLine("idBlockOffset", facts.idBlockOffset, 8);
  line("reserved29", hexNumber(facts.reserved29, 2));
  line("commandTimeout",
       std::to_string(facts.commandTimeout) + " s (" + hexNumber(facts.commandTimeout, 4) + ")");
  line("unattendedDefault", hexNumber(facts.unattendedDefault, 2));
  line("exitLogDefault", hexNumber(facts.exitLogDefault, 2));
  if (!facts.compressed) {
    // The offset is widened to 64 bits before kIdBlockDelta is added, so the sum cannot wrap.
    std::cout << "idBlock at image offset "
              << std::uint64_t{facts.idBlockOffset} + layout::kIdBlockDelta << ": "
              << tripleText(facts.idBlock) << '\n';
    std::cout << "check: none of the image as a whole: a raw image is sent as it stands (the "
                 "16-bit check is made of a compressed package's expanded entries)\n";
    std::cout << "holds firmware: "
              << (facts.rawHoldsFirmware
                      ? "yes"
                      : "no, one byte value throughout: the program refuses the package")
              << '\n';
    // Raw output ends here; entry lines are printed only for a compressed package.
    return;
  }
  for (const auto& entry : facts.entries) {
    std::cout << "entry " << entry.located.number << " at image offset " << entry.located.offset
              << ":\n";
    line("entryId", tripleText(entry.entryId));
    line("origSize", std::to_string(entry.located.origSize));
    line("compSize", std::to_string(entry.located.compSize) +
                         (entry.located.dataInArea ? "" : " (reaches past the image area)"));
    line("name", "\"" + text(entry.name) + "\" (field \"" + text(entry.nameField) + "\")");
    line("revision", entry.revision ? std::to_string(*entry.revision)
                                    : "none (its name holds no digits there)");
    line("16-bit check", entry.checksumOk ? "passes" : "fails");
    // Only expanded entries can carry this line; an entry whose data runs past the area shows a
    // compSize note instead.
    if (entry.located.dataInArea && !entry.endsOnBlockBoundary) {
      line("stream end", "inside a block: a second expansion in the same run would go wrong");
    }
    if (!entry.damage.empty()) line("stream", "damaged: " + text(entry.damage));
  }
}

// A missing triple becomes an empty string and a missing revision becomes null. For a compressed
// package, holdsFirmware is null.
void printJson(const PackageFacts& facts) {
  json entries = json::array();
  for (const auto& entry : facts.entries) {
    entries.push_back({
        {"offset", entry.located.offset},
        {"entryId", entry.entryId ? hexText(*entry.entryId) : ""},
        {"entryIdValid", entry.entryId && package::isValidTriple(*entry.entryId)},
        {"origSize", entry.located.origSize},
        {"compSize", entry.located.compSize},
        {"name", entry.name},
        {"nameField", entry.nameField},
        {"revision", entry.revision ? json(*entry.revision) : json(nullptr)},
        {"checksumOk", entry.checksumOk},
        {"endsOnBlockBoundary", entry.endsOnBlockBoundary},
        {"damage", entry.damage},
    });
  }
  const json object = {
      {"modelName", facts.modelName},
      {"modelKnown", facts.modelKnown},
      {"firmwareVersion", facts.firmwareVersion},
      {"flashOptions", facts.flashOptions},
      {"uploadStart", facts.uploadStart},
      {"uploadLength", facts.uploadLength},
      {"uploadBlockSize", facts.uploadBlockSize},
      {"idBlockOffset", facts.idBlockOffset},
      {"commandTimeout", facts.commandTimeout},
      {"unattendedDefault", facts.unattendedDefault},
      {"exitLogDefault", facts.exitLogDefault},
      {"reserved0", facts.reserved0},
      {"reserved2", facts.reserved2},
      {"reserved29", facts.reserved29},
      {"form", facts.compressed ? "compressed" : "raw"},
      {"idBlock", facts.idBlock ? hexText(*facts.idBlock) : ""},
      {"idBlockValid", facts.idBlock && package::isValidTriple(*facts.idBlock)},
      // Only an entry of a compressed package has the 16-bit check.
      {"checksumOk", nullptr},
      {"holdsFirmware", facts.compressed ? json(nullptr) : json(facts.rawHoldsFirmware)},
      {"entries", entries},
  };
  // error_handler_t::replace makes dump substitute invalid UTF-8 in names instead of throwing, and
  // ensure_ascii is false.
  std::cout << object.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

int runInfo(const InfoOptions& options) {
  auto found = loadPackage(options.file);
  if (!found.ok()) return fail(found.error());
  const auto facts = gatherFacts(found->bytes);
  if (options.json) {
    printJson(facts);
  } else {
    // programOffset is set when the file was a built program; the text header then names the
    // marker's file offset.
    const std::string source = found->programOffset
                                   ? options.file +
                                         ": program, package behind the marker at file offset " +
                                         std::to_string(*found->programOffset)
                                   : options.file + ": package file";
    printText(source, facts);
  }
  return kExitOk;
}

}  // namespace

void addInfoCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<InfoOptions>();
  auto* command =
      app.add_subcommand("info", "show a package: record, form, identification block or entries");
  // Takes either a package file or a built program; loadPackage finds the package in either.
  command->add_option("file", options->file, "package file or built program")->required();
  command->add_flag("--json", options->json, "print one JSON object");
  command->callback([options, &status] { status = runInfo(*options); });
}

}  // namespace romlift::pack
