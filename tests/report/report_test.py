"""The console program's JSON reports, from every kind of run, checked against the schema in
docs/ and for what each run must say: an update, an error stop, a check, a refusal, an
unattended run; places a report or trace must refuse (before any drive is touched), a long
name, standard output; one chosen drive, a low battery and a machine that cannot be held; and
the console's command line (unknown switches, --version).

Usage: report_test.py ROMLIFT SCHEMA
"""
import hashlib
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

import jsonschema

ROMLIFT = SCHEMA = None

DRIVE = {
    "target": 0, "lun": 0, "type": 5,
    "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
    "familyChar": "1", "vendorQuery": True, "vendorProbe": True,
    "block7Triple": "12ED34CB56A9", "programMs": 50,
    "unitAttentions": 2, "revisionAfterFlash": "1.02",
}

# Commands that change a drive: WRITE BUFFER, and the vendor group's write of an information
# block, upload of a block and programming.
CHANGING_CDB_PREFIXES = ("3B", "F30F01", "F30F80", "F30F82")


def scenario(folder, machine=None, targets=(0,), **drive_changes):
    drives = [dict(DRIVE, target=target, **drive_changes) for target in targets]
    path = os.path.join(folder, "scenario.json")
    with open(path, "w") as out:
        json.dump({"trace": os.path.join(folder, "trace.jsonl"),
                   "adapters": [{"maxTargets": 8, "devices": drives}], **(machine or {})}, out)
    return path


class Reports(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="romlift-report-")
        with open(SCHEMA) as schema:
            self.validator = jsonschema.Draft202012Validator(json.load(schema))

    def run_romlift(self, args, answers="", machine=None, targets=(0,), **drive_changes):
        path = scenario(self.folder, machine, targets, **drive_changes)
        report = os.path.join(self.folder, "report.json")
        result = subprocess.run([ROMLIFT, "--simulate=" + path, *args, "--report=" + report],
                                input=answers, capture_output=True, text=True, cwd=self.folder,
                                check=False)
        with open(report) as data:
            document = json.load(data)
        self.validator.validate(document)
        self.assertEqual(document["exitCode"] % 256, result.returncode)
        return document, result

    def trace_cdbs(self):
        with open(os.path.join(self.folder, "trace.jsonl")) as trace:
            return [line["cdb"] for line in map(json.loads, trace) if "cdb" in line]

    def test_an_interactive_update(self):
        document, _ = self.run_romlift(["/norestart"], "y\nu\ny\n")
        self.assertEqual(document["run"], "interactive")
        self.assertEqual(document["exitCode"], 3010)
        drive = document["drives"][0]
        self.assertEqual((drive["vendor"], drive["product"]), ("KTV", "DVDRW JJX-573"))
        self.assertEqual((drive["revisionBefore"], drive["revisionAfter"]), ("1.01", "1.02"))
        self.assertEqual((drive["decision"], drive["action"], drive["outcome"]),
                         ("older", "uploaded", "updated"))
        self.assertEqual(document["messages"][-1]["answer"], "yes")
        self.assertIsInstance(drive["updateMs"], int)
        self.assertIsNone(drive["error"])
        self.assertTrue(document["switches"]["noRestart"])
        self.assertTrue(document["package"]["passesChecks"])

    def test_an_error_stop(self):
        fault = [{"cdb": "3B05", "nth": 100, "senseKey": 4}]
        document, _ = self.run_romlift([], "y\nu\n", faults=fault)
        self.assertEqual(document["exitCode"], 5)
        drive = document["drives"][0]
        self.assertEqual((drive["action"], drive["outcome"]), ("uploaded", "failed"))
        self.assertIsNone(drive["revisionAfter"])
        self.assertIn("Error 973!!!", drive["messages"][-1]["text"])
        self.assertEqual(drive["error"]["errorNumber"], 973)
        self.assertEqual(drive["error"]["sense"]["key"], 4)
        self.assertEqual(drive["error"]["sense"]["words"],
                         "hardware error (sense key 4, ASC 00h, ASCQ 00h)")
        # The block refused is the last one sent: its drive offset is in CDB bytes 3 to 5.
        refused = [cdb for cdb in self.trace_cdbs() if cdb.startswith("3B05")][-1]
        self.assertEqual(drive["error"]["refusedBlock"], int(refused[6:12], 16))
        self.assertIsInstance(drive["updateMs"], int)
        self.assertFalse(document["restartRequired"])

    def test_a_check_changes_nothing(self):
        document, result = self.run_romlift(["--check"])
        self.assertEqual(document["run"], "check")
        self.assertEqual(result.returncode, 10)
        drive = document["drives"][0]
        self.assertEqual((drive["decision"], drive["action"], drive["outcome"]),
                         ("older", "judged", "checked"))
        self.assertEqual(drive["infoBlock"], "skipped")
        self.assertEqual(result.stdout,
                         "drive 0:0 KTV DVDRW JJX-573 1.01: older, update pending (package 1.02)\n")
        # A check asks nothing: no question printed, and none answered in its report.
        self.assertNotIn("Administrator", result.stderr)
        self.assertEqual(document["messages"], [])
        self.assertTrue(document["updatePending"])
        self.assertFalse(document["restartRequired"])
        changing = [cdb for cdb in self.trace_cdbs() if cdb.startswith(CHANGING_CDB_PREFIXES)]
        self.assertEqual(changing, [])

    def test_a_check_of_a_current_drive(self):
        document, result = self.run_romlift(["/check"], revision="1.02")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(document["drives"][0]["decision"], "same")

    def test_a_refusal(self):
        document, _ = self.run_romlift([], "y\nu\nn\n", revision="1.02")
        self.assertEqual(document["exitCode"], 0)
        drive = document["drives"][0]
        self.assertEqual((drive["decision"], drive["action"], drive["outcome"]),
                         ("same", "judged", "refused"))
        self.assertEqual(drive["messages"][0]["answer"], "no")
        self.assertIn("the same as previous one", drive["messages"][0]["text"])

    def test_an_unattended_run(self):
        document, result = self.run_romlift(["/s"])
        self.assertEqual(document["run"], "unattended")
        self.assertEqual(document["exitCode"], 3010)
        self.assertEqual(document["drives"][0]["outcome"], "updated")
        # As given, the console's own options included.
        self.assertEqual(document["switches"]["arguments"][1:], ["/s", "--report=" + os.path.join(
            self.folder, "report.json")])
        self.assertTrue(document["switches"]["arguments"][0].startswith("--simulate="))
        self.assertTrue(document["switches"]["unattended"])
        self.assertTrue(document["finished"])
        self.assertTrue(document["restartRequired"])
        self.assertFalse(document["updatePending"])
        self.assertEqual(len(document["package"]["sha256"]), 64)
        self.assertIsNone(document["drives"][0]["error"])

    def test_the_report_names_the_package_by_its_checksum(self):
        document, _ = self.run_romlift(["/check"])
        version = subprocess.run([ROMLIFT, "--version"], capture_output=True, text=True,
                                 check=True).stdout
        self.assertIn("firmware package: model " + document["package"]["model"] + ", version "
                      + document["package"]["version"], version)
        self.assertEqual(len(set(document["package"]["sha256"])) > 1, True)

    def test_to_standard_output(self):
        path = scenario(self.folder)
        result = subprocess.run([ROMLIFT, "--simulate=" + path, "--check", "--report=-"],
                                capture_output=True, text=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, 10)
        document = json.loads(result.stdout)
        self.validator.validate(document)
        self.assertEqual(document["exitCode"], 10)
        self.assertIn("older, update pending", result.stderr)

    def test_standard_output_holds_the_report_alone(self):
        # An interactive run: the window and its questions go to standard error.
        path = scenario(self.folder)
        result = subprocess.run([ROMLIFT, "--simulate=" + path, "/norestart", "--report=-"],
                                input="y\nu\ny\n", capture_output=True, text=True,
                                cwd=self.folder, check=False)
        self.assertEqual(result.returncode, 3010 % 256, result.stderr)
        document = json.loads(result.stdout)
        self.validator.validate(document)
        self.assertEqual((document["run"], document["exitCode"]), ("interactive", 3010))
        self.assertIn("Update Successful", result.stderr)

    def test_a_refused_command_line_is_reported_where_asked(self):
        path = scenario(self.folder)
        report = os.path.join(self.folder, "refused.json")
        cases = ((["--chek"], 'romlift: unknown switch "--chek"; see romlift --help'),
                 (["--check", "--trace=" + self.folder],
                  f"romlift: trace {self.folder}: "))
        for args, said in cases:
            for place in ("-", report):
                with self.subTest(args=args, place=place):
                    result = subprocess.run(
                        [ROMLIFT, "--simulate=" + path, *args, "--report=" + place], input="",
                        capture_output=True, text=True, cwd=self.folder, check=False)
                    self.assertEqual(result.returncode, 2)
                    self.assertTrue(result.stderr.startswith(said), result.stderr)
                    if place == "-":
                        document = json.loads(result.stdout)
                    else:
                        self.assertEqual(result.stdout, "")
                        with open(report) as data:
                            document = json.load(data)
                    self.validator.validate(document)
                    self.assertEqual((document["finished"], document["notRun"],
                                      document["exitCode"]), (True, "badArguments", 2))
                    self.assertEqual([m["text"] for m in document["messages"]],
                                     [result.stderr.rstrip("\n")])
                    self.assertEqual(document["drives"], [])
                    self.assertFalse(os.path.exists(os.path.join(self.folder, "trace.jsonl")))

    def test_a_trace_is_named_with_whether_it_is_complete(self):
        document, _ = self.run_romlift(["/check", "--trace=" + os.path.join(self.folder, "t")])
        self.assertEqual(document["trace"]["complete"], True)
        self.assertIn("--trace=" + os.path.join(self.folder, "t"),
                      document["switches"]["arguments"])

    def test_a_long_name_takes_its_report(self):
        path = scenario(self.folder)
        report = os.path.join(self.folder, "r" * 245 + ".json")
        result = subprocess.run([ROMLIFT, "--simulate=" + path, "--check", "--report=" + report],
                                capture_output=True, text=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, 10, result.stderr)
        with open(report) as data:
            self.validator.validate(json.load(data))

    # A fleet's record is part of the update: a place that cannot take the report ends the run
    # with 2 before any drive is touched, and so does one that is the trace or "outfile".
    def test_an_unusable_place_is_refused_before_any_drive(self):
        path = scenario(self.folder)
        fifo = os.path.join(self.folder, "fifo")
        os.mkfifo(fifo)
        aim = os.path.join(self.folder, "elsewhere.txt")
        with open(aim, "w") as out:
            out.write("keep")
        link = os.path.join(self.folder, "link.json")
        os.symlink(aim, link)
        trace = os.path.join(self.folder, "trace.jsonl")
        cases = [
            ([], os.path.join(self.folder, "missing", "r.json"), "not written"),
            ([], self.folder + "/", "not written"),
            ([], self.folder, "is a folder"),
            ([], fifo, "not a regular file"),
            ([], link, "is a link"),
            (["/lfo"], "outfile", "is the same file as \"outfile\""),
            (["--trace=" + os.path.join(self.folder, "t.jsonl")], "./t.jsonl", "the trace"),
        ]
        if os.geteuid() == 0:
            # Root could have /dev/null replaced by a plain file.
            cases.append(([], "/dev/null", "not a regular file"))
        for extra, report, said in cases:
            with self.subTest(report=report):
                if os.path.exists(trace):
                    os.remove(trace)
                result = subprocess.run(
                    [ROMLIFT, "--simulate=" + path, "/s", *extra, "--report=" + report],
                    capture_output=True, text=True, cwd=self.folder, check=False)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(said, result.stderr)
                # The simulator's trace is made when it starts; no request ever reached it.
                self.assertEqual(os.path.getsize(trace) if os.path.exists(trace) else 0, 0,
                                 "a drive was addressed")
        self.assertTrue(stat.S_ISFIFO(os.stat(fifo).st_mode))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        with open(aim) as data:
            self.assertEqual(data.read(), "keep")
        self.assertEqual([n for n in os.listdir(self.folder) if n.endswith(".tmp")], [])

    def test_a_trace_never_follows_a_link(self):
        path = scenario(self.folder)
        aim = os.path.join(self.folder, "root-owned.txt")
        with open(aim, "w") as out:
            out.write("keep")
        link = os.path.join(self.folder, "t.jsonl")
        os.symlink(aim, link)
        result = subprocess.run([ROMLIFT, "--simulate=" + path, "--check", "--trace=" + link],
                                capture_output=True, text=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("symbolic link", result.stderr)
        with open(aim) as data:
            self.assertEqual(data.read(), "keep")

    def test_a_full_disk_leaves_the_trace_whole_lines_and_says_so(self):
        path = scenario(self.folder)
        trace = os.path.join(self.folder, "full.jsonl")
        # A file size limit of one block stands in for a full disk: writes past it fail (EFBIG)
        # once the signal that would end the process is ignored.
        result = subprocess.run(
            ["sh", "-c", f"ulimit -f 1; trap '' XFSZ; exec '{ROMLIFT}' --simulate='{path}' "
                         f"--check --trace='{trace}' --report=-"],
            capture_output=True, text=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, 10, result.stderr)
        self.assertIn("the trace is not complete", result.stderr)
        document = json.loads(result.stdout)
        self.assertFalse(document["trace"]["complete"])
        with open(trace) as data:
            text = data.read()
        self.assertTrue(text == "" or text.endswith("\n"))
        for line in text.splitlines():
            json.loads(line)

    def exec_targets(self):
        """The targets the SCSI commands went to, each once."""
        path = os.path.join(self.folder, "trace.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as trace:
            lines = [line for line in map(json.loads, trace) if line.get("req") == "exec"]
        return sorted({line["target"] for line in lines})

    def test_one_chosen_drive_alone_is_checked_or_updated(self):
        for args, code in ((["--check", "--drive=0:1"], 10), (["/s", "/DRIVE=0:1"], 3010)):
            with self.subTest(args=args):
                trace = os.path.join(self.folder, "trace.jsonl")
                if os.path.exists(trace):
                    os.remove(trace)
                document, _ = self.run_romlift(args, targets=(0, 1))
                self.assertEqual(document["exitCode"], code)
                self.assertEqual(self.exec_targets(), [1])
                self.assertEqual([d["address"]["target"] for d in document["drives"]], [1])
                self.assertEqual([d["address"]["target"] for d in document["notChosenDrives"]],
                                 [0])
                self.assertEqual(document["switches"]["drive"], "0:1")

    def test_a_drive_that_is_not_there_is_named_and_nothing_is_touched(self):
        document, result = self.run_romlift(["--check", "--drive", "/dev/sg7"], targets=(0, 1))
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, "Romlift: Nothing was done: no CD/DVD drive is called "
                                        "/dev/sg7 (the drives found: 0:0, 0:1).\n")
        self.assertEqual(document["notRun"], "driveNotFound")
        self.assertEqual(self.exec_targets(), [])

    def test_a_low_battery_refuses_an_update_but_not_a_check(self):
        low = {"power": "battery", "batteryPercent": 15}
        document, result = self.run_romlift(["/s"], machine=low)
        self.assertEqual(result.returncode, 12)
        self.assertIn("runs on battery at 15 %", result.stderr)
        self.assertEqual(document["notRun"], "onBattery")
        self.assertEqual(document["power"], {"source": "battery", "batteryPercent": 15})
        self.assertEqual(self.exec_targets(), [])

        document, result = self.run_romlift(["--check"], machine=low)
        self.assertEqual(result.returncode, 10)
        self.assertEqual(document["power"], {"source": "battery", "batteryPercent": 15})
        self.assertIsNone(document["machineHold"])

        document, result = self.run_romlift(["/s", "--on-battery"], machine=low)
        self.assertEqual(document["exitCode"], 3010)
        self.assertTrue(document["switches"]["onBattery"])
        self.assertEqual(document["machineHold"]["held"], True)
        self.assertIn("drive 0:0", document["machineHold"]["reason"])

    def test_an_update_that_cannot_hold_the_machine_goes_on_and_says_so(self):
        document, result = self.run_romlift(["/s"], machine={"machineHold": False})
        self.assertEqual(document["exitCode"], 3010)
        self.assertIn("could not be held against sleep or shutdown", result.stderr)
        self.assertEqual(document["machineHold"]["held"], False)

    def test_a_mistyped_switch_runs_nothing(self):
        path = scenario(self.folder)
        for args, named in ((["--chek", "/s"], "--chek"), (["--simualte"], "--simualte"),
                            (["/s", "/chek"], "/chek")):
            with self.subTest(args=args):
                result = subprocess.run([ROMLIFT, "--simulate=" + path, *args], input="",
                                        capture_output=True, text=True, cwd=self.folder,
                                        check=False)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr,
                                 f'romlift: unknown switch "{named}"; see romlift --help\n')
                self.assertFalse(os.path.exists(os.path.join(self.folder, "trace.jsonl")))


if __name__ == "__main__":
    ROMLIFT, SCHEMA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
