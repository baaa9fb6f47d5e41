// romlift-pack: inspects, builds, compresses, expands and embeds firmware packages, for the
// people who prepare firmware releases and for the scripts they run.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "pack/commands.h"
#include "pack/file_io.h"
#include "romlift/product.h"

namespace romlift::pack {

int fail(const std::string& message) {
  std::cerr << "romlift-pack: " << message << '\n';
  return kExitFailure;
}

namespace {

// The first word that is no option names the subcommand; CLI11 would only say that one is
// required. Empty when it is one of the app's.
std::string unknownSubcommand(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.starts_with("-")) continue;
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->check_name(word)) return {};
      names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return "unknown subcommand \"" + word + "\"; the subcommands are " + names +
           " (romlift-pack --help)";
  }
  return {};
}

int run(int argc, char** argv) {
  CLI::App app{"romlift-pack: inspect, build and embed Romlift firmware packages", "romlift-pack"};
  app.require_subcommand(1);
  app.footer(std::string{kOutputRules} + "\n");
  app.set_version_flag("-V,--version", "romlift-pack " ROMLIFT_PRODUCT_VERSION);
  int status = kExitOk;
  addInfoCommand(app, status);
  addBuildCommand(app, status);
  addCompressCommand(app, status);
  addExpandCommand(app, status);
  addEmbedCommand(app, status);
  addExtractCommand(app, status);
  addSynthCommand(app, status);
  if (const std::string unknown = unknownSubcommand(app, argc, argv); !unknown.empty()) {
    std::cerr << "romlift-pack: " << unknown << '\n';
    return kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kExitOk;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << '\n';
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    std::cerr << "romlift-pack: " << e.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    // Out of memory or a failing file system call: still one line, never an abort.
    return fail(e.what());
  }
  return status;
}

}  // namespace
}  // namespace romlift::pack

int main(int argc, char** argv) {
  return romlift::pack::run(argc, argv);
}
