@echo off
rem Install command of the Romlift application (SCCM deployment type, Intune Win32 app).
rem Copies romlift.exe from the content folder to a fixed folder, creates the report folder
rem first, runs the unattended update there and ends with its exit code:
rem   0 nothing to update or nothing failed, 3010 updated (soft reboot), 2 not started,
rem   1618 another copy is running (retry), 5 / 259 / 999 failed.
setlocal
set "ROMLIFT_HOME=%ProgramFiles%\Romlift"
set "ROMLIFT_REPORTS=%ProgramData%\Romlift"
if not exist "%ROMLIFT_HOME%" mkdir "%ROMLIFT_HOME%" || exit /b 2
if not exist "%ROMLIFT_REPORTS%" mkdir "%ROMLIFT_REPORTS%" || exit /b 2
copy /y "%~dp0romlift.exe" "%ROMLIFT_HOME%\romlift.exe" >nul || exit /b 2
"%ROMLIFT_HOME%\romlift.exe" /s /norestart /report="%ROMLIFT_REPORTS%\update.json"
exit /b %ERRORLEVEL%
