#!/usr/bin/env python3
"""Runs one velor-cli request with the Linux program and the Windows one (under Wine) and checks
that both give the same exit code and the same JSON, times left out (they differ from run to run).

  same_answer.py LINUX_LINK WINDOWS_LINK -- ARGS...

The commands come from the environment: VELOR_CLI_LINUX (a path) and VELOR_CLI_WINDOWS (a command
line, e.g. "wine Z:/.../velor-cli.exe"). --link and --json are added here.
"""
import json
import os
import shlex
import subprocess
import sys
import time


# Keys whose text is the system's own words (a missing port is named differently on each).
IGNORED = set(filter(None, os.environ.get("VELOR_IGNORE_KEYS", "").split(",")))


def strip_times(value, drop_link):
    if isinstance(value, dict):
        return {k: strip_times(v, drop_link) for k, v in value.items()
                if not (k == "ms" or k.endswith("Ms") or k in IGNORED or (drop_link and k == "link"))}
    if isinstance(value, list):
        return [strip_times(v, drop_link) for v in value]
    return value


def run(command, link, args):
    p = subprocess.run(command + ["--link", link, "--json"] + args, capture_output=True, timeout=180)
    # The gateway takes one client at a time, as a real one does: let it see this one leave.
    time.sleep(0.5)
    out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n").strip()
    try:
        answer = json.loads(out.splitlines()[-1]) if out else None
    except json.JSONDecodeError:
        answer = None
    return p.returncode, answer, out, p.stderr.decode("utf-8", "replace")


def main():
    linux_link, windows_link = sys.argv[1], sys.argv[2]
    args = sys.argv[sys.argv.index("--") + 1:]
    linux = [os.environ["VELOR_CLI_LINUX"]]
    windows = shlex.split(os.environ["VELOR_CLI_WINDOWS"])
    l_code, l_json, l_out, l_err = run(linux, linux_link, args)
    w_code, w_json, w_out, w_err = run(windows, windows_link, args)
    drop_link = linux_link != windows_link
    name = " ".join(args)
    ok = True
    if l_json is None or w_json is None:
        print(f"FAIL {name}: no JSON (linux: {l_out!r} {l_err!r}; windows: {w_out!r} {w_err!r})")
        ok = False
    elif l_code != w_code:
        print(f"FAIL {name}: exit {l_code} on Linux, {w_code} under Wine\n  {l_json}\n  {w_json}")
        ok = False
    elif strip_times(l_json, drop_link) != strip_times(w_json, drop_link):
        print(f"FAIL {name}: different answers\n  linux:   {l_json}\n  windows: {w_json}")
        ok = False
    else:
        print(f"ok   {name} (exit {w_code}): {json.dumps(w_json, ensure_ascii=False)[:160]}")
    expected = os.environ.get("VELOR_EXPECT_EXIT")
    if ok and expected is not None and str(w_code) != expected:
        print(f"FAIL {name}: exit {w_code}, expected {expected}")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
