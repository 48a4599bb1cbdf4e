#!/usr/bin/env python3
"""Runs the benchmarks side by side and reports them.

The bridge (a JVM calling libgpgmebridge) and the C reference program (the same GPGME calls
from C++) run in alternating processes, several repetitions each; every figure is the median of
all timed runs, with the interquartile range as spread, and every ratio is the median of the
per-repetition ratios (each a ratio of one repetition's medians) with their range beside it. Writes results.csv, samples.csv,
throughput.png and report.txt into the output directory.
"""

import argparse
import base64
import csv
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

KIB, MIB = 1024, 1024 * 1024
SIZES = [KIB, MIB, 64 * MIB]
OPS = ["encrypt", "decrypt", "sign", "verify"]
SIZE_NAMES = {KIB: "1 KiB", MIB: "1 MiB", 64 * MIB: "64 MiB"}

# Timed runs per case and process, and untimed warm-up runs before them. Binary 64 MiB runs take
# a fraction of a second: three per process; armored ones spend seconds in zlib: one.
ITERATIONS = {KIB: 10, MIB: 6, 64 * MIB: 1}
BINARY_BIG_ITERATIONS = 3
WARMUP = {KIB: 2, MIB: 1, 64 * MIB: 0}

# The operation rows' two settings: sample label, home below --homes, the programs' flag, and what
# the report says of them. The binary home has compression off in its gpg.conf; the inputs of the
# binary rows are random bytes, those of the armored rows text lines that survive text mode.
OP_SETTINGS = {
    "ops-binary": ("ops-binary", ["--binary"],
                   "binary: armor and text mode off, no compression (compress-algo none), normal signatures, "
                   "random bytes"),
    "ops-armored": ("ops", [],
                    "armored: ASCII armor and text mode on (the byte[] forms switch text mode off), ZLIB "
                    "compression, clear-text signatures, base64 text lines"),
}


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def fmt_size(n):
    return SIZE_NAMES.get(n, f"{n} B")


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


# ---------------------------------------------------------------------------------------------
# Inputs: the payloads, what gpg makes of them, and the key pair for Bouncy Castle.

def payload(size, seed):
    """Text of base64 lines (64 characters and a line feed): survives text mode, not trivially
    compressible, exactly size bytes, ending in a line feed."""
    rnd = random.Random(seed)
    raw = base64.b64encode(rnd.randbytes(size))
    lines = bytearray()
    for i in range(0, size, 65):
        lines += raw[i // 65 * 64:i // 65 * 64 + 64] + b"\n"
    out = bytes(lines[:size - 1]) + b"\n"
    assert len(out) == size
    return out


def make_inputs(inputs, homes, fpr):
    os.makedirs(inputs, exist_ok=True)
    stamp = os.path.join(inputs, "key-fpr")
    made = f"{fpr} text and binary"
    if os.path.exists(stamp) and open(stamp).read().strip() == made:
        return
    log("making the inputs")
    gpg = ["gpg", "--batch", "--yes", "--quiet", "--trust-model", "always"]
    text = gpg + ["--homedir", os.path.join(homes, "ops")]
    binary = gpg + ["--homedir", os.path.join(homes, "ops-binary")]
    for size in SIZES:
        plain = os.path.join(inputs, f"plain-{size}")
        with open(plain, "wb") as f:
            f.write(payload(size, size))
        sh(text + ["--armor", "--textmode", "--encrypt", "--recipient", fpr,
                   "--output", os.path.join(inputs, f"cipher-{size}"), plain])
        sh(text + ["--armor", "--textmode", "--local-user", fpr, "--clear-sign",
                   "--output", os.path.join(inputs, f"signed-{size}"), plain])
        plain = os.path.join(inputs, f"plain-bin-{size}")
        with open(plain, "wb") as f:
            f.write(random.Random(size).randbytes(size))
        sh(binary + ["--encrypt", "--recipient", fpr, "--output", os.path.join(inputs, f"cipher-bin-{size}"), plain])
        sh(binary + ["--sign", "--local-user", fpr, "--output", os.path.join(inputs, f"signed-bin-{size}"), plain])
    sh(text + ["--output", os.path.join(inputs, "key-pub"), "--export", fpr])
    sh(text + ["--output", os.path.join(inputs, "key-sec"), "--export-secret-keys", fpr])
    with open(stamp, "w") as f:
        f.write(made + "\n")


def fingerprint(home):
    out = subprocess.run(["gpg", "--homedir", home, "--batch", "--with-colons", "--list-keys"],
                         check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("fpr:"):
            return line.split(":")[9]
    raise SystemExit(f"no key in {home}")


# ---------------------------------------------------------------------------------------------
# Processes and their samples.

class RunFailed(Exception):
    pass


class Runner:
    def __init__(self, args):
        self.args = args
        self.failures = []  # (section, reason)
        self.samples = []  # (label, impl, op, mode, size, rep, ns)
        self.rss = {}  # (impl, rep) -> {(op, mode, size): kib}
        self.env = dict(os.environ, LC_ALL="C.UTF-8", LANGUAGE="C")
        self.classpath = open(os.path.join(args.build, "bench-classpath.txt")).read().strip()

    def java_cmd(self, jvm_flags, home, fpr, extra, cases):
        cmd = ["java", *jvm_flags, f"-Dgpgmebridge.library={self.args.build}/libgpgmebridge.so",
               "-cp", self.classpath, "com.quillmar.gnupg.BenchMain",
               "--home", home, "--inputs", self.args.inputs, *extra]
        if fpr:
            cmd += ["--key", fpr]
        return cmd + cases

    def stream_cmd(self, jvm_flags, home, fpr, work, extra):
        if self.args.stream_chunk:
            jvm_flags = [*jvm_flags, f"-Dgpgmebridge.streamChunk={self.args.stream_chunk}"]
        return ["java", *jvm_flags, f"-Dgpgmebridge.library={self.args.build}/libgpgmebridge.so",
                "-cp", self.classpath, "com.quillmar.gnupg.StreamBench", "--home", home, "--key", fpr,
                "--dir", work, *extra]

    def c_cmd(self, home, fpr, extra, cases):
        cmd = [os.path.join(self.args.build, "bench", "gpgme_ref"), "--home", home,
               "--inputs", self.args.inputs, *extra]
        if fpr:
            cmd += ["--key", fpr]
        return cmd + cases

    def run(self, label, impl, rep, cmd):
        """Runs one process, records its samples; returns {(op, mode, size): rss_kib}."""
        t0 = time.monotonic()
        p = subprocess.run(cmd, capture_output=True, text=True, env=self.env)
        if p.returncode != 0:
            log(p.stdout[-2000:], p.stderr[-4000:])
            reason = (p.stderr.strip().splitlines() or [f"exit {p.returncode}"])[0]
            raise RunFailed(f"{impl} run failed ({label}): {reason}")
        rss = {}
        other = []
        for line in p.stdout.splitlines():
            f = line.split()
            if f and f[0] == "sample":
                self.samples.append((label, impl, f[1], f[2], int(f[3]), rep, int(f[4])))
            elif f and f[0] == "rss":
                rss[(f[1], f[2], int(f[3]))] = (int(f[4]), int(f[5]))
            else:
                other.append(line)
        self.rss[(label, impl, rep)] = rss
        log(f"  {label:<10} {impl:<22} rep {rep}: {time.monotonic() - t0:5.1f} s")
        return rss, other

    def values(self, label, impl, op, mode, size, rep=None):
        return [s[6] for s in self.samples
                if s[0] == label and s[1] == impl and s[2] == op and s[3] == mode and s[4] == size
                and (rep is None or s[5] == rep)]


def grown_cases(cases, rss):
    """The C cases with the JVM's anonymous resident size (RssAnon) of the same case to grow to,
    in MiB."""
    out = []
    for c in cases:
        op, mode, size = c.split("/")[:3]
        kib = rss.get((op, mode, int(size)), (0, 0))[1]
        out.append(f"{c}/{(kib + 1023) // 1024}")
    return out


def case(op, mode, size, iterations=None, warmup=None):
    return f"{op}/{mode}/{size}/{iterations or ITERATIONS[size]}/{WARMUP[size] if warmup is None else warmup}"


# ---------------------------------------------------------------------------------------------
# Statistics.

def quartiles(v):
    if len(v) < 2:
        return v[0], v[0]
    q = statistics.quantiles(v, n=4, method="inclusive")
    return q[0], q[2]


def med(v):
    return statistics.median(v) if v else float("nan")


# ---------------------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="bench build tree (gpgme_ref, jars)")
    ap.add_argument("--homes", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--reps", type=int, default=8, help="repetitions (process pairs) per comparison")
    ap.add_argument("--big-reps", type=int, default=8, help="repetitions that include armored 64 MiB")
    ap.add_argument("--quick", action="store_true",
                    help="one repetition, 64 MiB binary only, no memory section: a smoke run")
    ap.add_argument("--stream-chunk", type=int, default=0,
                    help="bytes per upcall of the streaming section's stream forms, and of C's callbacks "
                         "(default the library's, 64 KiB)")
    ap.add_argument("--sections", default=",".join(SECTIONS),
                    help="comma-separated sections to run, of: " + ", ".join(SECTIONS))
    args = ap.parse_args()
    if args.quick:
        args.reps, args.big_reps = 1, 0
    args.build, args.homes, args.out = map(os.path.abspath, (args.build, args.homes, args.out))
    args.inputs = os.path.join(args.out, "inputs")
    os.makedirs(args.out, exist_ok=True)

    ops_home = os.path.join(args.homes, "ops")
    list_home = os.path.join(args.homes, "list")
    fpr = fingerprint(ops_home)
    make_inputs(args.inputs, args.homes, fpr)
    r = Runner(args)
    # Other work on the machine skews every figure: the report shows how busy it was.
    args.load_start = os.getloadavg()
    started = time.monotonic()
    try:
        measure(r, args, ops_home, list_home, fpr)
    finally:
        for h in (ops_home, list_home, os.path.join(args.homes, "ops-binary")):
            subprocess.run(["gpgconf", "--homedir", h, "--kill", "all"], stderr=subprocess.DEVNULL)
    import report
    report.write(r, args, time.monotonic() - started)


def measure(r, args, ops_home, list_home, fpr):
    wanted = args.sections.split(",")
    for name, section in SECTIONS.items():
        if name not in wanted:
            continue
        try:
            section(r, args, ops_home, list_home, fpr)
        except RunFailed as e:
            log(f"  {name}: NOT MEASURED: {e}")
            r.failures.append((name, str(e)))


def measure_ops(r, args, ops_home, list_home, fpr):
    # 1-3: operations, stream transfer, Bouncy Castle, binary and armored, in alternating JVM / C /
    # C anon runs.
    log("operations: bridge, C, C grown by the JVM's anonymous memory; binary and armored")
    for rep in range(args.reps):
        for label in (OP_SETTINGS if rep % 2 == 0 else list(reversed(OP_SETTINGS))):
            ops_rep(r, args, label, rep, fpr)


def ops_rep(r, args, label, rep, fpr):
    home, flag, _ = OP_SETTINGS[label]
    home = os.path.join(args.homes, home)
    binary = label == "ops-binary"
    sizes = SIZES if binary or rep < args.big_reps else SIZES[:2]

    def iterations(size):
        return BINARY_BIG_ITERATIONS if binary and size == 64 * MIB else ITERATIONS[size]

    cases = [case(op, mode, s, iterations(s)) for s in sizes for mode in ("alone", "e2e") for op in OPS]
    jcases = list(cases)
    ccases = list(cases)
    if binary and 64 * MIB in sizes:
        transfers = [case(t, "alone", 64 * MIB, 3, 1) for t in ("transfer-out", "transfer-in")]
        jcases += transfers
        ccases += transfers + [case(t, "alone", 64 * MIB, 3, 1) for t in ("memcpy-fresh", "memcpy-warm")]
    jcases += [case("bc-" + op, "e2e", s, iterations(s)) for s in sizes if s != MIB for op in OPS]
    order = ["java", "c", "c-anon"] if rep % 2 == 0 else ["c-anon", "c", "java"]
    rss = r.rss.get((label, "bridge", rep - 1), {})
    for impl in order:
        if impl == "java":
            rss, _ = r.run(label, "bridge", rep, r.java_cmd([], home, fpr, flag, jcases))
        elif impl == "c":
            r.run(label, "c", rep, r.c_cmd(home, fpr, flag, ccases))
        else:
            # Grown to the JVM's anonymous memory: fork() copies page tables for that alone
            # (file-backed pages the child faults in again), so this row costs what the JVM's
            # fork costs without the fork shield.
            r.run(label, "c-anon", rep, r.c_cmd(home, fpr, flag + ["--grow-anon"], grown_cases(cases, rss)))


def measure_memory(r, args, ops_home, list_home, fpr):
    # 4: peak resident memory of a 64 MiB round trip, each in a fresh JVM.
    if args.big_reps:
        log("memory: 64 MiB round trip")
        for variant, flags in MEMORY_VARIANTS:
            for rep in range(2):
                _, lines = r.run("memory", "bridge " + variant, rep,
                                 r.java_cmd(flags, ops_home, fpr, ["--memory", str(64 * MIB)], []))
                for line in lines:
                    f = line.split()
                    if f and f[0] == "memory":
                        size, before, peak, cipher = map(int, f[1:5])
                        r.samples.append(("memory", "bridge " + variant, "roundtrip", "peak", size, rep,
                                          (peak - before) * 1024))
                        r.samples.append(("memory", "bridge " + variant, "roundtrip", "caller", size, rep,
                                          size + cipher))


def measure_keylist(r, args, ops_home, list_home, fpr):
    # 5: key listing, 1,000 keys with signatures.
    log("key listing")
    listed = int(subprocess.run(["sh", "-c", f"gpg --homedir '{list_home}' --batch --with-colons "
                                 "--list-keys 2>/dev/null | grep -c '^pub'"],
                                capture_output=True, text=True).stdout.strip())
    r.listed_keys = listed
    # One listing of 1,000 keys with signatures takes the engine seconds: fewer runs here.
    n = 1 if args.quick else 2
    lcases = [f"keylist/alone/0/{n}/0"]
    jlcases = lcases + ["keylist-api/alone/0/1/0", "keylist-keyinfo/alone/0/1/0"]
    for rep in range(min(args.reps, 3)):
        order = ["java", "c"] if rep % 2 == 0 else ["c", "java"]
        for impl in order:
            if impl == "java":
                r.run("keylist", "bridge", rep,
                      r.java_cmd([], list_home, None, ["--expect-keys", str(listed)], jlcases))
            else:
                r.run("keylist", "c", rep, r.c_cmd(list_home, None, [], lcases))


def measure_fork(r, args, ops_home, list_home, fpr):
    # The fork() cost: per-operation time against live heap, and what helps.
    log("fork() cost: 1 KiB encrypt against the size of the process")
    fcase = [case("encrypt", "alone", KIB, 15, 2)]
    ccase = fcase + ["forkexec/alone/0/15/2"]
    reps = max(1, min(2, args.reps))
    for rep in range(reps):
        for mib in (C_BALLAST[:2] if args.quick else C_BALLAST):
            r.run("fork", f"c +{mib} MiB", rep, r.c_cmd(ops_home, fpr, ["--ballast-mib", str(mib)], ccase))
        for mib in (2048,):
            r.run("fork", f"c +{mib} MiB thp", rep,
                  r.c_cmd(ops_home, fpr, ["--ballast-mib", str(mib), "--ballast-thp"], ccase))
            r.run("fork", f"c +{mib} MiB dontfork", rep,
                  r.c_cmd(ops_home, fpr, ["--ballast-mib", str(mib), "--ballast-dontfork"], ccase))
        for live in (LIVE_MIB[:1] if args.quick else LIVE_MIB):
            for variant, flags in HEAP_VARIANTS:
                r.run("fork", f"bridge live {live} MiB {variant}", rep,
                      r.java_cmd(flags, ops_home, fpr, ["--live-mib", str(live)], fcase))


def measure_heap(r, args, ops_home, list_home, fpr):
    # The per-operation cost against the JVM's live heap under each collector, the fork shield on
    # (the default) and off, against the small C program, side by side in alternating processes.
    log("heap: 1 KiB encrypt against live heap, per collector, and the small C program")
    fcase = [case("encrypt", "alone", KIB, 15, 2)]
    runs = [("c", None, [])]
    for gc in HEAP_COLLECTORS:
        flags = [] if gc == "G1" else [f"-XX:+Use{gc}GC"]
        runs.append((f"bridge {gc} default JVM", 0, flags))
        for live, xmx in HEAP_LIVE:
            runs.append((f"bridge {gc} {xmx} live {live} MiB", live, flags + [f"-X{xmx}"]))
    for live, xmx in HEAP_LIVE:
        runs.append((f"bridge G1 {xmx} live {live} MiB shield off", live,
                     [f"-X{xmx}", "-Dgpgmebridge.forkShield=false"]))
    for rep in range(1 if args.quick else 2):
        for label, live, flags in (runs if rep % 2 == 0 else list(reversed(runs))):
            if args.quick and live and live > 2048:
                continue
            if live is None:
                r.run("heap", label, rep, r.c_cmd(ops_home, fpr, [], fcase))
            else:
                r.run("heap", label, rep, r.java_cmd(flags, ops_home, fpr, ["--live-mib", str(live)], fcase))


GIB = 1024 * MIB
STREAM_OPS = ["encrypt", "decrypt", "sign", "verify", "encsign", "decverify"]
# What each streaming operation reads, by file name.
STREAM_INPUT = {"encrypt": "plain", "sign": "plain", "encsign": "plain", "decrypt": "cipher",
                "verify": "signed", "decverify": "encsigned"}


def stream_plan(quick):
    """(size, operations, repetitions, timed runs per process, C descriptor rows too) per size of the
    streaming rows, the round-trip size, the expanded size and the output limit."""
    if quick:
        return [(MIB, STREAM_OPS, 1, 1, True), (16 * MIB, STREAM_OPS, 1, 1, True)], 64 * MIB, 512 * MIB, 100 * MIB
    # 1 GiB: the four operations only, the combined ones cost as much again and add nothing new.
    # 64 MiB runs spread by a third from run to run on this machine: four timed runs per process.
    return ([(64 * MIB, STREAM_OPS, 3, 4, True), (GIB, STREAM_OPS[:4], 2, 1, False)],
            4 * GIB, 8 * GIB, 100 * MIB)


def gpg_cli(home, fpr, op, src, dst):
    """The gpg command line with the flags GPGME gives the engine for the operation (binary)."""
    gpg = ["gpg", "--homedir", home, "--batch", "--yes", "--no-tty", "--quiet"]
    return gpg + {
        "encrypt": ["--always-trust", "--encrypt", "--recipient", fpr],
        "encsign": ["--always-trust", "--encrypt", "--sign", "--recipient", fpr, "--local-user", fpr],
        "sign": ["--sign", "--local-user", fpr],
        "decrypt": ["--pinentry-mode", "loopback", "--decrypt"],
        "decverify": ["--pinentry-mode", "loopback", "--decrypt"],
        "verify": ["--verify"],
    }[op] + ["--output", dst, src]


def write_random(path, size):
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 16 * MIB)
            f.write(os.urandom(n))
            left -= n


SHM = "/dev/shm"


# The streaming rows' settings, all binary: sample label, home below --homes, and whether only the
# first (smallest) size of the plan runs. Compressed as gpg does by default, and uncompressed,
# the way to send data that does not compress (the rows' payload is random).
STREAM_SETTINGS = {"streaming": ("ops-binary", False), "streaming-compressed": ("ops", True)}


def measure_streaming(r, args, ops_home, list_home, fpr):
    # The stream and file forms on large files: the stream forms against GPGME from C with the same
    # callback data objects (and descriptor ones), the file forms against gpg on the command line,
    # then a round trip of generated bytes (uncompressed) and a message that expands far beyond its
    # size (compressed).
    rows, trip, expand, limit = stream_plan(args.quick)
    need = 4 * max(size for size, *_ in rows) + trip + 2 * GIB
    free = shutil.disk_usage(args.out).free
    if free < need:
        raise RunFailed(f"{free / GIB:.1f} GiB free in {args.out}, the section needs {need / GIB:.1f} GiB")
    work = tempfile.mkdtemp(prefix="streaming-", dir=args.out)
    # The rows' files in memory where there is room, so that the disk's write-back does not decide
    # which side of a row is faster; the large round trip stays on the disk.
    rows_need = 5 * max(size for size, *_ in rows) + GIB
    in_memory = os.path.isdir(SHM) and shutil.disk_usage(SHM).free >= rows_need
    rows_work = tempfile.mkdtemp(prefix="gpgmebridge-streaming-", dir=SHM) if in_memory else work
    r.stream_rows_place = "files in memory (tmpfs)" if in_memory else "files on the disk"
    try:
        for label, (home, first_only) in STREAM_SETTINGS.items():
            stream_rows(r, label, os.path.join(args.homes, home), fpr, rows_work, rows[:1] if first_only else rows)
        stream_large(r, os.path.join(args.homes, "ops-binary"), ops_home, fpr, work, trip, expand, limit)
    except subprocess.CalledProcessError as e:
        raise RunFailed(f"{' '.join(e.cmd[:8])}... failed with exit {e.returncode}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if rows_work != work:
            shutil.rmtree(rows_work, ignore_errors=True)


def stream_rows(r, label, ops_home, fpr, work, rows):
    for size, ops, reps, iterations, with_fd in rows:
        log(f"{label}: {fmt_size_stream(size)} inputs")
        plain = os.path.join(work, f"plain-{size}")
        write_random(plain, size)
        for kind, op in (("cipher", "encrypt"), ("signed", "sign"), ("encsigned", "encsign")):
            if any(STREAM_INPUT[o] == kind for o in ops):
                sh(gpg_cli(ops_home, fpr, op, plain, os.path.join(work, f"{kind}-{size}")))
        impls = ["bridge stream", "c cbs", "bridge file", "gpg cli"] + (["c fd"] if with_fd else [])
        for rep in range(reps):
            for impl in (impls if rep % 2 == 0 else list(reversed(impls))):
                stream_run(r, label, impl, rep, ops_home, fpr, work, size, ops, iterations)
        for name in os.listdir(work):
            os.remove(os.path.join(work, name))


def stream_large(r, binary_home, ops_home, fpr, work, trip, expand, limit):
    log(f"streaming: {fmt_size_stream(trip)} round trip")
    _, lines = r.run("streaming", "bridge roundtrip", 0, r.stream_cmd([], binary_home, fpr, work,
                                                                        ["--roundtrip", str(trip)]))
    r.stream_lines = lines
    log(f"streaming: a message expanding to {fmt_size_stream(expand)}, limit {fmt_size_stream(limit)}")
    _, lines = r.run("streaming", "bridge expand", 0, r.stream_cmd([], ops_home, fpr, work,
                                                                     ["--expand", str(expand), str(limit)]))
    r.stream_lines += lines


def fmt_size_stream(size):
    return f"{size // GIB} GiB" if size >= GIB else f"{size // MIB} MiB"


def stream_run(r, label, impl, rep, home, fpr, work, size, ops, iterations):
    if impl == "gpg cli":
        # Timed here, as one process per operation like GPGME's; the output goes to a file (gpg
        # removes the output of a failed run: never /dev/null).
        t0 = time.monotonic()
        out = os.path.join(work, "out-gpg-cli")
        for op in ops:
            src = os.path.join(work, f"{STREAM_INPUT[op]}-{size}")
            for _ in range(iterations):
                start = time.perf_counter_ns()
                sh(gpg_cli(home, fpr, op, src, out), stderr=subprocess.DEVNULL)
                ns = time.perf_counter_ns() - start
                if STREAM_INPUT[op] != "plain" and os.path.getsize(out) != size:
                    raise RunFailed(f"gpg {op} gave {os.path.getsize(out)} bytes of {size}")
                r.samples.append((label, impl, op, "cli", size, rep, ns))
        log(f"  {label:<10} {impl:<22} rep {rep}: {time.monotonic() - t0:5.1f} s")
        return
    kind, mode = impl.split()
    # The smaller sizes run warm, as in a program that has streamed before; a 1 GiB run is long
    # enough that the first one's warm-up hardly counts.
    warmup = 1 if size < GIB else 0
    cases = [f"{op}/{mode}/{size}/{iterations}/{warmup}" for op in ops]
    if kind == "bridge":
        r.run(label, impl, rep, r.stream_cmd([], home, fpr, work, cases))
    else:
        chunk = ["--stream-chunk", str(r.args.stream_chunk)] if r.args.stream_chunk else []
        r.run(label, impl, rep, r.c_cmd(home, fpr, ["--stream-dir", work, *chunk], cases))


SECTIONS = {"operations": measure_ops, "memory": measure_memory, "key listing": measure_keylist,
            "fork cost": measure_fork, "heap": measure_heap, "streaming": measure_streaming}
HEAP_COLLECTORS = ["G1", "Parallel", "Serial", "Z"]
# Live heap in MiB and the -Xmx it runs in. 8 GiB of live data needs a 12 GiB heap for the
# generational collectors' old generation (two thirds of the heap) and fits this 23 GiB machine
# only one JVM at a time; the 64 MiB figure of the same -Xmx is its reference.
HEAP_LIVE = [(64, "mx4g"), (2048, "mx4g"), (64, "mx12g"), (8192, "mx12g")]
C_BALLAST = [0, 100, 400, 1000, 2048]
LIVE_MIB = [64, 512, 2048]
HEAP_VARIANTS = [("default", ["-Xmx4g"]),
                 ("shield off", ["-Xmx4g", "-Dgpgmebridge.forkShield=false"]),
                 ("thp", ["-Xmx4g", "-XX:+UseTransparentHugePages"])]
MEMORY_VARIANTS = [("default", []),
                   ("parallel gc, 32 MiB young", ["-XX:+UseParallelGC", "-Xmn32m"]),
                   ("serial gc, 32 MiB young", ["-XX:+UseSerialGC", "-Xmn32m"])]


if __name__ == "__main__":
    main()
