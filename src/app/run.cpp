#include "app/run.h"

namespace romlift::app {

Run::Run(System& hostSystem, Window& view,
         std::span<std::uint8_t, package::kPackageFileSize> packageBytes, bool noRestart,
         bool checkOnly)
    : system(hostSystem),
      formState(view),
      package(packageBytes),
      shell(formState, hostSystem, [this] { releaseAspiLibrary(system, aspi); }),
      reporter(formState, shell),
      devices(hostSystem, aspi, drives, reporter),
      update(shell, reporter, devices, aspi, drives, package, noRestart, checkOnly),
      form(update, formState) {}

// A run that ends without its window's help (an error escaping the loop) still lets go of the
// library; releasing twice does nothing.
Run::~Run() {
  releaseAspiLibrary(system, aspi);
}

}  // namespace romlift::app
