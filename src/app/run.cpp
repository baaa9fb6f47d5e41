#include "app/run.h"

namespace romlift::app {

Run::Run(System& hostSystem, Window& window,
         std::span<std::uint8_t, package::kPackageFileSize> packageBytes, bool noRestart)
    : system(hostSystem),
      transport(hostSystem, window, aspi, drives),
      package(packageBytes),
      shell(window, hostSystem, [this] { releaseAspiLibrary(system, aspi); }),
      update(shell, transport, aspi, drives, package, noRestart),
      form(update) {}

// A run that ends without its window's help (an error escaping the loop) still lets go of the
// library; releasing twice does nothing.
Run::~Run() {
  releaseAspiLibrary(system, aspi);
}

}  // namespace romlift::app
