# SPDX-License-Identifier: Apache-2.0
# Detection script of the Romlift application (SCCM script detection, Intune custom detection
# script). It stands alone: Intune uploads it without the program, so it runs the copy the
# install command put in the install folder: the 64-bit Program Files wherever there is one,
# whichever side runs this, as in install.cmd and uninstall.cmd.
#
# Convention of both engines: detected ("installed") = exit code 0 with something on standard
# output; not detected = exit code 0 with no output, or any other exit code.
#   no program       -> not installed (exit 0, no output)
#   a failed flash   -> not detected, the code on standard error (install.cmd left
#                       failed-flash.txt; by default it does not flash again, see install.cmd)
#   check 0  -> no drive wants the package: detected
#   check 10 -> an update is pending: not detected (the install command runs)
#   check 11 -> a drive could not be judged: not detected, with the drive on standard error
#   anything else (another copy running: 1618) -> not detected
$base = if ($env:ProgramW6432) { $env:ProgramW6432 } else { $env:ProgramFiles }
$program = Join-Path $base 'Romlift\romlift.exe'
$folder = Join-Path $env:ProgramData 'Romlift'
if (-not (Test-Path -LiteralPath $program)) { exit 0 }
$failed = Join-Path $folder 'failed-flash.txt'
if (Test-Path -LiteralPath $failed) {
  $code = Get-Content -LiteralPath $failed -TotalCount 1
  [Console]::Error.WriteLine("Romlift: a flash failed here (code $code); see update.json, then delete $failed to flash again")
  exit 1
}
New-Item -ItemType Directory -Force -Path $folder | Out-Null
$report = Join-Path $folder 'check.json'
Remove-Item -LiteralPath $report -Force -ErrorAction SilentlyContinue
$p = Start-Process -FilePath $program -ArgumentList '/check', "/report=$report" `
       -Wait -PassThru -WindowStyle Hidden
switch ($p.ExitCode) {
  0 { 'Romlift: no drive wants the package'; exit 0 }
  10 { exit 0 }
  11 {
    (Get-Content -Raw $report | ConvertFrom-Json).drives |
      Where-Object decision -eq 'notJudged' |
      ForEach-Object { [Console]::Error.WriteLine("drive $($_.address.hostAdapter):$($_.address.target) not judged") }
    exit 1
  }
  default { exit 1 }
}
