// embed: writes a package over the area behind the marker of a built program.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "pack/commands.h"
#include "pack/file_io.h"
#include "pack/package_source.h"
#include "pack/pe_signature.h"
#include "package/entry_check.h"
#include "package/layout.h"

namespace romlift::pack {
namespace {

struct EmbedOptions {
  std::string package;
  std::string program;
};

int runEmbed(const EmbedOptions& options) {
  const auto package = loadPackageFile(options.package);
  if (!package.ok()) return fail(package.error());
  // The program would refuse it at every start; no program is made to carry it.
  const std::span<const std::uint8_t> imageArea(package->data(), package::kImageAreaSize);
  if (std::equal(package::kPackageTag.begin(), package::kPackageTag.end(), imageArea.begin()) &&
      !package::entriesExpandWhole(imageArea)) {
    return fail(options.package +
                ": an entry's stream ends before the entry, or runs past it; the program would "
                "refuse the package");
  }
  auto program = loadProgram(options.program);
  if (!program.ok()) return fail(program.error());
  // A changed byte breaks the signature, and Windows would then refuse or warn about the program.
  if (hasCertificateTable(program->bytes)) {
    return fail(options.program +
                ": is signed; embedding would break its signature. Embed into the unsigned "
                "program, then sign the result (osslsigncode sign, or signtool)");
  }

  std::copy(package->begin(), package->end(),
            program->bytes.begin() + static_cast<std::ptrdiff_t>(program->packageOffset));
  // A package that itself holds the marker would leave a program nobody can tell apart.
  if (packagePlaces(program->bytes).size() != 1) {
    return fail(options.package +
                ": holds the package marker itself; the program would carry it twice");
  }
  if (const auto error = writeFileAtomically(options.program, program->bytes, {options.package})) {
    return fail(error->message);
  }
  std::cout << "embedded " << options.package << " in " << options.program << '\n';
  return kExitOk;
}

}  // namespace

void addEmbedCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<EmbedOptions>();
  auto* command =
      app.add_subcommand("embed", "write a package over the package area of a built program");
  command->add_option("package", options->package, "package file")->required();
  command
      ->add_option("program", options->program,
                   "built program: Linux, or Windows before it is signed (sign after embedding)")
      ->required();
  command->callback([options, &status] { status = runEmbed(*options); });
}

}  // namespace romlift::pack
