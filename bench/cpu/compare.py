#!/usr/bin/env python3
"""cpu_bench of this tree's core against an older commit's, in one run.

    python3 bench/cpu/compare.py --base COMMIT [--cores 2] [--runs 5] [--jobs 2]

Builds four cpu_bench programs from bench/cpu/compare/CMakeLists.txt, each with
this tree's benchmark: the core of COMMIT and the core of this working tree, each
with and without link-time optimisation. Then runs them in turn, pinned to the
first of --cores, --runs rounds of all four (each round runs the builds in a new
order), and prints for every workload the median rate of each build, the ratios
of this tree to COMMIT, and how much slower each tree is without LTO.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tarfile
import io

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROJECT = os.path.join(ROOT, "bench", "cpu", "compare")


def run(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def extract_base(commit, dest):
    """The commit's src/ (the core and the hooks' header) under dest."""
    archive = subprocess.run(["git", "-C", ROOT, "archive", "--format=tar", commit, "src"],
                             check=True, capture_output=True).stdout
    os.makedirs(dest, exist_ok=True)
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        tar.extractall(dest)


def build(source, lto, label, out, jobs, pin):
    run(["cmake", "-S", PROJECT, "-B", out, f"-DCORE_SOURCE={source}",
         f"-DVEXMOOR_LTO={'ON' if lto else 'OFF'}", f"-DBUILD_LABEL={label}"],
        stdout=subprocess.DEVNULL)
    run(["taskset", "-c", pin, "cmake", "--build", out, "-j", str(jobs), "--target", "cpu_bench"],
        stdout=subprocess.DEVNULL)
    return os.path.join(out, "cpu_bench")


def measure(program, core):
    """One run of every workload: {workload: rate}, instructions (or bytes) a second."""
    out = subprocess.run(["taskset", "-c", core, program, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        name = b["name"].removeprefix("BM_").removesuffix("/real_time")
        rates[name] = b["instr"]
        if "bytes_per_second" in b:
            rates[name + " bytes"] = b["bytes_per_second"]
    return rates


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--base", required=True, help="the commit to compare against")
    ap.add_argument("--cores", default=None, help="cores to build on and to run on (the first); "
                    "default: the first this process may use")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--out", default=os.path.join(ROOT, "build-compare"))
    args = ap.parse_args()
    cores = args.cores or str(min(os.sched_getaffinity(0)))
    core = cores.split(",")[0].split("-")[0]

    # The commit the name stands for, never an option of git's.
    base = subprocess.run(["git", "-C", ROOT, "rev-parse", "--verify", "--short", "--end-of-options",
                           args.base + "^{commit}"], check=True, capture_output=True, text=True).stdout.strip()
    base_src = os.path.join(args.out, f"base-{base}")
    extract_base(base, base_src)
    builds = {}
    for tree, source in ((f"base {base}", base_src), ("this tree", ROOT)):
        for lto in (True, False):
            name = f"{tree}, {'LTO' if lto else 'no LTO'}"
            out = os.path.join(args.out, ("base" if source != ROOT else "tree") + ("-lto" if lto else "-nolto"))
            print(f"building {name}", flush=True)
            builds[name] = build(source, lto, name, out, args.jobs, cores)

    names = list(builds)
    samples = {n: [] for n in names}
    for r in range(args.runs):
        order = names[r % len(names):] + names[:r % len(names)]
        for n in order:
            print(f"round {r + 1}/{args.runs}: {n}", flush=True)
            samples[n].append(measure(builds[n], core))

    workloads = list(samples[names[0]][0])
    median = {n: {w: statistics.median(s[w] for s in samples[n]) for w in workloads} for n in names}
    def shown(w, rate):  # instructions in millions a second, LDIR's bytes in GB/s
        return f"{rate / 1e9:.2f} GB/s" if w.endswith("bytes") else f"{rate / 1e6:.0f} M/s"

    print(f"\nmedians of {args.runs} runs, pinned to core {core}")
    print(f"{'workload':<20}" + "".join(f"{n:>24}" for n in names))
    for w in workloads:
        print(f"{w:<20}" + "".join(f"{shown(w, median[n][w]):>24}" for n in names))
    b_lto, b_no, t_lto, t_no = names
    print(f"\n{'workload':<20}{'tree/base LTO':>16}{'tree/base no LTO':>18}"
          f"{'base LTO/no LTO':>18}{'tree LTO/no LTO':>18}")
    for w in workloads:
        m = {n: median[n][w] for n in names}
        print(f"{w:<20}{m[t_lto] / m[b_lto]:>15.2f}x{m[t_no] / m[b_no]:>17.2f}x"
              f"{m[b_lto] / m[b_no]:>17.2f}x{m[t_lto] / m[t_no]:>17.2f}x")


if __name__ == "__main__":
    main()
