"""Turns the samples of a benchmark run into the table, results.csv, samples.csv and the plot."""

import csv
import os
import platform
import subprocess
import time
from typing import NamedTuple

from run import KIB, MIB, OPS, SIZES, C_BALLAST, LIVE_MIB, HEAP_VARIANTS, MEMORY_VARIANTS, STREAM_OPS, \
    OP_SETTINGS, STREAM_SETTINGS, BINARY_BIG_ITERATIONS, fmt_size, fmt_size_stream, med, quartiles

TARGET_ALONE = 1.03
TARGET_E2E = {KIB: 1.05, 64 * MIB: 1.10}
TARGET_TRANSFER_GIBS = 2.0
TARGET_TRANSFER_SHARE = 0.10
TARGET_MEMORY = 2.5
TARGET_KEYLIST = 2.1
TARGET_KEYINFO = 1.3
GIB = 1024 ** 3


class Ratio(NamedTuple):
    """The median of the per-repetition ratios, their range, and the ratio of the pooled medians."""
    median: float
    low: float
    high: float
    pooled: float
    reps: int

    def text(self, digits=3):
        return f"{self.median:.{digits}f} [{self.low:.{digits}f}-{self.high:.{digits}f}]"


def judge(ratio, target):
    """met when every repetition's ratio is within the target, MISSED when none is, and within
    noise when their range straddles it; None without a target."""
    if target is None or ratio is None:
        return None
    if ratio.high <= target:
        return "met"
    if ratio.low > target:
        return "MISSED"
    return "within noise"


class Report:
    def __init__(self, r, args):
        self.r, self.args = r, args
        self.rows = []
        self.lines = []

    def say(self, text=""):
        self.lines.append(text)

    def stats(self, label, impl, op, mode, size):
        v = self.r.values(label, impl, op, mode, size)
        if not v:
            return None
        q1, q3 = quartiles(v)
        return {"n": len(v), "median": med(v), "p25": q1, "p75": q3}

    def ratio(self, a, b):
        """a over b, each (label, impl, op, mode, size): per repetition the ratio of the two
        medians of that repetition, then their median and range; None without a common
        repetition."""
        per = []
        for rep in sorted({s[5] for s in self.r.samples}):
            va = self.r.values(*a, rep)
            vb = self.r.values(*b, rep)
            if va and vb:
                per.append(med(va) / med(vb))
        if not per:
            return None
        return Ratio(med(per), min(per), max(per), med(self.r.values(*a)) / med(self.r.values(*b)), len(per))

    def row(self, item, metric, impl, op, mode, size, st, ref=None, ratio=None, target=None, met=None,
            value=None, unit=None, setting=None):
        mibs = (size / MIB) / (st["median"] / 1e9) if st and size and st["median"] else None
        self.rows.append({
            "item": item, "setting": setting or "", "metric": metric, "impl": impl, "op": op, "mode": mode,
            "size_bytes": size,
            "n": st["n"] if st else "", "median_ns": round(st["median"]) if st else "",
            "p25_ns": round(st["p25"]) if st else "", "p75_ns": round(st["p75"]) if st else "",
            "mib_per_s": f"{mibs:.2f}" if mibs else "", "reference": ref or "",
            "ratio": f"{ratio.median:.3f}" if ratio else "",
            "ratio_min": f"{ratio.low:.3f}" if ratio else "",
            "ratio_max": f"{ratio.high:.3f}" if ratio else "",
            "ratio_pooled": f"{ratio.pooled:.3f}" if ratio else "",
            "repetitions": ratio.reps if ratio else "",
            "value": f"{value:.3f}" if value is not None else "", "unit": unit or "",
            "target": target or "",
            "met": "" if met is None else (met if isinstance(met, str) else ("yes" if met else "NO"))})


def ms(st):
    return f"{st['median'] / 1e6:9.2f} ms [{st['p25'] / 1e6:.2f}-{st['p75'] / 1e6:.2f}]"


def verdict(met):
    return "met" if met else "MISSED"


def write(r, args, elapsed):
    rep = Report(r, args)
    say = rep.say
    say("gpgmebridge benchmarks")
    say(f"  {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {platform.node()}, {os.cpu_count()} cores, "
        f"kernel {platform.release()}, THP {open('/sys/kernel/mm/transparent_hugepage/enabled').read().strip()}")
    say(f"  {version(['gpg', '--version'])}; {version(['java', '-version'], err=True)}")
    say(f"  operations: {args.reps} alternating repetitions per setting (process groups bridge / C / C anon, order "
        f"reversed every other time), armored 64 MiB in the first {min(args.big_reps, args.reps)}; "
        f"{', '.join(f'{fmt_size(s)}: {n} timed runs' for s, n in ITER.items())} per process "
        f"({BINARY_BIG_ITERATIONS} for binary 64 MiB); listing 3 and fork() cost 2 repetitions")
    load = lambda la: "/".join(f"{x:.1f}" for x in la)  # noqa: E731
    say(f"  load average (1/5/15 min) at the start {load(args.load_start)}, at the end {load(os.getloadavg())}: "
        "figures from a busy machine spread wider and their ratios are less certain")
    say("  benchmark JVMs run WITHOUT -Xcheck:jni (it distorts timings); default JVM flags unless a row says otherwise")
    say("  figures: median [interquartile range] of all timed runs; ratios: median of the per-repetition ratios "
        "(one repetition's medians each) [their range]; results.csv also has the ratio of the pooled medians")
    say("  verdicts: met = every repetition within the target, MISSED = none, within noise = the range straddles "
        "the target")
    say("  alone = the natives on buffers filled before the clock starts; e2e = the public API's byte[] forms "
        "against C memory to memory with the same settings; always-trust encryption, one Curve25519 key")
    say("  settings: " + "; ".join(d for _, _, d in OP_SETTINGS.values()))
    say()
    ops_section(rep)
    transfer_section(rep)
    bc_section(rep)
    memory_section(rep)
    keylist_section(rep)
    fork_section(rep)
    heap_section(rep)
    streaming_section(rep)
    for name, reason in r.failures:
        say(f"NOT MEASURED: {name}: {reason}")
    say(f"total benchmark time {elapsed / 60:.1f} min")

    text = "\n".join(rep.lines) + "\n"
    print(text, end="")
    with open(os.path.join(args.out, "report.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(args.out, "results.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rep.rows[0].keys()))
        w.writeheader()
        w.writerows(rep.rows)
    with open(os.path.join(args.out, "samples.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["section", "impl", "op", "mode", "size_bytes", "repetition", "ns"])
        w.writerows(r.samples)
    plot(rep, args)
    print(f"written: {args.out}/report.txt, results.csv, samples.csv, throughput.png")


from run import ITERATIONS as ITER  # noqa: E402


def version(cmd, err=False):
    p = subprocess.run(cmd, capture_output=True, text=True)
    return ((p.stderr if err else p.stdout).splitlines() or ["?"])[0]


def ops_section(rep):
    say = rep.say
    say("1. bridge from Java / the same GPGME calls from C. C anon = C with touched ballast up to the JVM's "
        "anonymous resident size (RssAnon) of the same case, what fork() copies page tables for; the targets "
        "hold against C and against C anon")
    for part, (label, (_, _, settings)) in zip("ab", OP_SETTINGS.items()):
        say(f" 1{part}. {settings}")
        say(f"   {'op':<8} {'size':>6} {'mode':<5} {'bridge':>30} {'C':>30} {'C anon':>30}  "
            f"{'/C':>21} {'/C anon':>21}  target")
        for mode in ("alone", "e2e"):
            for size in SIZES:
                for op in OPS:
                    ops_row(rep, label, op, mode, size)
    say()


def ops_row(rep, label, op, mode, size):
    j = rep.stats(label, "bridge", op, mode, size)
    c = rep.stats(label, "c", op, mode, size)
    a = rep.stats(label, "c-anon", op, mode, size)
    if not (j and c):
        return
    case = (op, mode, size)
    rc = rep.ratio((label, "bridge", *case), (label, "c", *case))
    ra = rep.ratio((label, "bridge", *case), (label, "c-anon", *case)) if a else None
    target = TARGET_ALONE if mode == "alone" else TARGET_E2E.get(size)
    mc, ma = judge(rc, target), judge(ra, target)
    tgt = f"<= {target}: vs C {mc}, vs C anon {ma or 'not measured'}" if target else "(no target)"
    atext = ms(a) if a else ""
    artext = ra.text() if ra else ""
    rep.say(f"   {op:<8} {fmt_size(size):>6} {mode:<5} {ms(j):>30} {ms(c):>30} {atext:>30}  "
            f"{rc.text():>21} {artext:>21}  {tgt}")
    for impl, st in (("bridge", j), ("c", c), ("c-anon", a)):
        if st:
            rep.row("1", "time", impl, op, mode, size, st, setting=label)
    rep.row("1", "ratio", "bridge", op, mode, size, j, "c", rc, f"<={target}" if target else None, mc,
            setting=label)
    if ra:
        rep.row("1", "ratio", "bridge", op, mode, size, j, "c-anon", ra, f"<={target}" if target else None, ma,
                setting=label)


def transfer_section(rep):
    say = rep.say
    label = "ops-binary"
    o = rep.stats(label, "bridge", "transfer-out", "alone", 64 * MIB)
    i = rep.stats(label, "bridge", "transfer-in", "alone", 64 * MIB)
    enc = rep.stats(label, "bridge", "encrypt", "e2e", 64 * MIB)
    dec = rep.stats(label, "bridge", "decrypt", "e2e", 64 * MIB)
    if not (o and i and enc and dec):
        return
    say("2. stream transfer of a 64 MiB buffer through 1 KiB chunks (bridge: GnuPGData natives with a "
        "ByteArrayOutputStream / ByteArrayInputStream; C: the same 1 KiB gpgme_data_read / gpgme_data_write "
        "calls without Java)")
    share = (o["median"] + i["median"]) / (enc["median"] + dec["median"])
    gib = lambda st: (64 * MIB / GIB) / (st["median"] / 1e9)  # noqa: E731
    for name, op, st in (("buffer -> OutputStream", "transfer-out", o), ("InputStream -> buffer", "transfer-in", i)):
        met = gib(st) >= TARGET_TRANSFER_GIBS
        c = rep.stats(label, "c", op, "alone", 64 * MIB)
        r = rep.ratio((label, "bridge", op, "alone", 64 * MIB), (label, "c", op, "alone", 64 * MIB)) if c else None
        ctext = f"   C {gib(c):5.2f} GiB/s, bridge / C {r.text(2)}" if r else ""
        say(f"   {name:<24} {ms(st)}  {gib(st):5.2f} GiB/s   target >= {TARGET_TRANSFER_GIBS} GiB/s: "
            f"{verdict(met)}{ctext}")
        rep.row("2", "transfer", "bridge", op, "alone", 64 * MIB, st, value=gib(st), unit="GiB/s",
                target=f">={TARGET_TRANSFER_GIBS} GiB/s", met=met, setting=label)
        if c:
            rep.row("2", "transfer", "c", op, "alone", 64 * MIB, c, value=gib(c), unit="GiB/s", setting=label)
            rep.row("2", "ratio", "bridge", op, "alone", 64 * MIB, st, "c", r, setting=label)
    for op, what in (("memcpy-fresh", "into fresh memory"), ("memcpy-warm", "into resident memory")):
        c = rep.stats(label, "c", op, "alone", 64 * MIB)
        if c:
            say(f"   machine: memcpy of 64 MiB {what:<21} {ms(c)}  {gib(c):5.2f} GiB/s")
            rep.row("2", "machine", "c", op, "alone", 64 * MIB, c, value=gib(c), unit="GiB/s", setting=label)
    say(f"   out + in = {share * 100:.1f} % of a 64 MiB binary byte[] encrypt + decrypt round trip "
        f"({(enc['median'] + dec['median']) / 1e6:.0f} ms)   target < 10 %: {verdict(share < TARGET_TRANSFER_SHARE)}")
    rep.row("2", "transfer share", "bridge", "out+in / (encrypt+decrypt e2e)", "alone", 64 * MIB, None,
            value=share * 100, unit="%", target="<10 %", met=share < TARGET_TRANSFER_SHARE, setting=label)
    say()


def bc_section(rep):
    say = rep.say
    if not any(rep.stats(label, "bridge", "bc-encrypt", "e2e", KIB) for label in OP_SETTINGS):
        return
    say("3. bridge (public API, byte[] to byte[]) against Bouncy Castle 1.72 OpenPGP in the same JVM (JDK AES), "
        "with the same settings; ratio = bridge / Bouncy Castle")
    for part, (label, (_, _, settings)) in zip("ab", OP_SETTINGS.items()):
        say(f" 3{part}. {settings}")
        say(f"   {'op':<8} {'size':>6} {'bridge':>30} {'MiB/s':>8} {'Bouncy Castle':>30} {'MiB/s':>8}  "
            f"{'ratio':>21}")
        for size in (KIB, 64 * MIB):
            for op in OPS:
                j = rep.stats(label, "bridge", op, "e2e", size)
                b = rep.stats(label, "bridge", "bc-" + op, "e2e", size)
                if not (j and b):
                    continue
                r = rep.ratio((label, "bridge", op, "e2e", size), (label, "bridge", "bc-" + op, "e2e", size))
                jm, bm = (size / MIB) / (j["median"] / 1e9), (size / MIB) / (b["median"] / 1e9)
                met = judge(r, 1.0) if size == 64 * MIB else None
                tgt = f"   target (64 MiB) bridge at least as fast: {met}" if met else ""
                say(f"   {op:<8} {fmt_size(size):>6} {ms(j):>30} {jm:8.2f} {ms(b):>30} {bm:8.2f}  {r.text():>21}{tgt}")
                rep.row("3", "time", "bouncycastle", op, "e2e", size, b, setting=label)
                rep.row("3", "ratio", "bridge", op, "e2e", size, j, "bouncycastle", r,
                        target="<=1 at 64 MiB" if size == 64 * MIB else None, met=met, setting=label)
    say()


def memory_section(rep):
    say = rep.say
    rows = [s for s in rep.r.samples if s[0] == "memory"]
    if not rows:
        return
    say("4. peak resident memory of a 64 MiB byte[] encrypt + decrypt round trip through the public API, armored "
        "settings, fresh JVM: growth from the payload in hand to the peak (VmHWM after clear_refs), the caller's message and "
        "result arrays included")
    for variant, flags in MEMORY_VARIANTS:
        v = [s[6] for s in rows if s[1] == "bridge " + variant and s[3] == "peak"]
        held = [s[6] for s in rows if s[1] == "bridge " + variant and s[3] == "caller"]
        if not v:
            continue
        per = med(v) / (64 * MIB)
        met = per <= TARGET_MEMORY
        say(f"   JVM flags {' '.join(flags) or '(default)':<30} {med(v) / MIB:7.1f} MiB = {per:.2f} x payload "
            f"[{min(v) / (64 * MIB):.2f}-{max(v) / (64 * MIB):.2f}]   target <= {TARGET_MEMORY} x: {verdict(met)}"
            f"   (of which the caller's message and result arrays: {med(held) / (64 * MIB):.2f} x)")
        rep.row("4", "peak rss / payload", "bridge " + variant, "roundtrip", "e2e", 64 * MIB, None,
                value=per, unit="x payload", target=f"<={TARGET_MEMORY}", met=met)
    say()


def keylist_section(rep):
    say = rep.say
    j = rep.stats("keylist", "bridge", "keylist", "alone", 0)
    c = rep.stats("keylist", "c", "keylist", "alone", 0)
    if not (j and c):
        return
    ratio = rep.ratio(("keylist", "bridge", "keylist", "alone", 0), ("keylist", "c", "keylist", "alone", 0))
    met = judge(ratio, TARGET_KEYLIST)
    say(f"5. listing {getattr(rep.r, 'listed_keys', '?')} keys with signatures (each key released afterwards)")
    say(f"   bridge (two passes, GnuPGKey objects) {ms(j)}   one GPGME pass from C {ms(c)}")
    say(f"   ratio {ratio.text()}   target <= {TARGET_KEYLIST}: {met}")
    a = rep.stats("keylist", "bridge", "keylist-api", "alone", 0)
    if a:
        ra = rep.ratio(("keylist", "bridge", "keylist-api", "alone", 0), ("keylist", "c", "keylist", "alone", 0))
        say(f"   public API listKeys() with each key closed {ms(a)}   / C {ra.text()}")
        rep.row("5", "time", "bridge api", "keylist-api", "alone", 0, a)
        rep.row("5", "ratio", "bridge api", "keylist-api", "alone", 0, a, "c", ra)
    k = rep.stats("keylist", "bridge", "keylist-keyinfo", "alone", 0)
    if a and k:
        kr = rep.ratio(("keylist", "bridge", "keylist-keyinfo", "alone", 0),
                       ("keylist", "bridge", "keylist-api", "alone", 0))
        kmet = judge(kr, TARGET_KEYINFO)
        say(f"   public API listKeyInfo() with signatures, every field copied {ms(k)}   / listKeys() {kr.text()}"
            f"   target <= {TARGET_KEYINFO}: {kmet}")
        rep.row("5", "time", "bridge api", "keylist-keyinfo", "alone", 0, k)
        rep.row("5", "ratio", "bridge api", "keylist-keyinfo", "alone", 0, k, "keylist-api", kr,
                f"<={TARGET_KEYINFO}", kmet)
    rep.row("5", "time", "bridge", "keylist", "alone", 0, j)
    rep.row("5", "time", "c", "keylist", "alone", 0, c)
    rep.row("5", "ratio", "bridge", "keylist", "alone", 0, j, "c", ratio, f"<={TARGET_KEYLIST}", met)
    say()


def fork_section(rep):
    say = rep.say
    if not any(s[0] == "fork" for s in rep.r.samples):
        return
    say("fork() cost: 1 KiB encrypt, operation alone, armored settings, against the size of the process (GPGME "
        "forks once per operation)")
    impls = sorted({s[1] for s in rep.r.samples if s[0] == "fork"}, key=fork_order)
    for impl in impls:
        st = rep.stats("fork", impl, "encrypt", "alone", KIB)
        rss = [v.get(("encrypt", "alone", KIB), (0, 0))[1] for (lab, im, _), v in rep.r.rss.items()
               if lab == "fork" and im == impl]
        rss = [x for x in rss if x]
        fx = rep.stats("fork", impl, "forkexec", "alone", 0)
        fxt = f"   fork+exec+wait alone {fx['median'] / 1e6:6.2f} ms" if fx else ""
        say(f"   {impl:<36} {ms(st)}   anonymous resident {med(rss) / 1024 if rss else 0:6.0f} MiB{fxt}")
        if fx:
            rep.row("fork", "time", impl, "forkexec", "alone", 0, fx)
        rep.row("fork", "time", impl, "encrypt", "alone", KIB, st,
                value=med(rss) / 1024 if rss else None, unit="resident MiB")
    say()


TARGET_STREAM = 1.05
TARGET_FILE = 1.05
TARGET_GROWTH_MIB = 64


def streaming_section(rep):
    labels = [label for label in STREAM_SETTINGS if any(x[0] == label for x in rep.r.samples)]
    lines = getattr(rep.r, "stream_lines", [])
    if not labels and not lines:
        return
    say = rep.say
    say("streaming: the stream and file forms on files of random bytes, binary (armor and text mode off), normal "
        "signatures; stream = Files.newInputStream/newOutputStream into the stream forms against C with callback "
        "data objects on the same files, gathering GPGME's reads and writes into the bridge's 64 KiB chunks "
        "(cbs, GPGME asked for I/O in chunks of that size as the bridge asks); file = the Path forms against gpg "
        "on the command line with the same files and flags (cli), and against C with descriptor data objects "
        "(fd); " + getattr(rep.r, "stream_rows_place", "files on the disk") + "; one process per implementation "
        "and size, order reversed every other repetition; below 1 GiB each process runs every operation once "
        "untimed first, as a long-running program has")
    for label in labels:
        say(" uncompressed (compress-algo none in the home)" if label == "streaming"
            else " compressed as gpg does by default (ZLIB)")
        say(f"   {'op':<10} {'size':>6} {'bridge stream':>30} {'C cbs':>30} {'ratio':>21}  {'bridge file':>30} "
            f"{'gpg cli':>30} {'ratio':>21}  {'file / C fd':>21}")
        for size in sorted({x[4] for x in rep.r.samples if x[0] == label}):
            for op in STREAM_OPS:
                stream_row(rep, label, op, size)
    for line in lines:
        f = line.split()
        if f and f[0] == "roundtrip":
            size, same, enc, dec, b_enc, p_enc, b_dec, p_dec, msg = map(int, f[1:10])
            growth = max(p_enc - b_enc, p_dec - b_dec) / 1024
            met = same == 1 and growth <= TARGET_GROWTH_MIB
            say(f"   {fmt_size_stream(size)} encrypt then decrypt through the stream forms, uncompressed (generated "
                f"bytes in, a digest out, the {msg / MIB:.0f} MiB message in a file): "
                f"{'byte-exact' if same else 'OUTPUT DIFFERS'}; "
                f"encrypt {enc / 1e9:.1f} s ({size / MIB / (enc / 1e9):.0f} MiB/s), resident {b_enc // 1024} MiB "
                f"before, peak {p_enc // 1024} MiB (+{(p_enc - b_enc) // 1024}); decrypt {dec / 1e9:.1f} s "
                f"({size / MIB / (dec / 1e9):.0f} MiB/s), {b_dec // 1024} MiB before, peak {p_dec // 1024} MiB "
                f"(+{(p_dec - b_dec) // 1024})   target byte-exact and peak <= before + {TARGET_GROWTH_MIB} MiB: "
                f"{verdict(met)}")
            rep.row("streaming", "round trip peak growth", "bridge stream", "encrypt+decrypt", "stream", size, None,
                    value=growth, unit="MiB", target=f"byte-exact, <=+{TARGET_GROWTH_MIB} MiB", met=met,
                    setting="streaming")
        elif f and f[0] == "expand":
            size, msg, got, ns, before, peak = map(int, f[1:7])
            growth = (peak - before) / 1024
            met = got == size and growth <= TARGET_GROWTH_MIB
            say(f"   a {msg / KIB:.0f} KiB compressed message expanding to {fmt_size_stream(size)}, decrypted into a "
                f"counting stream without a limit: {got / MIB:.0f} MiB out in {ns / 1e9:.1f} s, resident "
                f"{before // 1024} MiB before, peak {peak // 1024} MiB (+{(peak - before) // 1024})   target whole "
                f"output, constant memory: {verdict(met)}")
            rep.row("streaming", "expansion peak growth", "bridge stream", "decrypt", "stream", size, None,
                    value=growth, unit="MiB", target="whole output, constant memory", met=met,
                    setting="streaming-compressed")
        elif f and f[0] == "limited":
            limit, got, ns, stopped, engines, children = map(int, f[1:7])
            met = stopped == 1 and engines == 0 and children == 0
            say(f"   the same with an output limit of {fmt_size_stream(limit)}: "
                f"{'OutputLimitException' if stopped else 'NOT STOPPED'} after {got / MIB:.0f} MiB in "
                f"{ns / 1e9:.2f} s (\"{' '.join(f[7:])}\"); gpg engines of the home left: {engines}, gpg children "
                f"of the JVM: {children}   target a clear exception, no engine left: {verdict(met)}")
            rep.row("streaming", "limit", "bridge stream", "decrypt", "stream", limit, None, value=got / MIB,
                    unit="MiB out", target="OutputLimitException, no engine left", met=met,
                    setting="streaming-compressed")
    say()


def stream_row(rep, label, op, size):
    js = rep.stats(label, "bridge stream", op, "stream", size)
    cc = rep.stats(label, "c cbs", op, "cbs", size)
    jf = rep.stats(label, "bridge file", op, "file", size)
    cl = rep.stats(label, "gpg cli", op, "cli", size)
    fd = rep.stats(label, "c fd", op, "fd", size)
    if not (js and cc and jf and cl):
        return
    rs = rep.ratio((label, "bridge stream", op, "stream", size), (label, "c cbs", op, "cbs", size))
    rf = rep.ratio((label, "bridge file", op, "file", size), (label, "gpg cli", op, "cli", size))
    rfd = rep.ratio((label, "bridge file", op, "file", size), (label, "c fd", op, "fd", size)) if fd else None
    ms_ = judge(rs, TARGET_STREAM)
    mf = judge(rf, TARGET_FILE) if size >= 1024 * MIB else None
    fdtext = rfd.text() if rfd else ""
    rep.say(f"   {op:<10} {fmt_size_stream(size):>6} {ms(js):>30} {ms(cc):>30} {rs.text():>21}  {ms(jf):>30} "
            f"{ms(cl):>30} {rf.text():>21}  {fdtext:>21}  stream <= {TARGET_STREAM}: {ms_}"
            + (f", file <= {TARGET_FILE}: {mf}" if mf is not None else ""))
    for impl, mode, st in (("bridge stream", "stream", js), ("c cbs", "cbs", cc), ("bridge file", "file", jf),
                           ("gpg cli", "cli", cl), ("c fd", "fd", fd)):
        if st:
            rep.row("streaming", "time", impl, op, mode, size, st, setting=label)
    rep.row("streaming", "ratio", "bridge stream", op, "stream", size, js, "c cbs", rs, f"<={TARGET_STREAM}", ms_,
            setting=label)
    rep.row("streaming", "ratio", "bridge file", op, "file", size, jf, "gpg cli", rf,
            f"<={TARGET_FILE}" if mf is not None else None, mf, setting=label)
    if rfd:
        rep.row("streaming", "ratio", "bridge file", op, "file", size, jf, "c fd", rfd, setting=label)


TARGET_HEAP = 1.2
TARGET_JVM_VS_C = 1.2


def heap_section(rep):
    """The targets on the per-operation cost of the JVM's size: live heap against 64 MiB, and a
    JVM against the small C program, per collector."""
    impls = {s[1] for s in rep.r.samples if s[0] == "heap"}
    if not impls:
        return
    say = rep.say
    say("heap: 1 KiB encrypt, operation alone, armored settings, against the JVM's live heap and collector (fork "
        "shield on unless a row says off)")

    def ratio_row(a, b, target, what):
        sa = rep.stats("heap", a, "encrypt", "alone", KIB)
        sb = rep.stats("heap", b, "encrypt", "alone", KIB)
        if not sa or not sb:
            return
        ratio = rep.ratio(("heap", a, "encrypt", "alone", KIB), ("heap", b, "encrypt", "alone", KIB))
        met = judge(ratio, target)
        tail = f"   target <= {target}: {met}" if target else ""
        say(f"   {what:<52} {sa['median'] / 1e6:7.2f} / {sb['median'] / 1e6:6.2f} ms: {ratio.text(2)}{tail}")
        rep.row("heap", "ratio", a, "encrypt", "alone", KIB, sa, b, ratio, f"<={target}" if target else None, met)

    for impl in sorted(impls):
        rep.row("heap", "time", impl, "encrypt", "alone", KIB, rep.stats("heap", impl, "encrypt", "alone", KIB))
    for gc in ("G1", "Parallel", "Serial", "Z"):
        ratio_row(f"bridge {gc} default JVM", "c", TARGET_JVM_VS_C, f"{gc}: default JVM / C")
        ratio_row(f"bridge {gc} mx4g live 2048 MiB", f"bridge {gc} mx4g live 64 MiB", TARGET_HEAP,
                  f"{gc}: 2 GiB live / 64 MiB (-Xmx4g)")
        ratio_row(f"bridge {gc} mx12g live 8192 MiB", f"bridge {gc} mx12g live 64 MiB", TARGET_HEAP,
                  f"{gc}: 8 GiB live / 64 MiB (-Xmx12g)")
    for live, xmx in (("2048", "mx4g"), ("8192", "mx12g")):
        ratio_row(f"bridge G1 {xmx} live {live} MiB shield off", f"bridge G1 {xmx} live 64 MiB shield off", None,
                  f"G1, shield off: {int(live) // 1024} GiB live / 64 MiB")
        ratio_row(f"bridge G1 {xmx} live {live} MiB shield off", f"bridge G1 {xmx} live {live} MiB", None,
                  f"G1 {int(live) // 1024} GiB live: shield off / on")
    for impl in sorted(impls, key=lambda i: (i != "c", i)):
        say(f"   {impl:<52} {ms(rep.stats('heap', impl, 'encrypt', 'alone', KIB))}")
    say()


def fork_order(impl):
    parts = impl.split()
    try:
        num = int(parts[1].lstrip("+")) if parts[0] == "c" else int(parts[2])
    except (IndexError, ValueError):
        num = 0
    return (parts[0], num, impl)


def plot(rep, args):
    series = [("bridge", "alone", "bridge, operation alone"), ("c", "alone", "C, operation alone"),
              ("c-anon", "alone", "C grown by the JVM's anonymous memory, alone"), ("bridge", "e2e", "bridge, byte[] to byte[]"),
              ("c", "e2e", "C, memory to memory"), ("bc", "e2e", "Bouncy Castle, byte[] to byte[]")]
    dat = os.path.join(args.out, "throughput.dat")
    with open(dat, "w") as f:
        for op in OPS:
            for impl, mode, _ in series:
                f.write(f"# {op} {impl} {mode}\n")
                for size in SIZES:
                    st = (rep.stats("ops-binary", "bridge", "bc-" + op, "e2e", size) if impl == "bc"
                          else rep.stats("ops-binary", impl, op, mode, size))
                    if st:
                        f.write(f"{size} {(size / MIB) / (st['median'] / 1e9):.6g}\n")
                f.write("\n\n")
    gp = os.path.join(args.out, "throughput.gp")
    png = os.path.join(args.out, "throughput.png")
    with open(gp, "w") as f:
        f.write(f'set terminal pngcairo size 1400,1000 font ",10"\nset output "{png}"\n')
        f.write("set logscale xy\nset xrange [700:1.2e8]\n"
                'set xtics ("1 KiB" 1024, "1 MiB" 1048576, "64 MiB" 67108864)\n'
                'set xlabel "payload"\nset ylabel "throughput (MiB/s)"\nset grid\nset key right bottom\n')
        f.write('set multiplot layout 2,2 title "gpgmebridge against C (GPGME) and Bouncy Castle: '
                'throughput against payload size, binary"\n')
        for k, op in enumerate(OPS):
            f.write(f'set title "{op}"\nplot ')
            f.write(", ".join(f'"{dat}" index {k * len(series) + i} with linespoints lw 2 title "{t}"'
                              for i, (_, _, t) in enumerate(series)))
            f.write("\n")
        f.write("unset multiplot\n")
    p = subprocess.run(["gnuplot", gp], capture_output=True, text=True)
    if p.returncode != 0:
        print("gnuplot failed:", p.stderr)
