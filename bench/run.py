#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
"""Measures qav2tuz against cat on generated maps, and checks the speed and memory targets.

Usage: bench/run.py [--quick] [--build DIR]

Builds an optimised tree (default build-bench), generates the maps, then reports side by side:
cat FILE > /dev/null and qav2tuz FILE > /dev/null on 1 MB and 100 MB, taking turns (median of 5
after a warm-up; MB/s, ratio to cat, peak memory), instructions per input byte under callgrind on
2 MB, start-up on a 200-line map against /bin/true, a folder tree of 10,000 maps of 200 lines
through the batch form (maps per second with the default jobs and with -j 1, against one run of
the single form per map through xargs; peak memory on 1,000 and 10,000 maps, with and without
the JSON report; a run again over the migrated tree with nothing changed, and with 100 maps
changed under --force), 100,000 maps of 200 lines in one folder (maps per second and peak memory), and
the micro-benchmarks. --quick uses small files and only shows that every
step works; the targets are then not judged.
"""
import argparse
import os
import shlex
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def sh(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def timed(commands, runs):
    """Median wall times of each command over `runs` runs after one warm-up, with stdout to
    /dev/null. The commands take turns, run by run, so that a change in the machine's load
    during the measurement weighs on all of them alike."""
    def once(args):
        start = time.perf_counter()
        subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start
    for args in commands:
        once(args)
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, args in enumerate(commands):
            times[i].append(once(args))
    return [statistics.median(t) for t in times]


def peak_kb(args):
    """Peak resident memory of one run, read by GNU time from its own child."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *args],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def instructions_per_byte(program, path):
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "callgrind.out")
        result = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", program, path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    refs = int(re.search(r"refs:\s+([\d,]+)", result.stderr).group(1).replace(",", ""))
    return refs / os.path.getsize(path)


def make_tree(root, count):
    """A folder tree of `count` maps of about 200 lines, 100 to a folder, each of its own."""
    sys.path.insert(0, HERE)
    import generate_map
    for i in range(count):
        folder = os.path.join(root, f"site{i // 100:03d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"map{i:05d}.qav"), "wb") as f:
            f.write(generate_map.generate(6000, i))


def batch_figures(program, work, count, runs):
    """Maps per second of the batch form with the default jobs and with -j 1, and of the single
    form through xargs, one process per map on as many at once as there are processors; the peak
    memory of the batch form with and without the JSON report."""
    tree = os.path.join(work, f"tree{count}")
    make_tree(tree, count)
    out = os.path.join(work, "out")
    cores = os.cpu_count() or 2

    def clean():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    batch = [program, "-d", out, tree]
    # What users write otherwise; each map into its own script, the question of an existing one
    # answered by the end of the input.
    single = ["sh", "-c", f"find {shlex.quote(tree)} -name '*.qav' -print0 | xargs -0 -P {cores} -n 1 "
              f"sh -c '{shlex.quote(program)} \"$1\" \"{out}/$(basename \"$1\" .qav).tuz\" </dev/null' _"]
    def maps_per_second(args, prepare):
        """The median speed of `runs` runs of `args`, each after `prepare`."""
        seconds = []
        for _ in range(runs):
            prepare()
            start = time.perf_counter()
            subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            seconds.append(time.perf_counter() - start)
        return count / statistics.median(seconds)

    timings = {}
    for name, args in (("batch", batch), ("batch -j 1", [program, "-d", out, "-j", "1", tree]), ("xargs", single)):
        timings[name] = maps_per_second(args, clean)
    clean()
    peak = peak_kb(batch)
    clean()
    peak_report = peak_kb([program, "-d", out, f"--report={os.path.join(work, 'report.json')}", tree])
    # Runs again over the migrated tree: nothing changed (every script compared, none written), and
    # 100 maps changed, put in place with --force as a site does once it has read the summary (the
    # maps' scripts made to differ before each run).
    changed = sorted(os.path.join(d, f) for d, _, fs in os.walk(out) for f in fs)[::max(1, count // 100)][:100]
    for name, args, prepare in (
            ("re-run", batch, lambda: None),
            ("re-run, 100 changed", [program, "--force", "-d", out, tree],
             lambda: [open(script, "wb").write(b"old\n") for script in changed])):
        timings[name] = maps_per_second(args, prepare)
    peak_rerun = peak_kb(batch)
    # A dry run over the migrated tree, 100 maps changed under --force: every map translated and
    # compared, nothing written.
    for script in changed:
        open(script, "wb").write(b"old\n")
    timings["dry run"] = maps_per_second([program, "-n", "--force", "-d", out, tree], lambda: None)
    shutil.rmtree(out)
    shutil.rmtree(tree)
    return timings, peak, peak_report, peak_rerun


def peak_limited_kb(args, limit_kb):
    """Peak resident memory of one run under an address space of `limit_kb` (ulimit -v), and its
    exit status."""
    import resource
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))
    with tempfile.NamedTemporaryFile("r") as report:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *args], preexec_fn=limit,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1]), done.returncode


def warning_peaks(program, work, warnings):
    """Peak memory of a map of `warnings` warnings: the single form, and the batch form with another
    map beside it, on one thread and four, with and without the reports and -q; and whether the
    batch form on one thread runs, and writes both scripts, within the single form's peak plus
    64 MB of address space."""
    maps = os.path.join(work, "warnings")
    os.makedirs(maps)
    with open(os.path.join(maps, "many.qav"), "wb") as f:
        f.write(b"F99 = X\n" * warnings)
    with open(os.path.join(maps, "other.qav"), "wb") as f:
        f.write(b"SET NUM-LOCK ON\n")
    out = os.path.join(work, "warnings-out")
    single = peak_kb([program, os.path.join(maps, "many.qav")])
    peaks = {}
    reports = [f"--report={os.path.join(work, 'w.json')}", f"--sarif={os.path.join(work, 'w.sarif')}"]
    for jobs in ("1", "4"):
        for name, extra in (("", []), ("-q", ["-q"]), ("reports", reports)):
            shutil.rmtree(out, ignore_errors=True)
            peaks[f"-j {jobs} {name}".strip()] = peak_kb([program, "-j", jobs, *extra, "-d", out, maps])
    shutil.rmtree(out, ignore_errors=True)
    limit = single + 64 * 1024
    limited, status = peak_limited_kb([program, "-j", "1", *reports, "-d", out, maps], limit)
    both = all(os.path.exists(os.path.join(out, name)) for name in ("many.tuz", "other.tuz"))
    shutil.rmtree(out, ignore_errors=True)
    shutil.rmtree(maps)
    return single, peaks, (limit, limited, status == 0 and both)


def flat_figures(program, work, count, runs):
    """Maps per second and peak memory of the batch form on `count` maps of about 200 lines in one
    folder (a thousand different maps, written again under new names)."""
    sys.path.insert(0, HERE)
    import generate_map
    folder = os.path.join(work, f"flat{count}")
    os.makedirs(folder)
    distinct = [generate_map.generate(6000, i) for i in range(min(count, 1000))]
    for i in range(count):
        with open(os.path.join(folder, f"map{i:06d}.qav"), "wb") as f:
            f.write(distinct[i % len(distinct)])
    out = os.path.join(work, "out")
    batch = [program, "-d", out, folder]
    seconds = []
    for _ in range(runs):
        shutil.rmtree(out, ignore_errors=True)
        start = time.perf_counter()
        subprocess.run(batch, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds.append(time.perf_counter() - start)
    shutil.rmtree(out, ignore_errors=True)
    peak = peak_kb(batch)
    shutil.rmtree(out)
    shutil.rmtree(folder)
    return count / statistics.median(seconds), peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="small files; show that it works")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    options = parser.parse_args()

    sh("cmake", "-S", ROOT, "-B", options.build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
       "-DQAV2TUZ_BENCH=ON", stdout=subprocess.DEVNULL)
    sh("cmake", "--build", options.build, "-j", str(os.cpu_count() or 2), stdout=subprocess.DEVNULL)
    program = os.path.join(options.build, "qav2tuz")
    sizes = {"small": "1M", "large": "100M", "callgrind": "2M"}
    runs = 5
    if options.quick:
        sizes = {"small": "100k", "large": "400k", "callgrind": "50k"}
        runs = 2

    work = tempfile.mkdtemp(prefix="qav2tuz-bench-")
    try:
        maps = {}
        for name, size in sizes.items():
            maps[name] = os.path.join(work, f"{name}.qav")
            sh(sys.executable, os.path.join(HERE, "generate_map.py"), size, maps[name])
        startup_map = os.path.join(work, "startup.qav")
        sh(sys.executable, os.path.join(HERE, "generate_map.py"), "6k", startup_map)  # about 200 lines

        rows = []
        for name in ("small", "large"):
            path = maps[name]
            megabytes = os.path.getsize(path) / 1e6
            cat, ours = timed([["cat", path], [program, path]], runs)
            rows.append((name, megabytes, cat, ours, peak_kb(["cat", path]), peak_kb([program, path])))
        ipb = instructions_per_byte(program, maps["callgrind"])
        true_time, startup = timed([["/bin/true"], [program, startup_map]], 30)

        print(f"{'file':>8} {'MB':>7} {'cat MB/s':>9} {'qav2tuz MB/s':>13} {'ratio':>6} {'cat KB':>7} {'peak KB':>8}")
        for name, megabytes, cat, ours, cat_kb, our_kb in rows:
            print(f"{name:>8} {megabytes:7.1f} {megabytes / cat:9.0f} {megabytes / ours:13.1f} {ours / cat:6.1f} "
                  f"{cat_kb:7d} {our_kb:8d}")
        print(f"instructions per input byte ({sizes['callgrind']}): {ipb:.1f}")
        print(f"start-up on a {sum(1 for _ in open(startup_map, 'rb'))}-line map: {startup * 1e3:.2f} ms, "
              f"/bin/true {true_time * 1e3:.2f} ms, difference {(startup - true_time) * 1e3:.2f} ms")

        counts = (200, 1000) if options.quick else (1000, 10000)
        batch = {count: batch_figures(program, work, count, 1 if options.quick else 3) for count in counts}
        for count, (rates, peak, peak_report, peak_rerun) in batch.items():
            print(f"{count} maps: batch {rates['batch']:.0f} maps/s, -j 1 {rates['batch -j 1']:.0f} maps/s, "
                  f"xargs {rates['xargs']:.0f} maps/s, batch over xargs {rates['batch'] / rates['xargs']:.1f}; "
                  f"peak memory {peak} KB, with --report {peak_report} KB")
            print(f"{count} maps again: nothing changed {rates['re-run']:.0f} maps/s, 100 changed with --force "
                  f"{rates['re-run, 100 changed']:.0f} maps/s, a dry run of that {rates['dry run']:.0f} maps/s "
                  f"(the first run {rates['batch']:.0f} maps/s); peak memory {peak_rerun} KB")
        flat_count = 2000 if options.quick else 100000
        flat_rate, flat_peak = flat_figures(program, work, flat_count, 1 if options.quick else 3)
        print(f"{flat_count} maps in one folder: batch {flat_rate:.0f} maps/s; peak memory {flat_peak} KB")

        warnings = 200000 if options.quick else 10000000
        single_peak, peaks, (limit, limited_peak, limited_ran) = warning_peaks(program, work, warnings)
        print(f"a map of {warnings} warnings and another: the single form's peak {single_peak} KB; the batch "
              f"form's " + ", ".join(f"{name} {kb} KB" for name, kb in peaks.items()) +
              f"; -j 1 with both reports under ulimit -v {limit} KB: {limited_peak} KB, "
              f"{'both scripts written' if limited_ran else 'FAILED'}")

        micro = os.path.join(options.build, "bench", "micro_bench")
        micro_args = [micro, "--benchmark_min_time=0.05" if options.quick else "--benchmark_min_time=0.5"]
        sh(*micro_args)

        if options.quick:
            return 0
        large = rows[1]
        most = batch[counts[-1]]
        targets = [
            ("the batch form at least 10 times the maps per second of xargs", most[0]["batch"] >= 10 * most[0]["xargs"]),
            ("at most 25 instructions per input byte", ipb <= 25),
            ("100 MB within 50 times cat's wall time", large[3] <= 50 * large[2]),
            ("peak memory at most 4 MB on 100 MB", large[5] <= 4096),
            ("peak memory on 100 MB within 10% of 1 MB", large[5] <= 1.1 * rows[0][5]),
            ("start-up within 1.5 ms of /bin/true", startup - true_time <= 1.5e-3),
            ("a map of 10 million warnings: the batch form within the single form's peak plus 64 MB",
             max(peaks.values()) <= single_peak + 64 * 1024 and limited_ran),
        ]
        for what, holds in targets:
            print(f"{'holds' if holds else 'MISSED':>6}  {what}")
        return 0 if all(holds for _, holds in targets) else 1
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
