// synth: a deterministic firmware-like image, for the generated package and for tests.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "pack/commands.h"
#include "pack/file_io.h"
#include "pack/text_values.h"
#include "package/layout.h"
#include "synth/firmware_image.h"

namespace romlift::pack {
namespace {

// Size and seed are kept as strings so that parseNumber can accept decimal or 0x-hex. The defaults
// are the image-area size and seed 1, which capture_default_str shows in the help.
struct SynthOptions {
  std::string size = std::to_string(package::kImageAreaSize);
  std::string seed = "1";
  std::string output;
};

int runSynth(const SynthOptions& options) {
  // The second argument is the largest accepted value, and an empty result sends the user the
  // allowed range. A size of 0 is within the accepted range.
  const auto size = parseNumber(options.size, static_cast<std::uint32_t>(package::kImageAreaSize));
  if (!size) {
    return fail("--size \"" + options.size + "\": expected a number from 0 to " +
                std::to_string(package::kImageAreaSize) + " (decimal or 0x-hex)");
  }
  // 0xFFFFFFFF is 4294967295, so every 32-bit seed is accepted.
  const auto seed = parseNumber(options.seed, 0xFFFFFFFF);
  if (!seed) {
    return fail("--seed \"" + options.seed +
                "\": expected a number from 0 to 4294967295 (decimal or 0x-hex)");
  }
  const auto image = synth::firmwareImage(*size, *seed);
  // The image has no input files, so the input list is empty.
  if (const auto error = writeFileAtomically(options.output, image, {}))
    return fail(error->message);
  std::cout << "wrote " << *size << "-byte synthetic image " << options.output << '\n';
  return kExitOk;
}

}  // namespace

void addSynthCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<SynthOptions>();
  auto* command = app.add_subcommand(
      "synth", "write a synthetic firmware-like image (not firmware; for tests and demos)");
  command->add_option("--size", options->size, "image size in bytes")
      ->type_name("N")
      ->capture_default_str();
  command->add_option("--seed", options->seed, "the same seed gives the same image")
      ->type_name("N")
      ->capture_default_str();
  command->add_option("-o,--output", options->output, "image file to write")
      ->type_name("IMG")
      ->required();
  command->callback([options, &status] { status = runSynth(*options); });
}

}  // namespace romlift::pack
