#!/usr/bin/env python3
"""Install benchmark: xpack against tar and gzip on the same files, in one run.

Makes 2,000 files and 200 MiB of mixed content (text, random bytes and
structured binary data, sizes from a few bytes to several MiB, in 40
folders), then three times each: builds a package with `xpack build` and a
.tar.gz with `tar -czf` (gzip's default level 6), installs the package with
`xpack install` into an empty folder and extracts the archive with
`tar -xzf` into another. Prints the ratios of the medians and the peak
memory of the install. Run by hand (not a test):

    bench/install/run.py [BUILD_DIR]        (default build/release)

Everything happens in a throw-away folder under TMPDIR, with HOME and the
XDG folders inside it, so the installs touch nothing of the user's.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILES = 2000
TOTAL = 200 * 1024 * 1024
FOLDERS = 40
RUNS = 3
MIB = 1024 * 1024


def corpus_text(rng, size):
    words = ("install package folder shortcut registry velmora undo log value "
             "file version component group desktop uninstall setup the a of to "
             "and is in for with data stream record block chunk").split()
    out, n = [], 0
    while n < size:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]


def corpus_structured(rng, size):
    out = bytearray()
    record = 0
    while len(out) < size:
        record += 1
        out += record.to_bytes(4, "little")
        out += rng.choice([b"\x00" * 12, b"NAME\x00\x00\x00\x00TYPE", b"\xff\xfe" * 6])
        out += rng.randint(0, 1 << 16).to_bytes(4, "little")
        out += bytes(rng.randint(0, 3) for _ in range(12))
    return bytes(out[:size])


def make_tree(root):
    """The files, their relative paths in script order."""
    rng = random.Random(20260101)
    text = corpus_text(rng, 4 * MIB)
    structured = corpus_structured(rng, 4 * MIB)
    weights = [rng.lognormvariate(0, 2.0) for _ in range(FILES)]
    scale = TOTAL / sum(weights)
    sizes = [max(16, min(12 * MIB, int(w * scale))) for w in weights]
    sizes[-1] += TOTAL - sum(sizes)  # exactly 200 MiB in all
    names = []
    for i, size in enumerate(sizes):
        folder = "dir%02d" % (i % FOLDERS)
        kind = i % 20
        if kind < 9:
            ext, corpus = ".txt", text
        elif kind < 16:
            ext, corpus = ".bin", None
        else:
            ext, corpus = ".dat", structured
        rel = "%s/file%04d%s" % (folder, i, ext)
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if corpus is None:
                f.write(rng.randbytes(size))
            else:
                left = size
                while left > 0:
                    at = rng.randrange(0, len(corpus) - 4096)
                    piece = corpus[at:at + min(left, len(corpus) - at)]
                    f.write(piece)
                    left -= len(piece)
        names.append(rel)
    return names


def xml(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def write_manifest(path, names):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<package>",
             '<p name="Title">Bench</p>',
             '<p name="DefaultFolderName">%s</p>' % xml("<wpf>Bench\\"),
             '<p name="UIExt">Bench</p>',
             '<o name="AppItems"><i name="Bench">',
             '<p name="optSaveLog">True</p><p name="Title">Bench</p>',
             '<p name="UIExe">%s</p>' % xml("<install>uninstall"),
             '<p name="UILog">%s</p>' % xml("<ui><reg><install>bench.log"),
             "</i></o>"]
    folders = sorted({n.split("/")[0] for n in names})
    for folder in [""] + folders:
        lines.append('<i type="TXUIFolderItem"><p name="Section">isFolder</p>'
                     '<p name="SaveUndo">True</p><p name="FolderName">%s</p></i>'
                     % xml("<install>" + folder.replace("/", "\\")))
    for n in names:
        lines.append('<i type="TXUIFileItem" source="%s"><p name="Section">isFile</p>'
                     '<p name="ErrorOptions">eoAbort</p><p name="SaveUndo">True</p>'
                     '<p name="FileName">%s</p></i>'
                     % (xml("src/" + n), xml("<install>" + n.replace("/", "\\"))))
    lines.append("</package>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def timed(args, env):
    """Seconds, peak memory (MiB) and CPU seconds of one run of a command.

    The command runs under /usr/bin/time, which reports its peak memory: a
    child forked from this script would count the script's own pages until
    it starts the command."""
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M %U %S"] + args, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    err = proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(args), err))
    peak_kib, user, system = err.strip().splitlines()[-1].split()
    return seconds, int(peak_kib) / 1024.0, float(user) + float(system)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    xpack = os.path.abspath(os.path.join(build, "tools/xpack/xpack"))
    if not os.path.exists(xpack):
        sys.exit("no xpack in %s (build it first: cmake --build %s --target xpack)" % (build, build))
    work = tempfile.mkdtemp(prefix="velmora-bench-")
    try:
        env = dict(os.environ)
        home = os.path.join(work, "home")
        for var, sub in [("HOME", "home"), ("XDG_DATA_HOME", "home/.local/share"),
                         ("XDG_CONFIG_HOME", "home/.config"), ("XDG_CACHE_HOME", "home/.cache"),
                         ("XDG_STATE_HOME", "home/.local/state"), ("XDG_RUNTIME_DIR", "run"),
                         ("TMPDIR", "tmp")]:
            env[var] = os.path.join(work, sub)
            os.makedirs(env[var], exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)

        src = os.path.join(work, "src")
        names = make_tree(src)
        manifest = os.path.join(work, "bench.xml")
        write_manifest(manifest, names)
        print("data: %d files, %.1f MiB, in %d folders" % (len(names), TOTAL / MIB, FOLDERS))

        package = os.path.join(work, "bench.xpk")
        archive = os.path.join(work, "bench.tar.gz")
        build_times, tar_c_times, install_times, tar_x_times, peaks = [], [], [], [], []
        build_cpu, tar_c_cpu, install_cpu, tar_x_cpu = [], [], [], []
        for run in range(RUNS):
            seconds, _, cpu = timed([xpack, "build", manifest, "-o", package], env)
            build_times.append(seconds)
            build_cpu.append(cpu)
            seconds, _, cpu = timed(["tar", "-czf", archive, "-C", src, "."], env)
            tar_c_times.append(seconds)
            tar_c_cpu.append(cpu)
        for run in range(RUNS):
            target = os.path.join(home, "install%d" % run)
            seconds, peak, cpu = timed([xpack, "install", package, "--dir", target], env)
            install_times.append(seconds)
            install_cpu.append(cpu)
            peaks.append(peak)
            extract = os.path.join(work, "extract%d" % run)
            os.makedirs(extract)
            seconds, _, cpu = timed(["tar", "-xzf", archive, "-C", extract], env)
            tar_x_times.append(seconds)
            tar_x_cpu.append(cpu)
            if run == 0:
                for n in names[::97]:
                    with open(os.path.join(src, n), "rb") as a, open(os.path.join(target, n), "rb") as b:
                        if a.read() != b.read():
                            sys.exit("installed %s differs from its source" % n)
            shutil.rmtree(target)
            shutil.rmtree(extract)

        med = statistics.median
        print("install: xpack install %.3f s, tar -xzf %.3f s, ratio %.2f (goal <= 0.7)"
              % (med(install_times), med(tar_x_times), med(install_times) / med(tar_x_times)))
        print("install cpu: xpack install %.3f s, tar -xzf %.3f s (user + system), ratio %.2f"
              % (med(install_cpu), med(tar_x_cpu), med(install_cpu) / med(tar_x_cpu)))
        size, tgz = os.path.getsize(package), os.path.getsize(archive)
        print("size: package %.1f MiB, tar.gz %.1f MiB, ratio %.3f (goal <= 1.05)"
              % (size / MIB, tgz / MIB, size / tgz))
        print("build: xpack build %.3f s, tar -czf %.3f s, ratio %.2f (goal <= 0.7 on two cores, %d here)"
              % (med(build_times), med(tar_c_times), med(build_times) / med(tar_c_times),
                 os.cpu_count()))
        # Processor time tells whether the build ran on every core: under a
        # scheduler that shares the processor by session, a busy machine gives
        # the whole run one share, however many threads it has.
        print("build cpu: xpack build %.3f s, tar -czf %.3f s (user + system), ratio %.2f"
              % (med(build_cpu), med(tar_c_cpu), med(build_cpu) / med(tar_c_cpu)))
        print("load: %s" % open("/proc/loadavg").read().split(" ")[0])
        print("memory: xpack install peak %.1f MiB, ratio %.2f of 64 MiB (goal < 1)"
              % (max(peaks), max(peaks) / 64))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
