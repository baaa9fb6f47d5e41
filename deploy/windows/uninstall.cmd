@echo off
rem SPDX-License-Identifier: Apache-2.0
rem Uninstall command of the Romlift application (SCCM deployment type, Intune Win32 app).
rem Removes the install folder (the same as install.cmd's) and the mark of a failed flash, and
rem ends with 0, or with 1 when the folder is still there. The reports stay in the report folder
rem for inventory tools. A drive's firmware is not taken back: the drives keep what they run.
setlocal
if defined ProgramW6432 (set "ROMLIFT_HOME=%ProgramW6432%\Romlift") else (set "ROMLIFT_HOME=%ProgramFiles%\Romlift")
set "ROMLIFT_REPORTS=%ProgramData%\Romlift"
if exist "%ROMLIFT_HOME%" rmdir /s /q "%ROMLIFT_HOME%"
if exist "%ROMLIFT_HOME%" exit /b 1
if exist "%ROMLIFT_REPORTS%\failed-flash.txt" del "%ROMLIFT_REPORTS%\failed-flash.txt"
exit /b 0
