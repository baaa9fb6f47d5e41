// Everything one run owns: the way to the drives and the drive table, the drives as the update
// reaches them, the package view, the shell with the exit code, what the form shows, the update
// state and the main form. Tests build a fresh one for every case.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/form_reporter.h"
#include "app/machine_hold.h"
#include "app/main_form.h"
#include "app/shell.h"
#include "drive/discovery.h"
#include "drive/drive_access.h"
#include "drive/drive_table.h"
#include "drive/route.h"
#include "form/form_state.h"
#include "package/layout.h"
#include "package/package.h"
#include "seams/system.h"
#include "seams/window.h"
#include "update/update_run.h"

namespace romlift::app {

struct Run {
  // `route` is the way to the drives the front end chose; none: the ASPI library `system`
  // loads, its entry points behind `aspiTrace` where that is given.
  Run(System& system, Window& window, std::span<std::uint8_t, package::kPackageFileSize> package,
      bool noRestart, bool checkOnly = false, Route* route = nullptr,
      AspiInterposer* aspiTrace = nullptr);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The drives the route cannot use, as the run counts them: none where one drive was chosen,
  // since the run takes no other.
  std::vector<UnusableDrive> unusableDrives() const;

  System& system;
  // Held from the first command that changes a drive until the run ends.
  MachineHolder hold;
  FormState formState;
  DriveTable drives;
  // The ASPI route, where the front end gave none.
  std::unique_ptr<Route> ownRoute;
  Route& route;
  package::Package package;
  Shell shell;
  FormReporter reporter;
  DriveAccess devices;
  update::UpdateRun update;
  MainForm form;
};

}  // namespace romlift::app
