// Everything one run owns: the ASPI link and drive table, the drives as devices, the package
// view, the shell with the exit code, what the form shows, the update state and the main form.
// Tests build a fresh one for every case.
#pragma once

#include <cstdint>
#include <span>

#include "app/form_reporter.h"
#include "app/machine_hold.h"
#include "app/main_form.h"
#include "app/shell.h"
#include "drive/aspi_devices.h"
#include "drive/discovery.h"
#include "drive/drive_table.h"
#include "form/form_state.h"
#include "package/layout.h"
#include "package/package.h"
#include "platform/system.h"
#include "platform/window.h"
#include "update/update_run.h"

namespace romlift::app {

struct Run {
  Run(System& system, Window& window, std::span<std::uint8_t, package::kPackageFileSize> package,
      bool noRestart, bool checkOnly = false);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  System& system;
  // Held from the first command that changes a drive until the run ends.
  MachineHolder hold;
  FormState formState;
  AspiLink aspi;
  DriveTable drives;
  package::Package package;
  Shell shell;
  FormReporter reporter;
  AspiDevices devices;
  update::UpdateRun update;
  MainForm form;
};

}  // namespace romlift::app
