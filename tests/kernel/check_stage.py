"""Judges the runs of the real-kernel stage (stage-guest.sh) against what the drive saw.

    python3 check_stage.py RESULTS

Each case holds one or more runs of the console to what it should do: its exit code, its lines,
its report, and the device's own log (scsi_debug's opts=1 records in the guest's kernel log)
against the program's trace: every traced command reached the device in the traced order with
the traced sense, and during the upload the device received the program's commands and nothing
else. Prints PASS, FAIL or KNOWN per case and ends 1 when a case fails that is not in
KNOWN_FAILURES.
"""

import json
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

# Cases that fail until a mend of the program reaches the branch, with the mend they wait for.
# A case listed here that passes is reported, so that it can be taken off the list.
KNOWN_FAILURES: dict[str, str] = {}

EXIT_UPDATED = 3010
EXIT_CHECK_WANTED = 10
EXIT_CHECK_NOT_JUDGED = 11
EXIT_FLASH_FAILED = 5
UPLOAD_BLOCKS = 248  # family D: 64 blocks of the upper region, 184 of the main region
STOP_CONTINUE_PAIRS = 8  # the stops and continues stage-guest.sh sends during one upload
IDENTITY = ("KTV", "DVDRW JJX-573")
PACKAGE_REVISION = "1.02"

# A command that reached no device: the SCSI generic route's line says "sent": false; through an
# ASPI layer its host status is a selection time-out.
HOST_SELECTION_TIMEOUT = 0x11

WRITE_BUFFER = 0x3B
VENDOR = 0xF3
# Vendor functions (command byte 2 of group 0Fh) that change a drive.
VENDOR_CHANGING = {0x01, 0x80, 0x82}

CMD_LINE = re.compile(r"\] \S+ (\d+:\d+:\d+:\d+): scsi_debug: tag=\S+, cmd ((?:[0-9a-f]{2} ?)+)")
SENSE_LINE = re.compile(
    r"\] \S+ (\d+:\d+:\d+:\d+): scsi_debug:\s+\[sense_key,asc,ascq\]: \[0x([0-9a-f]+),0x([0-9a-f]+),0x([0-9a-f]+)\]"
)


@dataclass
class Command:
    cdb: str  # upper-case hex, no spaces
    sense: tuple[int, int, int] | None = None  # key, ASC, ASCQ of a check condition
    timed_out: bool = False  # traced only: no answer came (host status set, no sense)
    not_sent: bool = False  # traced only: refused unsent, or answered by the layer itself

    def __str__(self) -> str:
        text = " ".join(self.cdb[i : i + 2] for i in range(0, len(self.cdb), 2))
        if self.sense:
            text += " -> sense %X/%02X/%02X" % self.sense
        if self.timed_out:
            text += " -> no answer"
        return text

    @property
    def opcode(self) -> int:
        return int(self.cdb[:2], 16)

    def byte(self, n: int) -> int:
        return int(self.cdb[2 * n : 2 * n + 2], 16)

    def changes_drive(self) -> bool:
        return self.opcode == WRITE_BUFFER or (
            self.opcode == VENDOR and self.byte(1) == 0x0F and self.byte(2) in VENDOR_CHANGING
        )

    def is_block(self) -> bool:
        return self.opcode == WRITE_BUFFER


def same(traced: Command, logged: Command) -> bool:
    if traced.cdb != logged.cdb:
        return False
    return traced.timed_out or traced.sense == logged.sense


@dataclass
class Run:
    label: str
    rc: int | None
    out: str
    err: str
    trace: list[dict]
    report: dict | None
    log: dict[str, list[Command]]  # the device's log, by H:C:T:L
    devices: list[tuple[str, int]]  # H:C:T:L and type at the run's start
    block_nodes_after: str  # the drive's block nodes after the run
    dmesg: str  # the kernel log of the run

    def exit_code(self) -> int | None:
        """The whole exit code from the report; without one, the 8 bits a shell sees."""
        if self.report and isinstance(self.report.get("exitCode"), int):
            return self.report["exitCode"]
        return self.rc

    def exited_with(self, code: int) -> bool:
        if self.report and isinstance(self.report.get("exitCode"), int):
            return self.report["exitCode"] == code and self.rc == code % 256
        return self.rc == code % 256

    def address(self, hctl: str) -> tuple[int, int, int]:
        """The program's address (adapter, target, LUN) of a device: each SCSI host and
        channel carrying a CD/DVD device is one adapter, numbered in ascending order."""
        pairs = sorted({tuple(map(int, h.split(":")[:2])) for h, t in self.devices if t == 5})
        h, c, t, l = map(int, hctl.split(":"))
        return pairs.index((h, c)), t, l

    def traced(self, hctl: str) -> list[Command]:
        ha, target, lun = self.address(hctl)
        commands = []
        for line in self.trace:
            if line.get("req") != "exec" or (line.get("ha"), line.get("target"), line.get("lun")) != (ha, target, lun):
                continue
            sense = bytes.fromhex(line.get("sense", ""))
            commands.append(
                Command(
                    cdb=line["cdb"].upper(),
                    sense=(sense[2] & 0x0F, sense[12], sense[13]) if len(sense) >= 14 else None,
                    timed_out=bool(line.get("hostStatus")) and len(sense) < 14,
                    not_sent=line.get("sent") is False or line.get("hostStatus") == HOST_SELECTION_TIMEOUT,
                )
            )
        return [c for c in commands if not c.not_sent]


def load_run(results: Path, label: str) -> Run:
    def text(suffix: str) -> str:
        path = results / f"{label}.{suffix}"
        return path.read_text(errors="replace") if path.exists() else ""

    rc_text = text("rc").strip()
    trace = [json.loads(l) for l in text("trace").splitlines() if l.strip()]
    try:
        report = json.loads(text("json")) if text("json") else None
    except json.JSONDecodeError:
        report = None
    log: dict[str, list[Command]] = {}
    for line in text("dmesg").splitlines():
        if m := CMD_LINE.search(line):
            log.setdefault(m.group(1), []).append(Command(m.group(2).replace(" ", "").upper()))
        elif m := SENSE_LINE.search(line):
            if log.get(m.group(1)):
                log[m.group(1)][-1].sense = tuple(int(g, 16) for g in m.groups()[1:])
    devices = []
    for line in text("devices").splitlines():
        hctl, kind = line.split()
        devices.append((hctl, int(kind)))
    return Run(label, int(rc_text) if rc_text else None, text("out"), text("err"), trace, report, log, devices, text("after"), text("dmesg"))


@dataclass
class Case:
    name: str
    failures: list[str] = field(default_factory=list)

    def expect(self, condition: bool, what: str) -> None:
        if not condition:
            self.failures.append(what)


# What a case can ask of a run.


def expect_exit(case: Case, run: Run, *codes: int) -> None:
    code = run.exit_code()
    case.expect(any(run.exited_with(c) for c in codes), f"{run.label}: exit code {code}, expected {' or '.join(map(str, codes))}" + stderr_hint(run))


def stderr_hint(run: Run) -> str:
    lines = [l for l in run.err.splitlines() if l.strip()][-3:]
    return ("; stderr ends: " + " | ".join(lines)) if lines else ""


def expect_trace_reached_device(case: Case, run: Run, hctl: str) -> None:
    """Each traced command is in the device's log, in the traced order, answered alike."""
    logged = run.log.get(hctl, [])
    position = 0
    for n, command in enumerate(run.traced(hctl)):
        while position < len(logged) and not same(command, logged[position]):
            position += 1
        if position == len(logged):
            case.failures.append(f"{run.label}: traced command {n} ({command}) is not in the device's log after the one before it")
            return
        position += 1


def expect_log_is_trace(case: Case, run: Run, hctl: str) -> None:
    """The device received the traced commands and nothing else (no other program ran)."""
    traced, logged = run.traced(hctl), run.log.get(hctl, [])
    for n, (t, l) in enumerate(zip(traced, logged)):
        if not same(t, l):
            case.failures.append(f"{run.label}: command {n} the device received was {l}, the trace has {t}")
            return
    case.expect(len(traced) == len(logged), f"{run.label}: the device received {len(logged)} commands, the trace has {len(traced)}")
    case.expect(bool(traced), f"{run.label}: the trace has no command for {hctl}")


def upload_window(commands: list[Command]) -> list[Command]:
    blocks = [i for i, c in enumerate(commands) if c.is_block()]
    return commands[blocks[0] : blocks[-1] + 1] if blocks else []


def expect_only_program_during_upload(case: Case, run: Run, hctl: str) -> None:
    """From the first block to the last, the device received the traced commands, nothing else."""
    traced, logged = upload_window(run.traced(hctl)), upload_window(run.log.get(hctl, []))
    for n, (t, l) in enumerate(zip(traced, logged)):
        if not same(t, l):
            case.failures.append(f"{run.label}: during the upload, command {n} the device received was {l}, the trace has {t}")
            return
    case.expect(
        len(traced) == len(logged),
        f"{run.label}: during the upload the device received {len(logged)} commands, the trace has {len(traced)}",
    )


def expect_each_block_once(case: Case, run: Run, hctl: str) -> None:
    """Every block of the upload accepted by the device exactly once."""
    accepted: dict[str, int] = {}
    for command in run.log.get(hctl, []):
        if command.is_block() and command.sense is None:
            accepted[command.cdb] = accepted.get(command.cdb, 0) + 1
    twice = [c for c, n in accepted.items() if n > 1]
    case.expect(not twice, f"{run.label}: {len(twice)} blocks accepted more than once, the first {Command(twice[0]) if twice else ''}")
    # The identification block (control C0h) may come before the upload's blocks.
    blocks = [c for c in accepted if Command(c).byte(9) != 0xC0]
    case.expect(len(blocks) == UPLOAD_BLOCKS, f"{run.label}: the device accepted {len(blocks)} distinct blocks, expected {UPLOAD_BLOCKS}")


STOP_MARK = re.compile(r"kstage: stop (\d+)")


def expect_stops_within_upload(case: Case, run: Run, hctl: str, pairs: int) -> None:
    """Each stop the stage marked in the kernel log came between the device's first block and its
    last, so that it found the program with a block in the kernel or about to send one."""
    stops, blocks, position = [], [], 0
    for line in run.dmesg.splitlines():
        if STOP_MARK.search(line):
            stops.append(position)
        elif (m := CMD_LINE.search(line)) and m.group(1) == hctl:
            if Command(m.group(2).replace(" ", "").upper()).is_block():
                blocks.append(position)
            position += 1
    within = [s for s in stops if blocks and blocks[0] < s <= blocks[-1]]
    case.expect(len(within) == pairs, f"{run.label}: {len(within)} of {len(stops)} stops came during the upload, expected {pairs}")


def expect_nothing_changing(case: Case, run: Run, hctl: str) -> None:
    changing = [c for c in run.log.get(hctl, []) if c.changes_drive()]
    case.expect(not changing, f"{run.label}: the device received a command that changes a drive: {changing[0] if changing else ''}")


def expect_no_command(case: Case, run: Run, hctl: str) -> None:
    traced = run.traced(hctl) if any(h == hctl and t == 5 for h, t in run.devices) else []
    case.expect(not traced, f"{run.label}: the program sent {len(traced)} commands to {hctl}, a LUN it does not use")


def expect_drive_given_back(case: Case, run: Run) -> None:
    case.expect(run.block_nodes_after.strip().startswith("sr"), f"{run.label}: the drive has no block node after the run (the CD-ROM driver was not attached again)")


def report_drive(run: Run) -> dict | None:
    drives = (run.report or {}).get("drives") or []
    return next((d for d in drives if (d.get("vendor"), d.get("product")) == IDENTITY), None)


def expect_listed_unusable(case: Case, run: Run, hctl: str, reasons: set[str]) -> None:
    """The report names the drive the run could not use: its node, identity, address, reason."""
    listed = (run.report or {}).get("unusableDrives") or []
    h, c, t, l = map(int, hctl.split(":"))
    for entry in listed:
        if (
            re.fullmatch(r"/dev/s[gr]\d+", entry.get("node", ""))
            and (entry.get("vendor", "").strip(), entry.get("product", "").strip()) == IDENTITY
            and entry.get("scsiAddress") == {"host": h, "channel": c, "target": t, "lun": l}
            and entry.get("reason") in reasons
        ):
            return
    case.failures.append(
        f"{run.label}: the report does not list {hctl} with its node as unusable ({' or '.join(sorted(reasons))}); it lists {json.dumps(listed)}"
    )


def expect_updated(case: Case, run: Run, hctl: str) -> None:
    expect_exit(case, run, EXIT_UPDATED)
    expect_trace_reached_device(case, run, hctl)
    expect_only_program_during_upload(case, run, hctl)
    expect_each_block_once(case, run, hctl)
    drive = report_drive(run)
    case.expect(
        drive is not None and drive.get("revisionAfter") == PACKAGE_REVISION,
        f"{run.label}: the report does not show the drive at {PACKAGE_REVISION} after the update",
    )
    expect_drive_given_back(case, run)


# The cases.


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

    @case("start-shows-tmp")
    def _(k: Case):
        # The guest has a /tmp of its own; the program copied into this machine's /tmp ran there.
        rc = (results / "probe-guest.rc").read_text().strip()
        host, guest = ((results / f"probe-{side}.out").read_text() for side in ("host", "guest"))
        k.expect(rc == "0" and guest == host and bool(host),
                 f"start: the program under /tmp ended {rc} in the guest, printing {guest!r} (on this machine {host!r}); "
                 f"{(results / 'probe-guest.err').read_text().strip()!r}")

    @case("check-boot-mode")
    def _(k: Case):
        r = run("check")
        expect_exit(k, r, EXIT_CHECK_WANTED)
        k.expect(re.search(r"KTV DVDRW JJX-573 +BOOT: bootMode", r.out) is not None, f"check: no bootMode line for the drive: {r.out!r}")
        expect_log_is_trace(k, r, hctl)
        expect_nothing_changing(k, r, hctl)

    @case("check-asks-nothing")
    def _(k: Case):
        r = run("check")
        k.expect("Administrator" not in r.err and not (r.report or {}).get("messages"),
                 f"check: the check printed or recorded a question: {r.err.strip()!r}")

    @case("command-times-out")
    def _(k: Case):
        r = run("timeout")
        expect_exit(k, r, EXIT_CHECK_NOT_JUDGED)
        traced = r.traced(hctl)
        k.expect(bool(traced) and traced[0].timed_out, f"timeout: the trace does not show the first command unanswered: {traced[:1]}")
        expect_trace_reached_device(k, r, hctl)
        first = traced[0].cdb if traced else ""
        logged_first = [c for c in r.log.get(hctl, []) if c.cdb == first]
        traced_first = [c for c in traced if c.cdb == first]
        k.expect(len(logged_first) == len(traced_first),
                 f"timeout: the device received {first} {len(logged_first)} times, the trace has it {len(traced_first)} times")
        expect_nothing_changing(k, r, hctl)

    @case("nul-padded-identity")
    def _(k: Case):
        r = run("nul-identity")
        expect_exit(k, r, EXIT_CHECK_WANTED)
        k.expect("\0" not in r.out, "nul-identity: a NUL byte reached standard output")
        k.expect(re.search(r"KTV DVDRW JJX-573 +BOOT: bootMode", r.out) is not None, f"nul-identity: the line does not show the product and revision: {r.out!r}")
        drive = (r.report or {}).get("drives", [{}])[0] if (r.report or {}).get("drives") else {}
        k.expect(drive.get("product", "").strip() == IDENTITY[1] and drive.get("revisionBefore") == "BOOT",
                 f"nul-identity: the report has product {drive.get('product')!r}, revision {drive.get('revisionBefore')!r}")
        inquiry = next((l for l in r.trace if l.get("cdb", "").startswith("12") and l.get("data")), {})
        k.expect(inquiry.get("data", "")[32:64].upper().startswith("4456445257204A4A582D35373300"),
                 "nul-identity: the trace does not keep the raw INQUIRY bytes")

    @case("not-a-cd-by-its-inquiry")
    def _(k: Case):
        r = run("disk-type")
        vendor = [c for c in r.log.get(hctl, []) if c.opcode == VENDOR]
        k.expect(not vendor, f"disk-type: a device whose INQUIRY says disk got {len(vendor)} vendor commands, the first {vendor[0] if vendor else ''}")
        expect_nothing_changing(k, r, hctl)
        expect_trace_reached_device(k, r, hctl)

    @case("busy-node")
    def _(k: Case):
        k.expect("held" in (results / "holder.out").read_text(), "busy: the other program could not take the node")
        for label in ("busy-check", "busy-update"):
            r = run(label)
            expect_exit(k, r, EXIT_CHECK_NOT_JUDGED)
            expect_listed_unusable(k, r, hctl, {"busy"})
            expect_nothing_changing(k, r, hctl)

    @case("no-permission")
    def _(k: Case):
        # An update also needs the CD-ROM driver detached, which the user may not do either.
        for label, reasons in (("permission-check", {"permission"}), ("permission-update", {"permission", "cannotHold"})):
            r = run(label)
            expect_exit(k, r, EXIT_CHECK_NOT_JUDGED)
            expect_listed_unusable(k, r, hctl, reasons)
            expect_nothing_changing(k, r, hctl)

    @case("update-boot-mode")
    def _(k: Case):
        r = run("update")
        expect_updated(k, r, hctl)
        outfile = results / "update.outfile"
        k.expect(outfile.exists() and outfile.read_text().strip() == str(EXIT_UPDATED), "update: outfile does not hold 3010")

    @case("bystanders")
    def _(k: Case):
        r = run("bystanders")
        expect_updated(k, r, hctl)
        expect_no_command(k, r, other_lun)
        disks = [h for h, t in r.devices if t == 0]
        k.expect(bool(disks), "bystanders: no disk was present")
        others = [h for h, t in r.devices if t == 5 and not h.startswith(f"{hctl.split(':')[0]}:")]
        k.expect(bool(others), "bystanders: no other CD/DVD drive was present")
        for other in others:
            changing = [c for c in r.traced(other) if c.changes_drive()]
            k.expect(not changing, f"bystanders: the program sent {changing[0] if changing else ''} to {other}, a drive the package does not fit")

    @case("stop-signal-during-block")
    def _(k: Case):
        r = run("signal")
        k.expect("stop requested" in r.err, "signal: the program did not say it held the stop request")
        expect_updated(k, r, hctl)

    @case("stop-continue-during-upload")
    def _(k: Case):
        r = run("stop-continue")
        expect_updated(k, r, hctl)
        expect_stops_within_upload(k, r, hctl, STOP_CONTINUE_PAIRS)

    @case("reader-during-upload")
    def _(k: Case):
        expect_updated(k, run("reader"), hctl)

    @case("sg-not-loaded")
    def _(k: Case):
        for label in ("nosg-check", "nosg-update"):
            r = run(label)
            code = r.exit_code()
            if code == EXIT_CHECK_NOT_JUDGED:
                expect_listed_unusable(k, r, hctl, {"noSgDriver"})
                k.expect("sg" in r.err, f"{label}: standard error does not say to load sg")
            elif label == "nosg-check":
                expect_exit(k, r, EXIT_CHECK_WANTED, EXIT_CHECK_NOT_JUDGED)
            else:
                expect_exit(k, r, EXIT_UPDATED, EXIT_CHECK_NOT_JUDGED)
                if code == EXIT_UPDATED:
                    expect_updated(k, r, hctl)

    if (results / "win32.program").exists():
        windows_cases(results, case, hctl, other_lun)
    return done


# What the kernel's CD-ROM driver sends by itself when a program opens or closes /dev/srN: its
# media checks.
TEST_UNIT_READY = 0x00
GET_EVENT_STATUS = 0x4A
KERNEL_MEDIA_CHECKS = {TEST_UNIT_READY, GET_EVENT_STATUS}


def expect_log_is_trace_but_media_checks(case: Case, run: Run, hctl: str) -> None:
    """The device received the traced commands in order, answered alike, and nothing else but
    the kernel's media checks."""
    traced, position = run.traced(hctl), 0
    for logged in run.log.get(hctl, []):
        if position < len(traced) and same(traced[position], logged):
            position += 1
        elif logged.opcode not in KERNEL_MEDIA_CHECKS:
            case.failures.append(f"{run.label}: the device received {logged}, which is neither traced there nor a media check")
            return
    case.expect(position == len(traced), f"{run.label}: traced command {position} ({traced[position] if position < len(traced) else ''}) is not in the device's log")
    case.expect(bool(traced), f"{run.label}: the trace has no command for {hctl}")


def windows_cases(results: Path, case, hctl: str, other_lun: str) -> None:
    """The Windows programs under Wine (stage-windows.sh). Wine reaches the drive through
    /dev/srN, whose opening and closing make the kernel's CD-ROM driver send media checks of its
    own: the device's log holds the traced commands in order with only those between, and during
    the upload nothing but the program's commands. With the demonstration layer beside it the
    shipped program updates the layer's own drive and the kernel's drive gets nothing."""
    run = lambda label: load_run(results, label)  # noqa: E731

    def bystanders_untouched(k: Case, r: Run) -> None:
        expect_no_command(k, r, other_lun)
        for other in (results / "wine-mapped").read_text().split()[2:]:
            changing = [c for c in r.traced(other) if c.changes_drive()]
            k.expect(not changing, f"{r.label}: the program sent {changing[0] if changing else ''} to {other}, QEMU's drive")

    def kernel_drive_untouched(k: Case, r: Run) -> None:
        sent = [c for c in r.log.get(hctl, []) if c.opcode not in KERNEL_MEDIA_CHECKS]
        k.expect(not sent, f"{r.label}: the kernel's drive received {len(sent)} commands with the layer beside the program, the first {sent[0] if sent else ''}")

    @case("win32-demo-layer")
    def _(k: Case):
        check, update = run("win32-demo-check"), run("win32-demo-update")
        expect_exit(k, check, EXIT_CHECK_WANTED)
        expect_exit(k, update, EXIT_UPDATED)
        for r, revision in ((check, "revisionBefore"), (update, "revisionAfter")):
            drive = report_drive(r) or {}
            expected = "1.01" if r is check else PACKAGE_REVISION
            k.expect(drive.get(revision) == expected, f"{r.label}: the report has the layer's drive {revision} {drive.get(revision)!r}, expected {expected}")
            kernel_drive_untouched(k, r)
        blocks = [l for l in update.trace if l.get("req") == "exec" and l.get("cdb", "").upper().startswith("3B") and l.get("len") == 8192]
        k.expect(len(blocks) == UPLOAD_BLOCKS, f"win32-demo-update: the trace has {len(blocks)} blocks, expected {UPLOAD_BLOCKS}")
        changing = [l["cdb"] for l in check.trace if l.get("req") == "exec" and Command(l["cdb"].upper()).changes_drive()]
        k.expect(not changing, f"win32-demo-check: the check sent {changing[:1]}, which changes a drive")

    for program in ("win32", "win64"):

        @case(f"{program}-check")
        def _(k: Case, program=program):
            r = run(f"{program}-check")
            expect_exit(k, r, EXIT_CHECK_WANTED)
            k.expect(re.search(r"KTV DVDRW JJX-573 +BOOT: bootMode", r.out) is not None, f"{r.label}: no bootMode line for the drive: {r.out!r}")
            expect_log_is_trace_but_media_checks(k, r, hctl)
            expect_nothing_changing(k, r, hctl)
            bystanders_untouched(k, r)

        @case(f"{program}-update")
        def _(k: Case, program=program):
            r = run(f"{program}-update")
            expect_updated(k, r, hctl)
            expect_log_is_trace_but_media_checks(k, r, hctl)
            outfile = results / f"{program}-update.outfile"
            k.expect(outfile.exists() and outfile.read_text().strip() == str(EXIT_UPDATED), f"{r.label}: outfile does not hold 3010")
            bystanders_untouched(k, r)

    @case("win32-block-times-out")
    def _(k: Case):
        r = run("win32-timeout")
        # The device's own view: the command it left unanswered is the last one logged before
        # the kernel aborted it; nothing that changes the drive may reach it after that.
        lines = (results / "win32-timeout.dmesg").read_text(errors="replace").splitlines()
        aborted = next((n for n, line in enumerate(lines) if "scsi_debug_abort" in line), None)
        k.expect(aborted is not None, "win32-timeout: the kernel aborted no command (the device answered every one)")
        if aborted is not None:
            before = [m.group(2) for line in lines[:aborted] if (m := CMD_LINE.search(line)) and m.group(1) == hctl]
            after = [Command(m.group(2).replace(" ", "").upper()) for line in lines[aborted:] if (m := CMD_LINE.search(line)) and m.group(1) == hctl]
            changing = [c for c in after if c.changes_drive()]
            k.expect(not changing, f"win32-timeout: after the unanswered {before[-1] if before else '?'} the drive received {len(changing)} commands that change it, the first {changing[0] if changing else ''}")
        unanswered = [c for c in r.traced(hctl) if c.timed_out]
        k.expect(len(unanswered) == 1, f"win32-timeout: the trace shows {len(unanswered)} commands unanswered, expected 1")
        expect_exit(k, r, EXIT_FLASH_FAILED)
        expect_trace_reached_device(k, r, hctl)


def main() -> int:
    results = Path(sys.argv[1])
    failed = 0
    for case in cases(results):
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
