@echo off
rem SPDX-License-Identifier: Apache-2.0
rem Install command of the Romlift application (SCCM deployment type, Intune Win32 app).
rem Copies romlift.exe from the content folder to the install folder, creates the report folder
rem first, runs the unattended update there and ends with its exit code (romlift.exe's codes):
rem   0     nothing to update, or nothing failed
rem   2     not started: a folder could not be made or a switch is wrong; nothing touched
rem   12    not started: the computer runs on battery below 30 %; nothing touched
rem   5     failed: the drive refused the upload or did not come back; contact the vendor
rem   259   failed: the drive does not run the new firmware; contact the vendor
rem   260   failed: the drive came back on its old firmware; contact the vendor
rem   999   failed: an upload block was refused; contact the vendor
rem   3010  updated: soft reboot to finish
rem   10    never from this command: the detection script's check, an update is pending
rem   11    never from this command: the detection script's check, a drive not judged
rem   1618  another copy is running: retry later
rem
rem After a failed flash (5, 259, 260, 999) it leaves failed-flash.txt, holding the code, in the
rem report folder. By default it then never flashes again: each later run ends at once with that
rem code and touches no drive, until an administrator has looked at the machine and deleted the
rem file (uninstall.cmd deletes it too). Run as "install.cmd /retryfailed", it deletes the file
rem and flashes again at the next run instead.
rem
rem The install folder is the 64-bit Program Files wherever there is one, whichever side runs
rem this (a 32-bit engine's %ProgramFiles% is "Program Files (x86)"): the same folder as in
rem Detect-Romlift.ps1 and uninstall.cmd.
setlocal
if defined ProgramW6432 (set "ROMLIFT_HOME=%ProgramW6432%\Romlift") else (set "ROMLIFT_HOME=%ProgramFiles%\Romlift")
set "ROMLIFT_REPORTS=%ProgramData%\Romlift"
set "ROMLIFT_FAILED=%ROMLIFT_REPORTS%\failed-flash.txt"
if not "%~1"=="" if /i not "%~1"=="/retryfailed" exit /b 2

if not exist "%ROMLIFT_FAILED%" goto install
if /i "%~1"=="/retryfailed" goto retry
set "ROMLIFT_FAILED_CODE="
set /p ROMLIFT_FAILED_CODE=<"%ROMLIFT_FAILED%"
if not defined ROMLIFT_FAILED_CODE set "ROMLIFT_FAILED_CODE=5"
echo Romlift: a flash failed here before (code %ROMLIFT_FAILED_CODE%); not flashed again. Delete "%ROMLIFT_FAILED%" to flash again. 1>&2
exit /b %ROMLIFT_FAILED_CODE%
:retry
del "%ROMLIFT_FAILED%" || exit /b 2

:install
if not exist "%ROMLIFT_HOME%" mkdir "%ROMLIFT_HOME%" || exit /b 2
if not exist "%ROMLIFT_REPORTS%" mkdir "%ROMLIFT_REPORTS%" || exit /b 2
copy /y "%~dp0romlift.exe" "%ROMLIFT_HOME%\romlift.exe" >nul || exit /b 2
"%ROMLIFT_HOME%\romlift.exe" /s /norestart /report="%ROMLIFT_REPORTS%\update.json"
set "ROMLIFT_CODE=%ERRORLEVEL%"
for %%c in (5 259 260 999) do if "%ROMLIFT_CODE%"=="%%c" >"%ROMLIFT_FAILED%" echo %%c
exit /b %ROMLIFT_CODE%
