// A minimal program carrying the embedded package, for the tests of extract and embed: prints
// the model name and the flashOptions byte it finds in its own data, then changes that byte in
// memory and prints it again.
#include <cstdio>
#include <cstring>
#include <string>

#include "package/embedded/embedded_package.h"
#include "package/layout.h"

int main() {
  namespace package = romlift::package;
  const auto bytes = package::embeddedPackage();
  const auto record = bytes.subspan<package::kImageAreaSize, package::kPackageInfoSize>();
  const auto* name = reinterpret_cast<const char*>(&record[package::info::modelName]);
  const std::string model(name, strnlen(name, package::info::modelNameSize));
  const unsigned before = record[package::info::flashOptions];
  record[package::info::flashOptions] = static_cast<std::uint8_t>(before | 0x08);
  std::printf("%s %02X %02X\n", model.c_str(), before,
              static_cast<unsigned>(record[package::info::flashOptions]));
  return 0;
}
