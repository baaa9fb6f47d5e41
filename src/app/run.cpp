#include "app/run.h"

namespace romlift::app {

Run::Run(System& hostSystem, Window& view,
         std::span<std::uint8_t, package::kPackageFileSize> packageBytes, bool noRestart,
         bool checkOnly)
    : system(hostSystem),
      formState(view),
      transport(hostSystem, formState, aspi, drives),
      package(packageBytes),
      shell(formState, hostSystem, [this] { releaseAspiLibrary(system, aspi); }),
      update(shell, transport, aspi, drives, package, noRestart, checkOnly),
      form(update) {
  // Every box of the run, the transport's "Time Out" included, goes through the shell.
  transport.showBoxesThrough(
      [this](std::string_view text, std::optional<std::string_view> caption, std::uint32_t flags) {
        return shell.messageBox(text, caption, flags);
      });
}

// A run that ends without its window's help (an error escaping the loop) still lets go of the
// library; releasing twice does nothing.
Run::~Run() {
  releaseAspiLibrary(system, aspi);
}

}  // namespace romlift::app
