"""The SCCM/Intune scripts in deploy/windows/ agree with each other and with the program: the
same fixed program and report folders, the install command makes the report folder before the
run and copies the program there, the detection script runs the installed copy (it is uploaded
on its own) with /check, and every code they name is one the README's tables document.

Usage: windows_scripts_test.py DEPLOY_WINDOWS README
"""
import os
import re
import sys
import unittest

FOLDER = README = None


def read(name):
    with open(os.path.join(FOLDER, name), encoding="utf-8") as data:
        return data.read()


class Scripts(unittest.TestCase):
    def test_the_install_command_copies_and_makes_the_report_folder_first(self):
        script = read("install.cmd")
        lines = [line.strip() for line in script.splitlines() if not line.lower().startswith("rem")]
        made = next(i for i, line in enumerate(lines) if 'mkdir "%ROMLIFT_REPORTS%"' in line)
        copied = next(i for i, line in enumerate(lines) if line.startswith("copy "))
        run = next(i for i, line in enumerate(lines) if "romlift.exe\" /s" in line)
        self.assertLess(made, run)
        self.assertLess(copied, run)
        self.assertIn('set "ROMLIFT_HOME=%ProgramFiles%\\Romlift"', script)
        self.assertIn('set "ROMLIFT_REPORTS=%ProgramData%\\Romlift"', script)
        self.assertIn('/report="%ROMLIFT_REPORTS%\\update.json"', lines[run])
        self.assertIn("exit /b %ERRORLEVEL%", script)

    def test_the_detection_script_stands_alone(self):
        script = read("Detect-Romlift.ps1")
        self.assertNotIn("PSScriptRoot", script)
        self.assertIn("Join-Path $env:ProgramFiles 'Romlift\\romlift.exe'", script)
        self.assertIn("Join-Path $env:ProgramData 'Romlift'", script)
        self.assertIn("'/check', \"/report=$report\"", script)
        # Detected: exit 0 with output; pending: exit 0 without output.
        self.assertRegex(script, r"0 \{ '[^']+'; exit 0 \}")
        self.assertRegex(script, r"10 \{ exit 0 \}")

    def test_every_code_named_is_documented(self):
        with open(README, encoding="utf-8") as data:
            readme = data.read()
        documented = set(int(code) for code in re.findall(r"^\| ([0-9]+) \|", readme, re.M))
        for name in ("install.cmd", "Detect-Romlift.ps1"):
            named = set(int(code) for code in re.findall(r"(?<![0-9.])([0-9]{1,4})(?= ->| \{|,| /)",
                                                          read(name)))
            named.discard(1)  # the detection script's own "not detected"
            self.assertLessEqual(named, documented, name)


if __name__ == "__main__":
    FOLDER, README = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
