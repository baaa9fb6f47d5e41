"""The console program's JSON reports, from every kind of run, checked against the schema in
docs/ and for what each run must say: an update, an error stop, a check, a refusal, an
unattended run; and a report that cannot be written where it was asked for.

Usage: report_test.py ROMLIFT SCHEMA
"""
import json
import os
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


def scenario(folder, **drive_changes):
    drive = dict(DRIVE, **drive_changes)
    path = os.path.join(folder, "scenario.json")
    with open(path, "w") as out:
        json.dump({"trace": os.path.join(folder, "trace.jsonl"),
                   "adapters": [{"maxTargets": 8, "devices": [drive]}]}, out)
    return path


class Reports(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="romlift-report-")
        with open(SCHEMA) as schema:
            self.validator = jsonschema.Draft202012Validator(json.load(schema))

    def run_romlift(self, args, answers="", **drive_changes):
        path = scenario(self.folder, **drive_changes)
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
        self.assertEqual(document["switches"]["arguments"][0], "/s")
        self.assertTrue(document["switches"]["unattended"])

    def test_an_unwritable_place_changes_nothing_but_says_so(self):
        path = scenario(self.folder)
        for report in (os.path.join(self.folder, "missing", "r.json"), self.folder + "/"):
            result = subprocess.run([ROMLIFT, "--simulate=" + path, "/s", "--report=" + report],
                                    capture_output=True, text=True, cwd=self.folder, check=False)
            self.assertEqual(result.returncode, 3010 % 256)
            self.assertIn("report " + report + " not written", result.stderr)

    def test_a_link_is_never_written_through(self):
        path = scenario(self.folder)
        aim = os.path.join(self.folder, "elsewhere.txt")
        with open(aim, "w") as out:
            out.write("keep")
        link = os.path.join(self.folder, "report.json")
        os.symlink(aim, link)
        result = subprocess.run([ROMLIFT, "--simulate=" + path, "--check", "--report=" + link],
                                capture_output=True, text=True, cwd=self.folder, check=False)
        self.assertEqual(result.returncode, 10)
        self.assertIn("is a link", result.stderr)
        with open(aim) as data:
            self.assertEqual(data.read(), "keep")
        self.assertEqual([n for n in os.listdir(self.folder) if ".tmp-" in n], [])


if __name__ == "__main__":
    ROMLIFT, SCHEMA = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
