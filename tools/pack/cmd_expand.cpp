// expand: expands one entry of a compressed package exactly as the program does and writes the
// bytes the entry's origSize gives.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "pack/commands.h"
#include "pack/file_io.h"
#include "pack/package_entries.h"
#include "pack/package_source.h"
#include "package/layout.h"
#include "package/package.h"

namespace romlift::pack {
namespace {

namespace layout = package;

// entry defaults to 1, but the option is required, so the value always comes from the command
// line.
struct ExpandOptions {
  std::string package;
  int entry = 1;
  std::string output;
};

// Refuses anything that is not compressed, then requires the entry to lie inside the image area
// with its data inside too, bounds origSize, and refuses damaged streams. Only then are origSize
// bytes of the expansion written.
int runExpand(const ExpandOptions& options) {
  auto found = loadPackage(options.package);
  if (!found.ok()) return fail(found.error());
  // Views the first kPackageFileSize bytes of the loaded buffer as a fixed-size span, so
  // found->bytes must hold at least that many.
  const package::Package package{std::span<std::uint8_t, layout::kPackageFileSize>{
      found->bytes.data(), layout::kPackageFileSize}};
  if (package.detectPackageForm() != package::PackageForm::compressed) {
    return fail(options.package + ": a raw image, not a compressed package");
  }
  const std::string which = "entry " + std::to_string(options.entry);
  const auto entry = locateEntry(package.imageArea(), options.entry);
  // Entry 2 is only an entry when the bytes behind entry 1 hold one, as info counts them.
  if (options.entry > 1 && (!entry || !entry->dataInArea)) {
    return fail(options.package + ": holds only entry 1; --entry " + std::to_string(options.entry) +
                " is past the last entry");
  }
  // For entry 1, each failure gets its own message: the header lies outside the area, or the data
  // runs past it.
  if (!entry) return fail(options.package + ": " + which + " lies outside the image area");
  if (!entry->dataInArea) {
    return fail(options.package + ": the data of " + which + " reaches past the image area");
  }
  // Bounds origSize by the image area before it is used to cut the decoded bytes.
  if (entry->origSize > layout::kImageAreaSize) {
    return fail(options.package + ": " + which + " claims " + std::to_string(entry->origSize) +
                " bytes, more than the decoded image holds (" +
                std::to_string(layout::kImageAreaSize) + ")");
  }

  const auto expansion = expandEntry(package.imageArea(), *entry);
  if (!expansion.damage.empty()) {
    return fail(options.package + ": the stream of " + which + " is damaged (" + expansion.damage +
                "); nothing written");
  }
  // Exactly origSize bytes are written, whatever the length of the decoded buffer.
  const auto expanded =
      std::span<const std::uint8_t>{expansion.decodedImage}.first(entry->origSize);
  if (const auto error = writeFileAtomically(options.output, expanded, {options.package})) {
    return fail(error->message);
  }
  std::cout << "expanded " << which << " (" << entry->origSize << " bytes) to " << options.output
            << "; 16-bit check " << (expansion.checkPasses ? "passes" : "fails") << '\n';
  return kExitOk;
}

}  // namespace

void addExpandCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<ExpandOptions>();
  auto* command =
      app.add_subcommand("expand", "expand one entry of a compressed package as the program does");
  command->add_option("package", options->package, "package file or built program")->required();
  // CLI::Range rejects numbers outside 1 to kMaxEntries at parse time, before runExpand is called.
  command->add_option("--entry", options->entry, "entry number, 1 or 2")
      ->type_name("N")
      ->required()
      ->check(CLI::Range(1, kMaxEntries));
  command->add_option("-o,--output", options->output, "file for the expanded bytes")
      ->type_name("OUT")
      ->required();
  command->callback([options, &status] { status = runExpand(*options); });
}

}  // namespace romlift::pack
