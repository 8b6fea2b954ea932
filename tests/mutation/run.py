#!/usr/bin/env python3
"""Runs the mutants of mutants.py: each one fault put into the code, the tree
built and the tests named for it run. A mutant is killed when a test fails,
survives when they all pass, and is stillborn when it does not build.

    tests/mutation/run.py [--only TEXT] [--tree host|mingw] [--jobs N]

It works in a worktree of its own at HEAD (build/mutation/worktree), so the
checkout stays as it is; the trees are built there once and again for each
mutant. It prints one line a mutant and the score, and exits 0."""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(Path(__file__).resolve().parent))
from mutants import MUTANTS  # noqa: E402

WORK = REPO / "build" / "mutation"
TREE = WORK / "worktree"


def run(command, cwd, timeout=3600) -> bool:
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, timeout=timeout)
    return result.returncode == 0


def worktree() -> None:
    if TREE.exists():
        subprocess.run(["git", "worktree", "remove", "--force", str(TREE)], cwd=REPO,
                       check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(TREE, ignore_errors=True)
    WORK.mkdir(parents=True, exist_ok=True)
    subprocess.run(["git", "worktree", "add", "--detach", str(TREE), "HEAD"], cwd=REPO,
                   check=True, stdout=subprocess.DEVNULL)


def build(tree: str) -> bool:
    if not (TREE / "build" / tree / "build.ninja").exists():
        if not run(["cmake", "--preset", tree], TREE):
            return False
    return run(["cmake", "--build", "--preset", tree], TREE)


def tests_pass(mutant, jobs: int) -> bool:
    if mutant.tree == "host":
        binary = TREE / "build" / "host" / "tests" / "unit" / "unit_tests"
        return run([str(binary), f"--gtest_filter={mutant.tests}"], TREE)
    return run(["ctest", "--test-dir", "build/mingw", "--no-tests=error", "-R", mutant.tests,
                "-j", str(jobs)], TREE)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", help="the mutants whose name holds this text")
    parser.add_argument("--tree", choices=("host", "mingw"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()
    chosen = [m for m in MUTANTS if (not args.only or args.only in m.name)
              and (not args.tree or m.tree == args.tree)]
    worktree()
    for tree in sorted({m.tree for m in chosen}):
        if not build(tree):
            print(f"the {tree} tree does not build unchanged")
            return 1
    killed = survived = stillborn = 0
    for mutant in chosen:
        source = TREE / mutant.file
        text = source.read_text()
        if text.count(mutant.old) != 1:
            print(f"MISSING   {mutant.name}: the text to change is not there once")
            stillborn += 1
            continue
        source.write_text(text.replace(mutant.old, mutant.new))
        try:
            if not build(mutant.tree):
                verdict = "STILLBORN"
                stillborn += 1
            elif tests_pass(mutant, args.jobs):
                verdict = "SURVIVED"
                survived += 1
            else:
                verdict = "killed"
                killed += 1
        finally:
            source.write_text(text)
        print(f"{verdict:9} {mutant.name}" + (f"  ({mutant.note})" if mutant.note else ""),
              flush=True)
    for tree in sorted({m.tree for m in chosen}):
        build(tree)  # back to the code as it is
    total = killed + survived
    print(f"\n{killed} of {total} mutants killed, {survived} survived, {stillborn} stillborn")
    return 0


if __name__ == "__main__":
    sys.exit(main())
