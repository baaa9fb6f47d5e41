@echo off
rem SPDX-License-Identifier: Apache-2.0
rem Install command of the Romlift application (SCCM deployment type, Intune Win32 app).
rem Copies romlift.exe from the content folder to a fixed folder, creates the report folder
rem first, runs the unattended update there and ends with its exit code (romlift.exe's codes):
rem   0     nothing to update, or nothing failed
rem   2     not started: a folder could not be made or a switch is wrong; nothing touched
rem   5     failed: the drive refused the upload or did not come back; contact the vendor
rem   259   failed: the drive does not run the new firmware; contact the vendor
rem   260   failed: the drive came back on its old firmware; contact the vendor
rem   999   failed: an upload block was refused; contact the vendor
rem   3010  updated: soft reboot to finish
rem   10    never from this command: the detection script's check, an update is pending
rem   11    never from this command: the detection script's check, a drive not judged
rem   1618  another copy is running: retry later
setlocal
set "ROMLIFT_HOME=%ProgramFiles%\Romlift"
set "ROMLIFT_REPORTS=%ProgramData%\Romlift"
if not exist "%ROMLIFT_HOME%" mkdir "%ROMLIFT_HOME%" || exit /b 2
if not exist "%ROMLIFT_REPORTS%" mkdir "%ROMLIFT_REPORTS%" || exit /b 2
copy /y "%~dp0romlift.exe" "%ROMLIFT_HOME%\romlift.exe" >nul || exit /b 2
"%ROMLIFT_HOME%\romlift.exe" /s /norestart /report="%ROMLIFT_REPORTS%\update.json"
exit /b %ERRORLEVEL%
