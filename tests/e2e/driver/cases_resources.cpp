// What romlift.exe carries besides its code: the manifest, the version, the icon and the
// form's first caption.
#include <windows.h>

#include <string>

#include "cases.h"

namespace romlift::e2e {
namespace {

// Copies the raw bytes of one resource, giving an empty string when it is missing or cannot be
// locked; the module must still be loaded here because LockResource points into its mapped image.
std::string resourceBytes(HMODULE module, LPCSTR type, LPCSTR name) {
  HRSRC found = FindResourceA(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes == nullptr ? std::string() : std::string(bytes, SizeofResource(module, found));
}

}  // namespace

void programResources(const Paths& paths, Checks& checks) {
  // As a data file the image is mapped for its resources, but none of its code runs.
  HMODULE program = LoadLibraryExA(paths.program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!checks.expect(program != nullptr, "load romlift.exe as data")) return;

  // Type 24 is RT_MANIFEST, with ID 1 for an executable's manifest; type 14 below is
  // RT_GROUP_ICON.
  const std::string manifest = resourceBytes(program, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
  checks.expect(manifest.find("level=\"requireAdministrator\"") != std::string::npos,
                "the manifest asks for administrator rights");
  checks.expect(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
                    manifest.find("version=\"6.0.0.0\"") != std::string::npos,
                "the manifest asks for common controls version 6");
  checks.expect(!resourceBytes(program, MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(1)).empty(),
                "application icon");

  char caption[64] = "";
  // At most 63 characters fit, so a longer caption would be cut and fail the comparison.
  LoadStringA(program, 1, caption, sizeof caption);
  checks.expectText(caption, "Romlift3M v8.6-Q", "the form's caption in the resources");
  // The version queries below read the file by path, so the module is not needed after this.
  FreeLibrary(program);

  DWORD handle = 0;
  // GetFileVersionInfoSizeA gives 0 when there is no version resource, leaving the buffer empty
  // and failing the check.
  std::string version(GetFileVersionInfoSizeA(paths.program.c_str(), &handle), '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (checks.expect(
          !version.empty() &&
              GetFileVersionInfoA(paths.program.c_str(), 0, static_cast<DWORD>(version.size()),
                                  version.data()) &&
              VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&fixed), &length),
          "version resource")) {
    // The major number is the high word and the minor the low word, so version 8.61 is stored as
    // 0x0008003D.
    checks.expectNumber(HIWORD(fixed->dwFileVersionMS), 8, "file version, major");
    checks.expectNumber(LOWORD(fixed->dwFileVersionMS), 61, "file version, minor");
  }
}

}  // namespace romlift::e2e
