"""The SCCM/Intune scripts in deploy/windows/ agree with each other and with the program: one
install folder (the 64-bit Program Files wherever there is one) named the same way by the install
command, the detection script and the uninstall command, and one report folder; the install
command makes the report folder before the run and copies the program there; after a failed
flash it leaves a mark and, unless told to retry, flashes no more; the detection script runs the
installed copy (it is uploaded on its own) with /check and reports a marked failure as not
detected; the uninstall command removes the folder and the mark and keeps the reports; every
code they name is one the README's tables document.

Usage: windows_scripts_test.py DEPLOY_WINDOWS README
"""
import os
import re
import sys
import unittest

FOLDER = README = None

# The install folder as the batch files set it, and as the detection script finds it.
HOME_IN_CMD = ('if defined ProgramW6432 (set "ROMLIFT_HOME=%ProgramW6432%\\Romlift") '
               'else (set "ROMLIFT_HOME=%ProgramFiles%\\Romlift")')
HOME_IN_PS1 = ("$base = if ($env:ProgramW6432) { $env:ProgramW6432 } else { $env:ProgramFiles }\n"
               "$program = Join-Path $base 'Romlift\\romlift.exe'")
REPORTS_IN_CMD = 'set "ROMLIFT_REPORTS=%ProgramData%\\Romlift"'
FAILURE_CODES = ["5", "259", "260", "999"]


def read(name):
    with open(os.path.join(FOLDER, name), encoding="utf-8") as data:
        return data.read()


def commands(script):
    """The lines of a batch file that do something, in order."""
    return [line.strip() for line in script.splitlines()
            if line.strip() and not line.lower().startswith(("rem", "@echo"))]


def index_of(lines, text):
    return next(i for i, line in enumerate(lines) if text in line)


class Scripts(unittest.TestCase):
    def test_one_install_folder_and_one_report_folder_everywhere(self):
        for name in ("install.cmd", "uninstall.cmd"):
            script = read(name)
            self.assertIn(HOME_IN_CMD, script, name)
            self.assertIn(REPORTS_IN_CMD, script, name)
        detection = read("Detect-Romlift.ps1")
        self.assertIn(HOME_IN_PS1, detection)
        self.assertIn("Join-Path $env:ProgramData 'Romlift'", detection)

    def test_the_install_command_copies_and_makes_the_report_folder_first(self):
        lines = commands(read("install.cmd"))
        made = index_of(lines, 'mkdir "%ROMLIFT_REPORTS%"')
        copied = next(i for i, line in enumerate(lines) if line.startswith("copy "))
        run = index_of(lines, "romlift.exe\" /s")
        self.assertLess(made, run)
        self.assertLess(copied, run)
        self.assertIn('/report="%ROMLIFT_REPORTS%\\update.json"', lines[run])
        self.assertEqual(lines[-1], "exit /b %ROMLIFT_CODE%")
        self.assertEqual(lines[run + 1], 'set "ROMLIFT_CODE=%ERRORLEVEL%"')

    def test_a_failed_flash_is_marked_and_not_flashed_again_unless_told(self):
        lines = commands(read("install.cmd"))
        self.assertIn('set "ROMLIFT_FAILED=%ROMLIFT_REPORTS%\\failed-flash.txt"', lines)
        run = index_of(lines, "romlift.exe\" /s")
        # After the run, exactly the failure codes leave the mark, holding the code.
        mark = lines[run + 2]
        self.assertEqual(re.search(r"in \(([^)]*)\)", mark).group(1).split(), FAILURE_CODES)
        self.assertIn('>"%ROMLIFT_FAILED%" echo %%c', mark)
        # Before the run: a mark ends the command with its code, unless /retryfailed deletes it.
        checked = index_of(lines, 'if not exist "%ROMLIFT_FAILED%" goto install')
        ended = index_of(lines, "exit /b %ROMLIFT_FAILED_CODE%")
        retried = index_of(lines, 'if /i "%~1"=="/retryfailed" goto retry')
        deleted = index_of(lines, 'del "%ROMLIFT_FAILED%"')
        self.assertLess(checked, retried)
        self.assertLess(retried, ended)
        self.assertLess(ended, lines.index(":retry"))
        self.assertEqual(lines.index(":retry") + 1, deleted)
        self.assertLess(deleted, lines.index(":install"))
        self.assertLess(lines.index(":install"), run)
        self.assertIn('set /p ROMLIFT_FAILED_CODE=<"%ROMLIFT_FAILED%"', lines)
        # Any other argument refuses the command before anything is done.
        self.assertLess(index_of(lines, 'if /i not "%~1"=="/retryfailed" exit /b 2'), checked)
        # Every failure code that marks is one the README's tables call a failure.
        with open(README, encoding="utf-8") as data:
            readme = data.read()
        for code in FAILURE_CODES:
            self.assertRegex(readme, rf"(?m)^\| {code} \| failure", code)

    def test_the_uninstall_command_removes_the_program_and_the_mark_and_keeps_the_reports(self):
        lines = commands(read("uninstall.cmd"))
        self.assertIn('if exist "%ROMLIFT_HOME%" rmdir /s /q "%ROMLIFT_HOME%"', lines)
        self.assertIn('if exist "%ROMLIFT_HOME%" exit /b 1', lines)
        self.assertIn('if exist "%ROMLIFT_REPORTS%\\failed-flash.txt" '
                      'del "%ROMLIFT_REPORTS%\\failed-flash.txt"', lines)
        self.assertEqual(lines[-1], "exit /b 0")
        self.assertEqual([line for line in lines if "rmdir" in line or "del " in line],
                         [lines[lines.index('if exist "%ROMLIFT_HOME%" rmdir /s /q "%ROMLIFT_HOME%"')],
                          lines[-2]])

    def test_the_detection_script_stands_alone(self):
        script = read("Detect-Romlift.ps1")
        self.assertNotIn("PSScriptRoot", script)
        self.assertIn("'/check', \"/report=$report\"", script)
        # Detected: exit 0 with output; pending: exit 0 without output.
        self.assertRegex(script, r"0 \{ '[^']+'; exit 0 \}")
        self.assertRegex(script, r"10 \{ exit 0 \}")
        # A marked failed flash is not detected, before any check runs.
        marked = script.index("if (Test-Path -LiteralPath $failed)")
        self.assertIn("$failed = Join-Path $folder 'failed-flash.txt'", script)
        self.assertLess(marked, script.index("Start-Process"))
        self.assertIn("exit 1", script[marked:script.index("Start-Process")])

    def test_every_code_named_is_documented(self):
        with open(README, encoding="utf-8") as data:
            readme = data.read()
        documented = set(int(code) for code in re.findall(r"^\| ([0-9]+) \|", readme, re.M))
        for name in ("install.cmd", "uninstall.cmd", "Detect-Romlift.ps1"):
            named = set(int(code) for code in re.findall(r"(?<![0-9.])([0-9]{1,4})(?= ->| \{|,| /)",
                                                          read(name)))
            named.discard(1)  # the detection script's own "not detected"
            self.assertLessEqual(named, documented, name)


if __name__ == "__main__":
    FOLDER, README = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
