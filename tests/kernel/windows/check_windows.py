"""Judges the Windows program's runs on the real kernel (windows-guest.sh) against what the drive saw.

    python3 check_windows.py RESULTS

The runs are read and held against scsi_debug's own log the way the console's are
(check_stage.py beside the stage's guest). Wine reaches the drive through /dev/srN: opening and
closing that node makes the kernel's CD-ROM driver send its own media checks, so a run's log
holds the traced commands in order with those between, and during the upload nothing but the
program's commands. Prints PASS, FAIL or KNOWN per case and ends 1 when a case fails that is not
in KNOWN_FAILURES.
"""

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))

from check_stage import (  # noqa: E402
    EXIT_CHECK_NOT_JUDGED,
    EXIT_CHECK_WANTED,
    Case,
    expect_exit,
    expect_no_command,
    expect_nothing_changing,
    expect_trace_reached_device,
    expect_updated,
    load_run,
)

# Cases that fail until a mend of the program reaches the branch, with the mend they wait for.
# A case listed here that passes is reported, so that it can be taken off the list.
KNOWN_FAILURES: dict[str, str] = {
    "update-boot-mode-32": "a command answered with a unit attention is sent again (the core's "
    "unit-attention mend); scsi_debug raises one after each WRITE BUFFER block",
    "update-boot-mode-64": "the same unit-attention mend",
}


def cases(results: Path) -> list[Case]:
    hctl = (results / "drive.hctl").read_text().strip()
    h, c, t, _ = hctl.split(":")
    other_lun = f"{h}:{c}:{t}:1"
    run = lambda label: load_run(results, label)  # noqa: E731
    done: list[Case] = []

    def case(name: str):
        def register(body):
            current = Case(name)
            try:
                body(current)
            except Exception as error:  # a missing or unreadable file is the case's failure
                current.failures.append(f"{type(error).__name__}: {error}")
            done.append(current)
            return body

        return register

    def bystanders_untouched(k: Case, r) -> None:
        expect_no_command(k, r, other_lun)
        others = [x for x, kind in r.devices if kind == 5 and not x.startswith(f"{h}:")]
        k.expect(bool(others), f"{r.label}: no other CD/DVD drive was present")
        for other in others:
            changing = [cmd for cmd in r.traced(other) if cmd.changes_drive()]
            k.expect(not changing, f"{r.label}: the program sent {changing[0] if changing else ''} to {other}")

    @case("check-32")
    def _(k: Case):
        r = run("check32")
        expect_exit(k, r, EXIT_CHECK_WANTED)
        k.expect(re.search(r"KTV DVDRW JJX-573 +BOOT: bootMode", r.out) is not None,
                 f"check32: no bootMode line for the drive: {r.out!r}")
        expect_trace_reached_device(k, r, hctl)
        expect_nothing_changing(k, r, hctl)
        bystanders_untouched(k, r)

    @case("update-boot-mode-32")
    def _(k: Case):
        r = run("update32")
        expect_updated(k, r, hctl)
        outfile = results / "update32.outfile"
        k.expect(outfile.exists() and outfile.read_text().strip() == "3010", "update32: outfile does not hold 3010")

    @case("bystanders-32")
    def _(k: Case):
        bystanders_untouched(k, run("update32"))

    @case("update-boot-mode-64")
    def _(k: Case):
        expect_updated(k, run("update64"), hctl)

    @case("command-times-out-32")
    def _(k: Case):
        r = run("timeout32")
        traced = r.traced(hctl)
        unanswered = [cmd for cmd in traced if cmd.timed_out]
        k.expect(len(unanswered) == 1, f"timeout32: the trace shows {len(unanswered)} commands unanswered, expected 1")
        expect_exit(k, r, EXIT_CHECK_NOT_JUDGED, EXIT_CHECK_WANTED)
        expect_trace_reached_device(k, r, hctl)
        expect_nothing_changing(k, r, hctl)

    return done


def e2e32(results: Path) -> Case:
    k = Case("e2e32-in-guest")
    rc = results / "e2e32.rc"
    if rc.exists():
        k.expect(rc.read_text().strip() == "0", "the shipped program's end-to-end cases failed: see e2e32.log")
    return k


def main() -> int:
    results = Path(sys.argv[1])
    failed = 0
    for case in cases(results) + [e2e32(results)]:
        known = KNOWN_FAILURES.get(case.name)
        if not case.failures:
            print(f"PASS  {case.name}" + ("  (listed as a known failure: take it off the list)" if known else ""))
            continue
        print(f"{'KNOWN' if known else 'FAIL '} {case.name}" + (f"  (waits for: {known})" if known else ""))
        for failure in case.failures:
            print(f"        {failure}")
        failed += not known
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
