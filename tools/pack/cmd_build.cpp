// build: a raw package from a firmware image and the record options.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "pack/commands.h"
#include "pack/file_io.h"
#include "pack/record_options.h"
#include "pack/text_values.h"
#include "package/image_check.h"
#include "package/layout.h"

namespace romlift::pack {
namespace {

namespace layout = package;

// Filled by CLI11 while the build subcommand parses. idBlock stays empty unless --id-block is
// given, and an empty idBlock means no triple is written into the image.
struct BuildOptions {
  std::string image;
  RecordOptions record;
  std::string idBlock;
  std::string output;
};

// Images are at most the image area; reading is cut off well before a mistake gets costly.
constexpr std::size_t kMaxImageRead = std::size_t{64} << 20;

// Checks run in a fixed order: record, triple, image read, size, blank image, upload range,
// package tag. Each failure returns before writeFileAtomically is reached, so a refused build
// writes nothing. Only after every check passes is the package put together in memory.
int runBuild(const BuildOptions& options) {
  const auto record = makeRecord(options.record);
  if (!record.ok()) return fail(record.error());
  std::optional<package::IdTriple> triple;
  if (!options.idBlock.empty()) {
    const auto parsed = parseTriple(options.idBlock);
    if (!parsed.ok()) return fail("--id-block: " + parsed.error());
    triple = *parsed;
  }

  // At most kMaxImageRead bytes are read (64 << 20 = 67,108,864). The area check below is the real
  // limit.
  const auto image = readFile(options.image, kMaxImageRead);
  if (!image.ok()) return fail(image.error());
  if (image->size() > layout::kImageAreaSize) {
    return fail(options.image + ": " + std::to_string(image->size()) +
                " bytes, more than the image area holds (" +
                std::to_string(layout::kImageAreaSize) + ")");
  }
  if (package::imageIsBlank(*image)) return fail(options.image + ": " + blankImageText(*image));
  if (const auto problem = uploadPastImage(record->numbers, options.image, image->size())) {
    return fail(*problem);
  }
  // An image that starts with the tag would be detected as a compressed package. The size test
  // comes first so the comparison never runs past the end of a short image.
  if (image->size() >= layout::kPackageTagSize &&
      std::equal(layout::kPackageTag.begin(), layout::kPackageTag.end(), image->begin())) {
    return fail(options.image +
                ": begins with the compressed-package tag; the program would not take it for a "
                "raw image");
  }

  // The package starts as all 0xFF and the image goes to offset 0, so area bytes past a short
  // image stay 0xFF. The record follows at kImageAreaSize.
  Bytes package(layout::kPackageFileSize, 0xFF);
  std::copy(image->begin(), image->end(), package.begin());
  if (triple) {
    // The triple's position comes from the record's idOffset plus kIdBlockDelta.
    const std::size_t at = std::size_t{record->numbers.idOffset} + layout::kIdBlockDelta;
    std::copy(triple->begin(), triple->end(), package.begin() + static_cast<std::ptrdiff_t>(at));
  }
  std::copy(record->bytes.begin(), record->bytes.end(),
            package.begin() + static_cast<std::ptrdiff_t>(layout::kImageAreaSize));

  if (const auto error = writeFileAtomically(options.output, package, {options.image}))
    return fail(error->message);
  std::cout << "wrote raw package " << options.output << '\n';
  return kExitOk;
}

}  // namespace

// A shared_ptr keeps the options alive in the callback after this function returns. status is
// captured by reference, so it must outlive parsing.
void addBuildCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<BuildOptions>();
  auto* command = app.add_subcommand("build", "make a raw package from a firmware image");
  command->add_option("--image", options->image, "firmware image, at most 2,097,152 bytes")
      ->type_name("IMG")
      ->required();
  addRecordOptions(*command, options->record);
  command
      ->add_option("--id-block", options->idBlock,
                   "identification values VVVVVV (hex) written with their complements at "
                   "--id-offset + 1018")
      ->type_name("VVVVVV");
  command->add_option("-o,--output", options->output, "package file to write")
      ->type_name("PKG")
      ->required();
  command->callback([options, &status] { status = runBuild(*options); });
}

}  // namespace romlift::pack
