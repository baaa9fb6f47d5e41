// Pairs of names and whether Windows takes them for one file, shared by the native tests and the
// Windows-side tests, which run the same table in both builds.
#pragma once

#include <array>
#include <string_view>

namespace romlift::test {

struct WindowsNameCase {
  std::string_view a, b;
  bool same;
};

// The current folder every case is read in.
inline constexpr std::string_view kNameCaseFolder = "C:\\Prog";

inline constexpr std::array<WindowsNameCase, 34> kWindowsNameCases = {{
    // Case, separators, relative names, "." and "..".
    {"C:\\Prog\\romlift.exe", "c:\\PROG\\ROMLIFT.EXE", true},
    {"C:/Prog/romlift.exe", "C:\\Prog\\romlift.exe", true},
    {"wnaspi32.dll", "C:\\PROG\\WNASPI32.DLL", true},
    {"WNASPI32.DLL", "wnaspi32.dll", true},
    {".\\sub\\..\\report.json", "report.json", true},
    {"..\\..\\..\\report.json", "C:\\report.json", true},
    {"\\report.json", "C:\\report.json", true},
    {"C:report.json", "C:\\Prog\\report.json", true},
    {"D:report.json", "D:\\report.json", true},
    {"C:\\Prog\\report.json", "C:\\Prog\\trace.json", false},
    {"C:\\Prog\\romlift.exe", "C:\\Prog2\\romlift.exe", false},
    {"report.json", "report.json.txt", false},
    {"D:\\Prog\\romlift.exe", "C:\\Prog\\romlift.exe", false},
    // Trailing dots and blanks.
    {"romlift.exe.", "romlift.exe", true},
    {"romlift.exe . .", "C:\\Prog\\romlift.exe", true},
    {"outfile   ", "outfile", true},
    {"C:\\Prog.\\outfile", "C:\\Prog\\outfile", true},
    {"out.file", "outfile", false},
    // The literal and device forms.
    {"\\\\?\\C:\\Prog\\romlift.exe", "romlift.exe", true},
    {"\\??\\c:\\prog\\romlift.exe", "romlift.exe", true},
    {"\\\\?\\UNC\\srv\\share\\r.json", "\\\\SRV\\share\\R.JSON", true},
    {"\\\\.\\C:\\Prog\\outfile", "outfile", true},
    {"\\\\srv\\share\\r.json", "\\\\srv\\other\\r.json", false},
    // Alternate streams count as their file.
    {"romlift.exe::$DATA", "romlift.exe", true},
    {"C:\\Prog\\wnaspi32.dll:report", "wnaspi32.dll", true},
    {"outfile:a", "outfile:b", true},
    // Device names, in any folder and with any extension.
    {"NUL", "C:\\logs\\nul.txt", true},
    {"COM1", "\\\\.\\com1", true},
    {"lpt1.log", "LPT1:", true},
    {"con", "\\\\.\\CON", true},
    {"NUL", "nul2", false},
    {"COM1", "COM10", false},
    {"COM1", "COM2", false},
    {"nul", "outfile", false},
}};

}  // namespace romlift::test
