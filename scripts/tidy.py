"""clang-tidy over the files of a compile database that match the given paths.

Usage: tidy.py BUILD_DIR CACHE_DIR PATH... (CACHE_DIR empty: no cache). A path
that names a folder matches every file under it. Prints the findings and exits 1
when there are any, 0 otherwise.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def preprocess_command(entry):
    """The entry's compile command with -E to standard output, no dependency files."""
    args = entry.get("arguments") or shlex.split(entry["command"])
    if os.path.basename(args[0]) == "ccache":
        args = args[1:]
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-E", "-P", "-o", "-"]


def key_of(entry, fixed, root):
    """What clang-tidy's findings on the entry depend on, without the clone's own
    folder (so that another clone of the same sources finds the same key)."""
    pre = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True)
    if pre.returncode != 0:
        return None
    h = hashlib.sha256(fixed)
    h.update(entry.get("command", " ".join(entry.get("arguments", []))).replace(root, "@").encode())
    h.update(pre.stdout.replace(root.encode(), b"@"))
    return h.hexdigest()


def main():
    build, cache, paths = sys.argv[1], sys.argv[2], [os.path.abspath(p) for p in sys.argv[3:]]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    wanted = []
    seen = set()
    for e in entries:
        file = os.path.abspath(os.path.join(e["directory"], e["file"]))
        if file in seen or "_autogen" in file:
            continue
        if any(file == p or file.startswith(p.rstrip("/") + "/") for p in paths):
            seen.add(file)
            wanted.append((file, e))
    root = os.getcwd()
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout
    with open(".clang-tidy", "rb") as f:
        fixed = version + f.read()
    if cache:
        os.makedirs(cache, exist_ok=True)

    def check(item):
        file, entry = item
        key = key_of(entry, fixed, root) if cache else None
        if key and os.path.exists(os.path.join(cache, key)):
            return file, 0, "", True
        run = subprocess.run(["clang-tidy", "-quiet", "-p", build, file], capture_output=True, text=True)
        text = "\n".join(
            line for line in (run.stdout + run.stderr).splitlines()
            if not line.endswith(("warnings generated.", "warning generated."))
            and not line.startswith(("Suppressed ", "Use -header-filter"))
        )
        if run.returncode == 0 and key:
            open(os.path.join(cache, key), "w").close()
        return file, run.returncode, text, False

    failed = 0
    cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for file, code, text, hit in pool.map(check, wanted):
            cached += hit
            if code != 0:
                failed += 1
                print(text.strip() or f"{file}: clang-tidy failed", flush=True)
    print(f"tidy: {len(wanted)} files, {cached} unchanged since a clean run")
    if failed:
        print(f"tidy: findings in {failed} files")
        return 1
    print("tidy: no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
