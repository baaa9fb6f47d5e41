// extract: reads the package out of a built program into a package file.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "pack/commands.h"
#include "pack/file_io.h"
#include "pack/package_source.h"
#include "package/layout.h"

namespace romlift::pack {
namespace {

// Both fields are required positionals, so neither is empty when runExtract runs.
struct ExtractOptions {
  std::string program;
  std::string output;
};

// Copies exactly kPackageFileSize bytes starting at packageOffset, without checking the package's
// form or content. The subspan needs packageOffset + kPackageFileSize to fit inside the program
// bytes.
int runExtract(const ExtractOptions& options) {
  const auto program = loadProgram(options.program);
  if (!program.ok()) return fail(program.error());
  const auto package = std::span<const std::uint8_t>{program->bytes}.subspan(
      program->packageOffset, package::kPackageFileSize);
  // The program is passed as the input of the write, next to the output path.
  if (const auto error = writeFileAtomically(options.output, package, {options.program})) {
    return fail(error->message);
  }
  std::cout << "extracted the package of " << options.program << " to " << options.output << '\n';
  return kExitOk;
}

}  // namespace

void addExtractCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<ExtractOptions>();
  auto* command = app.add_subcommand("extract", "read the package out of a built program");
  command->add_option("program", options->program, "built program (Linux or Windows)")->required();
  command->add_option("-o,--output", options->output, "package file to write")
      ->type_name("PKG")
      ->required();
  command->callback([options, &status] { status = runExtract(*options); });
}

}  // namespace romlift::pack
