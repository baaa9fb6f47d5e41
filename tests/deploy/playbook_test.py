"""The Ansible playbook in deploy/ansible/ run with ansible-core against two hosts on this
machine (local connection, each with its own folder and simulated drives): one whose drive
wants the package, one whose drive runs it already. Checks each host's tasks, the fetched
reports against the schema, each host's outcome, and that the updated host would be restarted (the restart itself is
turned off: a local connection must never restart this machine).

Usage: playbook_test.py ROMLIFT PLAYBOOK SCHEMA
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
HOSTS = {"needs-update": "1.01", "current": "1.02"}


def write_setup(work, romlift):
    lines = ["[drives]"]
    for host, revision in HOSTS.items():
        scenario = os.path.join(work, host + ".json")
        with open(scenario, "w") as out:
            json.dump({"adapters": [{"maxTargets": 8,
                                     "devices": [dict(DRIVE, revision=revision)]}]}, out)
        lines.append(f"{host} romlift_dir={work}/hosts/{host} "
                     f"romlift_extra_args=--simulate={scenario}")
    lines += ["[drives:vars]",
              "ansible_connection=local",
              f"ansible_python_interpreter={sys.executable}",
              f"romlift_program={romlift}",
              f"romlift_reports={work}/reports",
              "romlift_reboot=false"]
    inventory = os.path.join(work, "inventory")
    with open(inventory, "w") as out:
        out.write("\n".join(lines) + "\n")
    return inventory


def main(romlift, playbook, schema_path):
    work = tempfile.mkdtemp(prefix="romlift-ansible-")
    inventory = write_setup(work, romlift)
    env = dict(os.environ,
               ANSIBLE_HOME=os.path.join(work, "ansible-home"),
               ANSIBLE_LOCAL_TEMP=os.path.join(work, "ansible-tmp"),
               ANSIBLE_REMOTE_TEMP=os.path.join(work, "ansible-remote-tmp"),
               ANSIBLE_RETRY_FILES_ENABLED="0",
               ANSIBLE_NOCOLOR="1")
    run = subprocess.run(["ansible-playbook", "-i", inventory, playbook],
                         capture_output=True, text=True, env=env, check=False)
    assert run.returncode == 0, f"ansible-playbook ended with {run.returncode}\n{run.stdout}\n{run.stderr}"
    # The restart task fails on a local connection, so a playbook that ends well never tried it.
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    reports = os.path.join(work, "reports")
    outcomes = {}
    for host in HOSTS:
        with open(os.path.join(reports, host, "outcome.json")) as data:
            outcomes[host] = json.load(data)
    expect(outcomes["needs-update"] == {"check": 10, "update": 3010, "restartNeeded": True,
                                        "failed": False}, f"needs-update: {outcomes['needs-update']}")
    expect(outcomes["current"] == {"check": 0, "update": None, "restartNeeded": False,
                                   "failed": False}, f"current: {outcomes['current']}")

    with open(schema_path) as schema:
        validator = jsonschema.Draft202012Validator(json.load(schema))
    expected = {"needs-update": {"check.json": ("older", 10), "update.json": ("older", 3010)},
                "current": {"check.json": ("same", 0)}}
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
    update_report = os.path.join(reports, "needs-update", "update.json")
    if os.path.exists(update_report):
        with open(update_report) as data:
            expect(json.load(data)["drives"][0]["revisionAfter"] == "1.02",
                   "the updated drive reports 1.02")

    if failures:
        print("\n".join(failures))
        return 1
    print("playbook: both hosts as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
