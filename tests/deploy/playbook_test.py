"""The Ansible playbook in deploy/ansible/ run with ansible-core against hosts on this machine
(local connection, each with its own folder and simulated drives): one whose drive wants the
package, one whose drive runs it already, one without a drive, one whose drive does not answer
(a check of 11), one whose update is killed beside the report of an earlier run, one where
the program may not open the drive, and one whose drive refuses a block of the update. Checks
each host's outcome, the fetched reports against the schema, that a failed host is failed naming
its drive and the error number, that the updated host would be restarted (the restart itself is
turned off: a local connection must never restart this machine), that only the update counts as
a change, that "--check" runs the read-only check and shows a pending update as a change, and
that the hosts go in batches, a batch with a failure ending the play.
The hosts run as the test's user (romlift_become=false): a local connection has no sudo here.

Usage: playbook_test.py ROMLIFT PLAYBOOK SCHEMA PRELOADS
(PRELOADS: the sg preload library, after the sanitizer's runtime in a sanitized build)
"""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

DRIVE = {
    "target": 0, "lun": 0, "type": 5,
    "vendor": "KTV", "product": "DVDRW JJX-573",
    "familyChar": "1", "vendorQuery": True, "vendorProbe": True,
    "block7Triple": "12ED34CB56A9", "programMs": 50,
    "unitAttentions": 2, "revisionAfterFlash": "1.02",
}
HOSTS = {"needs-update": [dict(DRIVE, revision="1.01")],
         "current": [dict(DRIVE, revision="1.02")],
         "no-drive": [],
         # Its drive answers no INQUIRY: the check ends with 11.
         "not-judged": [dict(DRIVE, revision="1.01",
                             faults=[{"cdb": "12", "nth": 1, "count": -1, "senseKey": 2}])],
         "killed": [dict(DRIVE, revision="1.01")],
         # Its drive is there, but the program may not open it (see NO_PERMISSION).
         "no-permission": [dict(DRIVE, revision="1.01")],
         # Its drive refuses the 100th block of the update (medium error, write error).
         "refuses-block": [dict(DRIVE, revision="1.01",
                                faults=[{"cdb": "3B", "nth": 100, "senseKey": 3, "asc": 12}])]}

# How the playbook names the drive that refused the block, and the error.
REFUSED = ("drive 0:0 (KTV DVDRW JJX-573 1.01): update failed with Error 973, sense key 3 "
           "ASC 0Ch ASCQ 00h, refused block 286720")

# The program as the killed host runs it: the check is the real one, the update dies at once
# (SIGKILL: no report of its own) where an earlier run left a report of 3010.
KILLED_UPDATE = """#!/bin/sh
case " $* " in *" /check "*) exec '{romlift}' "$@";; esac
kill -9 $$
"""

# The program as the host without permission runs it: the real program on its own path to the
# drives (SG_IO, no --simulate), given the host's drive by the preload library, which answers the
# open of the drive's node (sg1; sg0 is a disk) as the kernel answers a user without the right
# to it.
NO_PERMISSION = """#!/bin/sh
LD_PRELOAD='{preloads}' ROMLIFT_SG_SCENARIO='{scenario}' ROMLIFT_SG_DENIED=sg1 exec '{romlift}' "$@"
"""

# What the program says of a drive it may not open.
DENIED = ("romlift: cannot open /dev/sg1 for KTV DVDRW JJX-573 1.01 (/dev/sg1, SCSI 1:0:0:0): "
          "permission denied. Run romlift as root, or give your user read-write access to "
          "/dev/sg1.")

STALE_REPORT = {"schemaVersion": 3, "finished": True, "exitCode": 3010,
                "drives": [{"outcome": "updated"}]}


def write_program(work, host, text):
    program = os.path.join(work, host + "-romlift")
    with open(program, "w") as out:
        out.write(text)
    os.chmod(program, 0o755)
    return program


def write_setup(work, romlift, preloads):
    lines = ["[drives]"]
    for host, devices in HOSTS.items():
        scenario = os.path.join(work, host + ".json")
        with open(scenario, "w") as out:
            json.dump({"virtualTime": True,
                       "adapters": [{"maxTargets": 8, "devices": devices}]}, out)
        if host == "no-permission":
            program = write_program(work, host, NO_PERMISSION.format(
                preloads=preloads, scenario=scenario, romlift=romlift))
            settings = f"romlift_program={program}"
        else:
            settings = f"romlift_extra_args=--simulate={scenario}"
        if host == "killed":
            killer = write_program(work, host, KILLED_UPDATE.format(romlift=romlift))
            settings += f" romlift_program={killer}"
        lines.append(f"{host} romlift_dir={work}/hosts/{host} {settings}")
    os.makedirs(os.path.join(work, "hosts", "killed"))
    with open(os.path.join(work, "hosts", "killed", "update.json"), "w") as out:
        json.dump(STALE_REPORT, out)
    lines += ["[drives:vars]",
              "ansible_connection=local",
              f"ansible_python_interpreter={sys.executable}",
              f"romlift_program={romlift}",
              f"romlift_reports={work}/reports",
              "romlift_reboot=false",
              "romlift_become=false"]
    inventory = os.path.join(work, "inventory")
    with open(inventory, "w") as out:
        out.write("\n".join(lines) + "\n")
    return inventory


def main(romlift, playbook, schema_path, preloads):
    work = tempfile.mkdtemp(prefix="romlift-ansible-")
    inventory = write_setup(work, romlift, preloads)
    env = dict(os.environ,
               ANSIBLE_HOME=os.path.join(work, "ansible-home"),
               ANSIBLE_LOCAL_TEMP=os.path.join(work, "ansible-tmp"),
               ANSIBLE_REMOTE_TEMP=os.path.join(work, "ansible-remote-tmp"),
               ANSIBLE_RETRY_FILES_ENABLED="0",
               ANSIBLE_NOCOLOR="1")
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    def recap_of(result):
        return {line.split()[0]: line for line in result.stdout.splitlines() if " : ok=" in line}

    # Twice: the second run finds the program in place, so only an updated drive is a change
    # (the simulated drive starts at 1.01 again every run).
    for _ in range(2):
        run = subprocess.run(["ansible-playbook", "-i", inventory, playbook],
                             capture_output=True, text=True, env=env, check=False)
    # The hosts that must fail do, so the play ends with 2; the restart task would fail on a
    # local connection, so a host that ends well never tried it.
    expect(run.returncode == 2, f"ansible-playbook ended with {run.returncode}\n{run.stdout}")

    # Under --check, once the program is in place, only the read-only check runs: the drive
    # that wants the update keeps it pending, and the host shows as changed; the current host
    # does not.
    dry = subprocess.run(["ansible-playbook", "--check", "--limit", "needs-update,current", "-i",
                          inventory, playbook, "-e", f"romlift_reports={work}/check-reports"],
                         capture_output=True, text=True, env=env, check=False)
    expect(dry.returncode == 0, f"--check ended with {dry.returncode}\n{dry.stdout}")
    if dry.returncode != 0:
        print(dry.stdout, dry.stderr)
    with open(os.path.join(work, "check-reports", "needs-update", "outcome.json")) as data:
        outcome = json.load(data)
    expect(outcome["state"] == "pending" and outcome["check"] == 10 and outcome["update"] is None,
           f"--check: {outcome}")
    for host, changed in (("needs-update", 1), ("current", 0)):
        line = recap_of(dry).get(host, "")
        expect(f"changed={changed} " in line, f"--check: {host}: recap {line!r}")

    # One host a batch, and no failure allowed: the play ends with the batch of the first host
    # that fails, and the hosts after it are never touched.
    batches = subprocess.run(["ansible-playbook", "--limit", "no-drive,not-judged,killed", "-i",
                              inventory, playbook, "-e", "romlift_serial=1",
                              "-e", "romlift_max_fail_percentage=0",
                              "-e", f"romlift_reports={work}/batch-reports"],
                             capture_output=True, text=True, env=env, check=False)
    expect(batches.returncode == 2, f"batches ended with {batches.returncode}\n{batches.stdout}")
    ran = sorted(os.listdir(os.path.join(work, "batch-reports")))
    expect(ran == ["no-drive", "not-judged"], f"batches: hosts that ran: {ran}")

    recap = recap_of(run)
    for host, changed, failed in (("needs-update", 1, 0), ("current", 0, 0), ("no-drive", 0, 0),
                                  ("not-judged", 0, 1), ("killed", 0, 1),
                                  ("no-permission", 0, 1), ("refuses-block", 0, 1)):
        line = recap.get(host, "")
        expect(f"changed={changed} " in line and f"failed={failed} " in line,
               f"{host}: recap {line!r}")

    reports = os.path.join(work, "reports")
    outcomes = {}
    for host in HOSTS:
        with open(os.path.join(reports, host, "outcome.json")) as data:
            outcomes[host] = json.load(data)
    expected_outcomes = {
        "needs-update": {"state": "updated", "check": 10, "update": 3010, "restartNeeded": True,
                         "failed": False, "problems": []},
        "current": {"state": "current", "check": 0, "update": None, "restartNeeded": False,
                    "failed": False, "problems": []},
        "no-drive": {"state": "noDrive", "check": 0, "update": None, "restartNeeded": False,
                     "failed": False, "problems": []},
        "not-judged": {"state": "notJudged", "check": 11, "update": None,
                       "restartNeeded": False, "failed": True,
                       "problems": ["drive 0:0: did not answer, not judged"]},
        "killed": {"state": "failed", "check": 10, "update": -9, "restartNeeded": False,
                   "failed": True,
                   "problems": ["the update did not finish (no finished report; status -9)"]},
        "no-permission": {"state": "notJudged", "check": 11, "update": None,
                          "restartNeeded": False, "failed": True,
                          "problems": [DENIED]},
        "refuses-block": {"state": "failed", "check": 10, "update": 5, "restartNeeded": False,
                          "failed": True, "problems": [REFUSED]},
    }
    for host, outcome in expected_outcomes.items():
        expect(outcomes[host] == outcome, f"{host}: {outcomes[host]}")
    expect("did not answer" in run.stdout, "the not-judged host's failure names its drive")
    refused = [line for line in run.stdout.splitlines() if "[refuses-block]" in line]
    expect(any("update 5 (" in line and REFUSED in line for line in refused),
           f"the host whose drive refused a block fails naming the drive and the error: {refused}")
    denied = [line for line in run.stdout.splitlines() if "[no-permission]" in line]
    expect(any(DENIED in line for line in denied),
           f"the host without permission fails naming the node and the reason: {denied}")

    with open(schema_path) as schema:
        validator = jsonschema.Draft202012Validator(json.load(schema))
    expected = {"needs-update": {"check.json": ("older", 10), "update.json": ("older", 3010)},
                "current": {"check.json": ("same", 0)},
                "killed": {"check.json": ("older", 10)},
                "refuses-block": {"check.json": ("older", 10), "update.json": ("older", 5)}}
    for host, files in expected.items():
        fetched = sorted(os.listdir(os.path.join(reports, host)))
        expect(fetched == sorted([*files, "outcome.json"]), f"{host}: fetched {fetched}")
        for name, (decision, code) in files.items():
            path = os.path.join(reports, host, name)
            if not os.path.exists(path):
                continue
            with open(path) as data:
                document = json.load(data)
            validator.validate(document)
            expect(document["exitCode"] == code, f"{host}/{name}: exit code {document['exitCode']}")
            expect(document["drives"][0]["decision"] == decision,
                   f"{host}/{name}: decision {document['drives'][0]['decision']}")
    # Its check listed no drive and said why: the drive it could not open.
    fetched = sorted(os.listdir(os.path.join(reports, "no-permission")))
    expect(fetched == ["check.json", "outcome.json"], f"no-permission: fetched {fetched}")
    path = os.path.join(reports, "no-permission", "check.json")
    if os.path.exists(path):
        with open(path) as data:
            document = json.load(data)
        validator.validate(document)
        expect(document["exitCode"] == 11 and document["drives"] == []
               and document["driveList"]["notes"] == [DENIED]
               and document["driveList"]["emptyBecause"] == DENIED,
               f"no-permission/check.json: {document}")
    else:
        failures.append("no-permission: no check.json fetched")
    update_report = os.path.join(reports, "needs-update", "update.json")
    if os.path.exists(update_report):
        with open(update_report) as data:
            expect(json.load(data)["drives"][0]["revisionAfter"] == "1.02",
                   "the updated drive reports 1.02")

    if failures:
        print("\n".join(failures))
        return 1
    print("playbook: every host as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
