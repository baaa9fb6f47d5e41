// romlift.exe: the Windows window and system around the shared entry flow.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/program.h"
#include "package/embedded/embedded_package.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_window.h"

namespace {

std::vector<std::string> commandLine() {
  std::vector<std::string> args;
  // __argc and __argv hold the command line as the C runtime splits it, with the program path
  // first; WinMain's own LPSTR argument is left unused.
  for (int i = 0; i < __argc; ++i) args.emplace_back(__argv[i]);
  return args;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> args = commandLine();
  romlift::win32::Win32System system;
  romlift::win32::Win32Window window(instance);
  // Whatever runProgram returns becomes the process's exit code.
  return romlift::runProgram(system, window, romlift::package::embeddedPackage(), args);
}
