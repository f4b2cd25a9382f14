#!/usr/bin/python3
"""Whole-process soak: the program in serial mode against the R72 simulator on a pty, under a
private X server with a window manager, while faults the simulator knows come and go at
random (from one seed) and a crew's work goes on by real key presses. At the end it checks
that nothing was lost or doubled, that the alarm agrees with the unit, that memory stayed
flat, and that nothing crashed; it prints the checks as a table and exits 1 when one fails.

Standard library only. Started by scripts/soak.sh, which says what it needs.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

STAMPED = re.compile(r"^\d{4}\D\d{2}\D\d{2} \d{2}\D\d{2}\D\d{2} ")
# Errors that tell of this machine, not of the program: there is no sound card.
EXPECTED_ERRORS = [re.compile(r"<ERROR> playSounds \(")]
CRASH_SIGNS = re.compile(r"ASSERT|Assertion|terminate called|Segmentation fault|qFatal|AddressSanitizer|runtime error")
PENDING_TEXT_GIVE_UP_S = 120    # a typed text still unsent this long is cancelled by its button
FILE_GIVE_UP_S = 240            # a file still going this long is cancelled by its button
SETTLE_LIMIT_S = 75
WARM_FILES = 4
# One step of the heap's high-water mark (a file sent once more after the warm-up may still
# move it by tens of kB): growth below it cannot be told from noise, so a short run is held to this.
RSS_FLOOR_KB = 128
JUDGE_RSS_MINUTES = 10
HISTORY_FILL = 550              # texts from base in the warm-up: the history view is full after 500


class Lines:
    """Output of one process, line by line, kept in memory and in a file."""

    def __init__(self, stream, path):
        self.lines = []
        self.cond = threading.Condition()
        self.closed = False
        self._file = open(path, "w", encoding="utf-8", errors="replace")
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("latin-1").rstrip("\r\n")
            self._file.write(line + "\n")
            self._file.flush()
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        with self.cond:
            self.closed = True
            self.cond.notify_all()

    def size(self):
        with self.cond:
            return len(self.lines)

    def find(self, pattern, since=0):
        """Index of the first line from `since` that matches, or None."""
        rx = re.compile(pattern)
        with self.cond:
            for i in range(since, len(self.lines)):
                if rx.search(self.lines[i]):
                    return i
        return None

    def wait(self, pattern, since=0, timeout=15.0):
        rx = re.compile(pattern)
        end = time.monotonic() + timeout
        i = since
        with self.cond:
            while True:
                while i < len(self.lines):
                    if rx.search(self.lines[i]):
                        return i
                    i += 1
                left = end - time.monotonic()
                if left <= 0 or self.closed:
                    return None
                self.cond.wait(left)

    def snapshot(self):
        with self.cond:
            return list(self.lines)


class Soak:
    def __init__(self, args):
        self.args = args
        self.seed = args.seed
        self.bin = args.bin
        self.work = args.work
        self.procs = []
        self.notes = []          # what the driver itself could not do, for the report
        self.typed = []          # dicts: text, state (sent/pending/cancelled/rejected/not-sent), send_index
        self.base_texts = []
        self.files = []          # dicts: name, path, data, outcome
        self.rss = []            # (seconds since contact, kB)
        self.baseline = None
        self.counters = {"unplugs": 0, "silences": 0, "drop changes": 0, "chunk changes": 0,
                         "alarms by unit": 0, "alarms by F7": 0, "alarms by menu": 0, "notices closed": 0}
        self.unplugged = False
        self.silent = False
        self.window = None
        self.notices_seen = 0
        # One generator for each kind of event, so the choices of one never shift another's.
        self.rng = {k: random.Random(f"{self.seed}:{k}") for k in
                    ("plug", "link", "silent", "base", "typed", "file", "alarm", "words")}

    # ---- processes ----------------------------------------------------------------------

    def start_x(self):
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        number = xvfb.stdout.readline().decode().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        # No session bus of this machine, and none started on demand by the X display.
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.work, "no-session-bus")
        for attempt in range(3):
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(wm)
            end = time.monotonic() + 7
            while time.monotonic() < end:
                if self.xdo("search", "--maxdepth", "1", "--class", "Openbox"):
                    return
                time.sleep(0.2)
            wm.kill()
        raise RuntimeError("openbox did not start")

    def xdo(self, *words, timeout=15):
        try:
            p = subprocess.run(["xdotool", *words], env=self.env, capture_output=True, timeout=timeout)
            return p.stdout.decode("latin-1").strip()
        except subprocess.TimeoutExpired:
            self.notes.append("xdotool " + words[0] + " timed out")
            return ""

    def start_sim(self):
        self.tty = os.path.join(self.work, "r72-tty")
        self.received = os.path.join(self.work, "received")
        sim = subprocess.Popen([os.path.join(self.bin, "kavrel-r72sim"), "--pty", self.tty, "--receive-dir",
                                self.received], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, env=self.env)
        self.procs.append(sim)
        self.sim_proc = sim
        self.sim = Lines(sim.stdout, os.path.join(self.work, "sim.log"))
        if self.sim.wait(r"\*\* pty ready", 0, 10) is None:
            raise RuntimeError("the simulator made no pty")
        self.sim_cmd(f"seed {self.seed}")
        self.sim_cmd("net 19")   # Wi-Fi: the network carries files

    def sim_cmd(self, line):
        self.sim_proc.stdin.write((line + "\n").encode("latin-1"))
        self.sim_proc.stdin.flush()

    def sim_status(self):
        mark = self.sim.size()
        self.sim_cmd("status")
        i = self.sim.wait(r"^file faults:", mark, 10)
        return "\n".join(self.sim.snapshot()[mark:(i or mark) + 1])

    def start_program(self):
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        with open(os.path.join(self.home, "Kavrel R72.ini"), "w") as f:
            f.write(f"[R72]\nUseCOM=True\nDevice={self.tty}\n[WINDOW]\nFormState=0\n[EMERGENCY]\nDelay=2\n")
        env = dict(self.env, KAVREL_HOME=self.home, KAVREL_LOG="stderr", QT_QPA_PLATFORM="xcb")
        cmd = [os.path.join(self.bin, "kavrel")]
        # Serial mode sends nothing onto a network; a namespace of its own makes sure of it.
        if os.geteuid() == 0 and shutil.which("unshare") and \
                subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0:
            cmd = ["unshare", "-n", "sh", "-c", 'ip link set lo up 2>/dev/null; exec "$0"'] + cmd
        prog = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        self.procs.append(prog)
        self.prog_proc = prog
        self.prog = Lines(prog.stdout, os.path.join(self.work, "kavrel.log"))
        if self.prog.wait(r"<INFO> Found R72 attached to COM port", 0, 30) is None:
            raise RuntimeError("the program found no R72")
        i = self.prog.find(r"<INFO> Message history will be written to file '")
        self.history = re.search(r"file '(.*)'", self.prog.lines[i]).group(1) if i is not None else \
            os.path.join(self.home, "kavrel_messages.txt")
        for _ in range(100):
            self.window = self.xdo("search", "--onlyvisible", "--name", "^Kavrel R72$").split("\n")[0]
            if self.window:
                break
            time.sleep(0.1)
        if not self.window:
            raise RuntimeError("the main window did not show")

    def focus(self):
        self.dismiss_notices()
        self.xdo("windowactivate", "--sync", self.window)
        time.sleep(0.2)

    def dismiss_notices(self):
        """A notice ("Could not send file ...") waits, modal, for its OK; a crew presses it."""
        i = self.prog.find(r"^\[notice\] ", self.notices_seen)
        if i is None:
            return
        self.notices_seen = self.prog.size()
        for _ in range(20):
            others = [w for w in self.xdo("search", "--onlyvisible", "--name", "^Kavrel R72$").split()
                      if w != self.window]
            if others:
                self.xdo("windowactivate", "--sync", others[0])
                time.sleep(0.2)
                self.xdo("key", "Return")
                self.counters["notices closed"] += 1
                return
            time.sleep(0.25)

    def rss_kb(self):
        try:
            with open(f"/proc/{self.prog_proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def rss_parts(self):
        """VmRSS split into anonymous (the heap), file-backed (program and library pages) and
        shared (the window's X backing store) kB."""
        parts = {}
        try:
            with open(f"/proc/{self.prog_proc.pid}/status") as f:
                for line in f:
                    for key in ("RssAnon", "RssFile", "RssShmem"):
                        if line.startswith(key + ":"):
                            parts[key] = int(line.split()[1])
        except OSError:
            pass
        return parts

    def log(self, what):
        t = time.monotonic() - self.t0
        print(f"[{t:7.1f}s] {what}", flush=True)

    # ---- the crew's and the base's actions ------------------------------------------------

    def words(self, n):
        pool = ("fuel", "north", "checkpoint", "convoy", "river", "bridge", "hold", "moving", "camp",
                "water", "grid", "ridge", "wait", "ahead", "clear", "road", "rain", "east")
        r = self.rng["words"]
        return " ".join(r.choice(pool) for _ in range(n))

    def base_burst(self, n=None):
        n = n or self.rng["base"].randint(1, 4)
        for _ in range(n):
            text = f"soak {self.seed} base {len(self.base_texts) + 1} {self.words(3)}"
            self.base_texts.append(text)
            self.sim_cmd(f"text Base|{text}")
        self.log(f"{n} text(s) from base")

    def compose_idle(self):
        return not any(t["state"] == "pending" for t in self.typed) and \
            not any(f["outcome"] == "sending" for f in self.files)

    def type_text(self):
        text = f"soak {self.seed} crew {len(self.typed) + 1} {self.words(3)}"
        self.focus()
        mark = self.prog.size()
        # Whatever a Cancel handed back goes first: one text at a time.
        self.xdo("key", "ctrl+a", "BackSpace")
        self.xdo("type", "--delay", "15", text)
        self.xdo("key", "Return")
        entry = {"text": text, "state": "pending", "since": time.monotonic()}
        i = self.prog.wait(r"<Send> Text Message", mark, 8)
        if i is None:
            entry["state"] = "not-sent"
            self.notes.append(f"typed text {len(self.typed) + 1}: Return gave no '<Send> Text Message'")
        entry["send_index"] = i if i is not None else mark
        self.typed.append(entry)
        self.log(f"typed: {text}" + ("" if i is not None else " (not sent)"))

    def follow_typed(self, final=False):
        for t in self.typed:
            if t["state"] != "pending":
                continue
            sent = self.prog.find(r"<MSG> Sent$", t["send_index"])
            rejected = self.prog.find(r"<MSG> Rejected/Cancelled$", t["send_index"])
            if sent is not None and (rejected is None or sent < rejected):
                t["state"] = "sent"
            elif rejected is not None:
                t["state"] = "rejected"
            elif not final and time.monotonic() - t["since"] > PENDING_TEXT_GIVE_UP_S:
                self.focus()
                self.xdo("key", "alt+c")
                t["state"] = "cancelled"
                t["cancel_index"] = self.prog.size()
                self.log(f"typed text still unsent after {PENDING_TEXT_GIVE_UP_S} s: Cancel")

    def send_file(self, clean=False):
        r = self.rng["file"]
        k = len(self.files) + 1
        data = r.randbytes(r.randint(1500, 6000)) if hasattr(r, "randbytes") else \
            bytes(r.getrandbits(8) for _ in range(r.randint(1500, 6000)))
        name = f"soak-{self.seed}-file{k}.bin"
        path = os.path.join(self.work, "outbox", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        drop, corrupt = (0, 0) if clean else (r.choice((0, 5, 10, 20)), r.choice((0, 5, 10)))
        self.sim_cmd(f"file-drop {drop}")
        self.sim_cmd(f"file-corrupt {corrupt}")
        entry = {"name": name, "data": data, "outcome": "dialog failed", "since": time.monotonic(),
                 "faults": f"drop {drop}%, corrupt {corrupt}%"}
        self.files.append(entry)
        for attempt in range(2):
            mark = self.prog.size()
            if not self.open_send_file_dialog():
                self.xdo("key", "Escape")
                continue
            time.sleep(0.4)
            self.xdo("type", "--delay", "10", path)
            self.xdo("key", "Return")
            i = self.prog.wait(r"<BUFFER> File Transfer '" + re.escape(name) + "'", mark, 10)
            if i is not None:
                entry["outcome"] = "sending"
                entry["start_index"] = i
                break
            # The dialog may still be up: close it before trying again.
            self.xdo("key", "Escape")
        if entry["outcome"] != "sending":
            self.notes.append(f"file {k}: the Send File dialog could not be driven")
        self.log(f"file {name} ({len(data)} bytes, {entry['faults']}): {entry['outcome']}")

    def open_send_file_dialog(self):
        """File > Send File by keys; true once the dialog shows."""
        self.focus()
        self.xdo("key", "alt+f")
        time.sleep(0.4)
        self.xdo("key", "s")
        end = time.monotonic() + 8
        while time.monotonic() < end:
            if self.xdo("search", "--onlyvisible", "--name", "^Send File$"):
                return True
            time.sleep(0.2)
        return False

    def follow_files(self, final=False):
        for f in self.files:
            if f["outcome"] != "sending":
                continue
            name = re.escape(f["name"])
            if self.prog.find(r"<SENT> File Sent OK '" + name + "'", f["start_index"]) is not None:
                f["outcome"] = "reported sent"
            elif self.prog.find(r"<WARNING> Could not send file", f["start_index"]) is not None:
                f["outcome"] = "reported not sent"
            elif not final and time.monotonic() - f["since"] > FILE_GIVE_UP_S:
                self.focus()
                self.xdo("key", "alt+c")
                f["outcome"] = "cancelled"
                self.log(f"file {f['name']} still going after {FILE_GIVE_UP_S} s: Cancel")
            elif final:
                f["outcome"] = "still sending"

    def alarm_from_unit(self, raise_it):
        self.sim_cmd("alarm raise" if raise_it else "alarm end")
        self.counters["alarms by unit"] += 1
        self.log("unit: alarm " + ("raise" if raise_it else "end"))

    def alarm_from_program(self, by_menu):
        mark = self.prog.size()
        if by_menu:
            self.focus()
            self.xdo("key", "alt+r")
            time.sleep(0.4)
            self.xdo("key", "a")
            self.counters["alarms by menu"] += 1
        else:
            self.dismiss_notices()
            self.xdo("key", "F7")
            self.counters["alarms by F7"] += 1
        got = self.prog.wait(r"Emergency Trigger (On|Off)$", mark, 10)
        self.log("program: alarm " + ("menu" if by_menu else "F7") + " -> " +
                 (self.prog.lines[got].split("> ", 1)[-1] if got is not None else "no change logged"))
        if got is None:
            self.notes.append("an alarm key press changed nothing in the log")

    def program_alarm_on(self):
        i = None
        for k, line in enumerate(self.prog.snapshot()):
            if re.search(r"Emergency Trigger (On|Off)$", line):
                i = k
        return i is not None and self.prog.lines[i].endswith("On")

    def unit_alarm_state(self):
        m = re.search(r"alarm state (\d+)", self.sim_status())
        return int(m.group(1)) if m else None

    def toggle_alarm(self):
        r = self.rng["alarm"]
        side = r.choice(("unit", "F7", "menu"))
        on = self.program_alarm_on()
        if side == "unit":
            self.alarm_from_unit(not on)
        else:
            self.alarm_from_program(side == "menu")

    def sample_rss(self):
        kb = self.rss_kb()
        if kb is not None:
            self.rss.append((time.monotonic() - self.t0, kb))
            with open(os.path.join(self.work, "rss.csv"), "a") as f:
                f.write(f"{self.rss[-1][0]:.0f},{kb}\n")

    def rss_median(self, n=3, gap=1.0):
        samples = []
        for _ in range(n):
            samples.append(self.rss_kb() or 0)
            time.sleep(gap)
        return sorted(samples)[n // 2]

    # ---- the run ------------------------------------------------------------------------

    def warm_up(self):
        """One of everything first, so that what the first use of each part costs (fonts, the
        file dialog, the countdown window) is in the baseline and not counted as growth. The
        history view keeps its last 1000 lines, two a text: enough texts from base to fill it
        (and the event log's 200 lines) come first, so that its filling is not counted either."""
        for _ in range(HISTORY_FILL // 50):
            mark = self.prog.size()
            self.base_burst(50)
            got = 0
            while got < 50:
                i = self.prog.wait(r"<Receive> Text Message$", mark, 30)
                if i is None:
                    break
                got, mark = got + 1, i + 1
        self.type_text()
        end = time.monotonic() + 30
        while time.monotonic() < end and not self.compose_idle():
            self.follow_typed()
            time.sleep(0.5)
        self.send_file(clean=True)
        end = time.monotonic() + 60
        while time.monotonic() < end and not self.compose_idle():
            self.follow_files()
            time.sleep(0.5)
        # Each of the first few files sent leaves a little more behind (+240, +40, +24, +16 kB
        # ...: the file dialog's caches and the heap's high-water mark settle), so the warm-up
        # sends WARM_FILES of them.
        for _ in range(WARM_FILES - 1):
            self.send_file(clean=True)
            end = time.monotonic() + 60
            while time.monotonic() < end and not self.compose_idle():
                self.follow_files()
                time.sleep(0.5)
        self.alarm_from_program(False)
        time.sleep(4)
        self.alarm_from_program(True)
        self.alarm_from_unit(True)
        time.sleep(3)
        self.alarm_from_unit(False)
        # The adapter pulled and put back, and a spell of silence past lost contact.
        mark = self.prog.size()
        self.sim_cmd("unplug")
        time.sleep(3)
        self.sim_cmd("plug")
        # Back within a few polls: contact need not even be lost meanwhile.
        self.prog.wait(r"<COM> Port \d+ open", mark, 30)
        time.sleep(2)
        mark = self.prog.size()
        self.sim_cmd("silent on")
        self.prog.wait(r"<INFO> Lost contact with R72", mark, 15)
        self.sim_cmd("silent off")
        self.prog.wait(r"<INFO> Found R72 attached to COM port", mark, 30)
        time.sleep(5)
        self.baseline = (time.monotonic() - self.t0, self.rss_median())
        self.baseline_parts = self.rss_parts()
        self.log(f"warm-up done: VmRSS {self.baseline[1]} kB")

    def run(self):
        self.start_x()
        self.start_sim()
        self.t0 = time.monotonic()
        self.start_program()
        self.log(f"in contact; display {self.display}, work folder {self.work}")
        end = self.t0 + self.args.minutes * 60
        self.warm_up()

        now = time.monotonic()
        due = {
            "plug": now + self.rng["plug"].uniform(60, 180),
            "link": now + self.rng["link"].uniform(10, 40),
            "silent": now + self.rng["silent"].uniform(40, 150),
            "base": now + self.rng["base"].uniform(5, 30),
            "typed": now + self.rng["typed"].uniform(5, 30),
            "file": now + self.rng["file"].uniform(60, 150),
            "alarm": now + self.rng["alarm"].uniform(30, 90),
            "rss": now + 10,
        }
        replug_at = silence_ends = None
        while time.monotonic() < end:
            now = time.monotonic()
            if replug_at and now >= replug_at:
                self.sim_cmd("plug")
                self.unplugged, replug_at = False, None
                self.log("plug")
            if silence_ends and now >= silence_ends:
                self.sim_cmd("silent off")
                self.silent, silence_ends = False, None
                self.log("silent off")
            if now >= due["plug"] and not self.unplugged:
                self.sim_cmd("unplug")
                self.unplugged = True
                self.counters["unplugs"] += 1
                replug_at = now + self.rng["plug"].uniform(2, 30)
                self.log(f"unplug for {replug_at - now:.0f} s")
                due["plug"] = replug_at + self.rng["plug"].uniform(60, 180)
            if now >= due["silent"] and not self.silent:
                self.sim_cmd("silent on")
                self.silent = True
                self.counters["silences"] += 1
                silence_ends = now + self.rng["silent"].uniform(8, 25)   # contact is lost after 5 s
                self.log(f"silent for {silence_ends - now:.0f} s")
                due["silent"] = silence_ends + self.rng["silent"].uniform(60, 180)
            if now >= due["link"]:
                r = self.rng["link"]
                if r.random() < 0.6:
                    p = r.choice((0, 0, 5, 10, 20, 30))
                    self.sim_cmd(f"drop {p}")
                    self.counters["drop changes"] += 1
                    self.log(f"drop {p}%")
                else:
                    on = r.random() < 0.5
                    self.sim_cmd("chunk " + ("on" if on else "off"))
                    self.counters["chunk changes"] += 1
                    self.log("chunk " + ("on" if on else "off"))
                due["link"] = now + r.uniform(15, 50)
            if now >= due["base"]:
                self.base_burst()
                due["base"] = now + self.rng["base"].uniform(15, 50)
            self.follow_typed()
            self.follow_files()
            if now >= due["typed"] and self.compose_idle():
                self.type_text()
                due["typed"] = time.monotonic() + self.rng["typed"].uniform(8, 40)
            if now >= due["file"] and self.compose_idle():
                self.send_file()
                due["file"] = time.monotonic() + self.rng["file"].uniform(120, 240)
            if now >= due["alarm"]:
                self.toggle_alarm()
                due["alarm"] = time.monotonic() + self.rng["alarm"].uniform(45, 120)
            if now >= due["rss"]:
                self.sample_rss()
                due["rss"] = now + 10
            if self.prog_proc.poll() is not None:
                self.log("the program has ended")
                break
            time.sleep(0.25)
        self.settle()

    def settle(self):
        """Faults off and the adapter in: whatever is still on its way gets there."""
        self.log("settling: faults off")
        for c in ("silent off", "drop 0", "chunk off", "file-drop 0", "file-corrupt 0"):
            self.sim_cmd(c)
        if self.unplugged:
            self.sim_cmd("plug")
            self.unplugged = False
        end = time.monotonic() + SETTLE_LIMIT_S
        while time.monotonic() < end and self.prog_proc.poll() is None:
            self.follow_typed()
            self.follow_files()
            status = self.sim_status()
            unit = re.search(r"alarm state (\d+)", status)
            agree = unit is not None and self.program_alarm_on() == (int(unit.group(1)) in (5, 6))
            # A text the unit has queued and whose "sent" was lost stays pending for good.
            unanswered = [t for t in self.typed if t["state"] == "pending" and
                          self.prog.find(r"<MSG> Queued$", t["send_index"]) is None]
            files = [f for f in self.files if f["outcome"] == "sending"]
            if not unanswered and not files and agree and \
                    re.search(r" 0 queued;.* 0 waiting", status):
                break
            time.sleep(3)
        time.sleep(3)
        self.follow_typed(final=True)
        self.follow_files(final=True)
        self.end_rss = (time.monotonic() - self.t0, self.rss_median())
        self.end_parts = self.rss_parts()

    def stop(self):
        self.prog_alarm_final = self.program_alarm_on()
        self.unit_alarm_final = self.unit_alarm_state()
        self.final_status = self.sim_status()
        if self.prog_proc.poll() is None:
            self.prog_proc.send_signal(signal.SIGTERM)
            try:
                self.prog_proc.wait(20)
            except subprocess.TimeoutExpired:
                self.prog_proc.kill()
                self.prog_proc.wait()
                self.notes.append("the program did not end within 20 s of SIGTERM")
        self.exit_code = self.prog_proc.returncode
        time.sleep(0.3)

    def cleanup(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()

    # ---- checks -------------------------------------------------------------------------

    def history_records(self):
        try:
            with open(self.history, "rb") as f:
                raw = f.read().decode("latin-1")
        except OSError:
            return []
        records = []
        heading = re.compile(r"^---\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (RECEIVED from (.*)|SENT)---$")
        current = None
        for line in raw.split("\r\n"):
            m = heading.match(line)
            if m:
                current = {"sent": m.group(1) == "SENT", "from": m.group(2), "body": []}
                records.append(current)
            elif current is not None:
                current["body"].append(line)
        for r in records:
            while r["body"] and r["body"][-1] == "":
                r["body"].pop()
            r["body"] = "\r\n".join(r["body"])
        return records

    def check(self):
        rows = []

        def row(name, ok, detail):
            rows.append((name, "PASS" if ok else "FAIL", detail))

        records = self.history_records()
        received = {}
        sent = {}
        for r in records:
            target = sent if r["sent"] else received
            target[r["body"]] = target.get(r["body"], 0) + 1

        counts = [received.get(t, 0) for t in self.base_texts]
        missing = [t for t, c in zip(self.base_texts, counts) if c == 0]
        doubled = [t for t, c in zip(self.base_texts, counts) if c > 1]
        row("texts from base in the history once", not missing and not doubled,
            f"{len(self.base_texts)} sent, {counts.count(1)} once, {len(missing)} missing, {len(doubled)} twice or more"
            + (f" (first missing: '{missing[0]}')" if missing else "")
            + (f" (first doubled: '{doubled[0]}' x{received[doubled[0]]})" if doubled else ""))

        bad = []
        by_state = {}
        for t in self.typed:
            n = sent.get(t["text"], 0)
            by_state[t["state"]] = by_state.get(t["state"], 0) + 1
            # Sent as the log says: once. Pending or withdrawn: at most once (a late "sent"
            # is still recorded). Never sent: not at all.
            allowed = {"sent": (1,), "pending": (0, 1), "cancelled": (0, 1), "rejected": (0,), "not-sent": (0,)}
            if n not in allowed[t["state"]]:
                bad.append(f"'{t['text']}' {t['state']} but {n} SENT record(s)")
        row("typed texts SENT once, or pending/cancelled", not bad,
            f"{len(self.typed)} typed: " + ", ".join(f"{v} {k}" for k, v in sorted(by_state.items()))
            + ("; " + "; ".join(bad[:3]) if bad else ""))

        bad = []
        outcomes = {}
        for f in self.files:
            outcomes[f["outcome"]] = outcomes.get(f["outcome"], 0) + 1
            got = None
            try:
                with open(os.path.join(self.received, f["name"]), "rb") as g:
                    got = g.read()
            except OSError:
                pass
            if f["outcome"] == "reported sent" and got != f["data"]:
                bad.append(f"{f['name']} reported sent but " + ("never arrived" if got is None else "arrived different"))
            elif got is not None and got != f["data"]:
                bad.append(f"{f['name']} arrived different")
            history_note = sent.get(f"File '{f['name']}'", 0)
            if history_note != (1 if f["outcome"] == "reported sent" else 0):
                bad.append(f"{f['name']} {f['outcome']} with {history_note} history record(s)")
        arrived = sum(1 for f in self.files if os.path.exists(os.path.join(self.received, f["name"])))
        row("files byte-identical or reported not sent", not bad and "dialog failed" not in outcomes,
            f"{len(self.files)} sent: " + ", ".join(f"{v} {k}" for k, v in sorted(outcomes.items()))
            + f"; {arrived} at the unit" + ("; " + "; ".join(bad[:3]) if bad else ""))

        unit = self.unit_alarm_final
        prog_on = self.prog_alarm_final
        agree = unit is not None and prog_on == (unit in (5, 6))
        row("emergency state agrees with the unit", agree,
            f"program {'on' if prog_on else 'off'}, unit alarm state {unit}; raised/ended "
            f"{self.counters['alarms by unit']} by the unit, {self.counters['alarms by F7']} by F7, "
            f"{self.counters['alarms by menu']} by the menu")

        if self.baseline and self.end_rss[1]:
            hours = (self.end_rss[0] - self.baseline[0]) / 3600.0
            growth = self.end_rss[1] - self.baseline[1]
            limit = max(1024.0 * hours, RSS_FLOOR_KB)
            # A few minutes hold one or two heap steps at most: a rate per hour is judged only
            # from a run of JUDGE_RSS_MINUTES or more; shorter runs print it.
            judged = self.args.minutes >= JUDGE_RSS_MINUTES
            row("VmRSS growth under 1 MB an hour", growth < limit or not judged,
                f"{self.baseline[1]} kB after warm-up, {self.end_rss[1]} kB at the end, {growth:+d} kB over "
                f"{hours * 60:.1f} min = {growth / hours / 1024 if hours else 0:+.2f} MB/h (limit {limit:.0f} kB"
                + (", the floor" if limit == RSS_FLOOR_KB else "") + ")"
                + ("" if judged else f"; not judged below {JUDGE_RSS_MINUTES} min")
                + self.parts_growth())
        else:
            row("VmRSS growth under 1 MB an hour", False, "not measured")

        lines = self.prog.snapshot()
        errors = [l for l in lines if STAMPED.match(l) and "<ERROR>" in l
                  and not any(rx.search(l) for rx in EXPECTED_ERRORS)]
        crash = [l for l in lines if CRASH_SIGNS.search(l)]
        ok = self.exit_code == 0 and not crash and not errors
        detail = f"exit code {self.exit_code}, {len(crash)} crash/assertion line(s), {len(errors)} unexpected <ERROR>"
        if errors:
            detail += f" (first: {errors[0]})"
        if crash:
            detail += f" (first: {crash[0]})"
        row("no crash, assertion or unexpected <ERROR>", ok, detail)
        return rows

    def parts_growth(self):
        before, after = getattr(self, "baseline_parts", {}), getattr(self, "end_parts", {})
        names = (("RssAnon", "anonymous"), ("RssFile", "file-backed"), ("RssShmem", "shared"))
        if not all(k in before and k in after for k, _ in names):
            return ""
        return "; " + ", ".join(f"{label} {after[k] - before[k]:+d} kB" for k, label in names)

    def report(self, rows):
        lines = self.prog.snapshot()
        warnings = {}
        for l in lines:
            m = re.search(r"<WARNING> (.{0,48})", l)
            if m:
                key = re.sub(r"'[^']*'", "'…'", m.group(1))
                warnings[key] = warnings.get(key, 0) + 1
        print()
        print(f"Soak: {self.args.minutes} min, seed {self.seed}; faults: " +
              ", ".join(f"{v} {k}" for k, v in self.counters.items()))
        print(f"  lost contact {sum('<INFO> Lost contact with R72' in l for l in lines)} times, "
              f"port closed {sum('Port may have been removed' in l for l in lines)} times, "
              f"{len(self.base_texts)} texts from base, {len(self.typed)} typed, {len(self.files)} files")
        after = [kb for t, kb in self.rss if self.baseline and t >= self.baseline[0]]
        if after:
            print(f"  VmRSS every 10 s after warm-up: {len(after)} samples, {min(after)} to {max(after)} kB"
                  f" (rss.csv in the logs)")
        for k, v in sorted(warnings.items()):
            print(f"  warning x{v}: {k}")
        for n in self.notes:
            print(f"  driver note: {n}")
        width = max(len(r[0]) for r in rows)
        print()
        print(f"{'check'.ljust(width)}  result  detail")
        print(f"{'-' * width}  ------  ------")
        for name, result, detail in rows:
            print(f"{name.ljust(width)}  {result.ljust(6)}  {detail}")
        print()
        print(f"logs: {self.work}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("minutes", type=float)
    ap.add_argument("seed", type=int)
    ap.add_argument("--bin", required=True, help="folder with kavrel and kavrel-r72sim")
    ap.add_argument("--keep", action="store_true", help="keep the work folder after a clean run")
    args = ap.parse_args()
    args.work = tempfile.mkdtemp(prefix=f"kavrel-soak-{args.seed}-")
    soak = Soak(args)
    rows = None
    try:
        soak.run()
        soak.stop()
        rows = soak.check()
    except Exception as e:  # a run that could not be made is a failure, with its reason
        print(f"soak: {e}", file=sys.stderr)
    finally:
        soak.cleanup()
    if rows is None:
        print(f"logs: {args.work}", file=sys.stderr)
        return 1
    soak.report(rows)
    failed = any(r[1] == "FAIL" for r in rows)
    if not failed and not args.keep:
        shutil.rmtree(args.work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
