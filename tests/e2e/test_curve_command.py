"""End-to-end tests of the batch mode: the real executable with no display, writing its CSV to
standard output, to a file, to a full file system, with its system calls traced (the file synced
before it takes its name, a failing sync) and stopped with Ctrl+C or SIGTERM.

Usage: test_curve_command.py EXECUTABLE
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

from window_driver import check, passes, without_display

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from save_trace import run_traced, run_with_failing_syncs, sync_faults  # noqa: E402

HEADER = ("sini_db,beta,passi,pfa_obiettivo,soglia,pfa,pfa_ic_inf,pfa_ic_sup,"
          "pd,pd_ic_inf,pd_ic_sup,pd_prevista")
SMALL = ["--passi", "1000", "--sini", "-6:0:3", "--pfa", "0.1,0.01"]
# 1202 targets over 601 points, with steps enough a point that its chains take a minute or more on
# any machine, so a stop at 2 s always comes while there is much left to do.
LARGE = ["--beta", "100", "--pfa", "0.01,0.001", "--sini", "-30:30:0.1", "--passi", "100000"]
# A stop is meant to take effect within 0.2 s; the check allows a loaded machine far more, and
# still fails a stop that waits for the rest of the campaign.
STOP_LIMIT = 5.0


def no_display_env():
    # The file must not follow the locale: an Italian one, with its decimal comma, that the build
    # compiles itself (LOCPATH), so that it is there whatever the machine has installed.
    locales = os.environ.get("LOCPATH", "")
    if not os.path.exists(os.path.join(locales, "it_IT.UTF-8", "LC_NUMERIC")):
        raise RuntimeError("no Italian locale under LOCPATH=%r" % locales)
    return without_display(LC_ALL="it_IT.UTF-8")


def run_batch(exe, *args, **kwargs):
    """The batch mode, with no display and the Italian locale."""
    return subprocess.run([exe, *args], capture_output=True, env=no_display_env(), timeout=300, **kwargs)


def test_writes_header_and_rows_to_stdout_with_no_display(exe):
    done = run_batch(exe, "--curve", "-", "--seme", "5", "--lineare", *SMALL)
    check(done.returncode == 0, f"exit {done.returncode}: {done.stderr!r}")
    check(done.stderr == b"", f"progress on a non-terminal stderr: {done.stderr!r}")
    lines = done.stdout.decode("ascii").splitlines()
    check(lines[0] == HEADER + ",pd_lineare,pd_lineare_ic_inf,pd_lineare_ic_sup,pd_lineare_prevista", lines[0])
    rows = [line.split(",") for line in lines[1:]]
    check(len(rows) == 2 * 3, f"{len(rows)} rows")
    for row in rows:
        check(len(row) == 16, row)
        values = [float(x) for x in row]
        check(values[0] in (-6.0, -3.0, 0.0) and values[1] == 100 and values[2] == 1000, row)
        low, rate, high = values[9], values[8], values[10]
        check(0 <= low <= rate <= high <= 1, row)
    # The rates read back as what they were: a count over the steps.
    for row in rows:
        check(abs(float(row[8]) * 1000 - round(float(row[8]) * 1000)) < 1e-9, row)
    print("stdout with no display: header and", len(rows), "rows")


# Enough chains a point that 15 threads split them into items of several sizes, and a shorter
# last chain a point.
SPLIT = ["--passi", "20500", "--sini", "-6:0:3", "--pfa", "0.1,0.01"]


def kernels_this_processor_runs():
    """The campaign's kernels, each with whether this processor has its instructions."""
    flags = set()
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                flags = set(line.split(":", 1)[1].split())
                break
    return [("portable", True), ("avx2", "avx2" in flags),
            ("avx512", "avx512f" in flags and "avx512dq" in flags)]


def test_same_seed_gives_same_bytes_for_any_thread_count(exe):
    one = run_batch(exe, "--curve", "-", "--seme", "5", "--thread", "1", *SMALL)
    many = run_batch(exe, "--curve", "-", "--seme", "5", "--thread", "15", *SMALL)
    other = run_batch(exe, "--curve", "-", "--seme", "6", "--thread", "15", *SMALL)
    check(one.returncode == 0 and many.returncode == 0, (one.stderr, many.stderr))
    check(one.stdout == many.stdout, "--thread 1 and --thread 15 differ")
    check(one.stdout != other.stdout, "another seed gives the same file")
    print("--seme 5: --thread 1 and --thread 15 give", len(one.stdout), "identical bytes")


def test_importance_sampling_gives_its_columns_and_the_same_bytes_for_any_thread_count(exe):
    """--importanza: its four columns after the count's, filled at every row, 1e-8 measured to some
    10 % near the target; --thread 1 and 15 the same bytes."""
    rare = ["--importanza", "--beta", "100,6400", "--pfa", "0.01,1e-8", "--passi-rumore", "1000",
            "--passi", "1000", "--sini", "0:0:1"]
    one = run_batch(exe, "--curve", "-", "--seme", "5", "--thread", "1", *rare)
    many = run_batch(exe, "--curve", "-", "--seme", "5", "--thread", "15", *rare)
    check(one.returncode == 0 and many.returncode == 0, (one.stderr, many.stderr))
    check(one.stdout == many.stdout, "--importanza: --thread 1 and --thread 15 differ")
    lines = one.stdout.decode("ascii").splitlines()
    check(lines[0] == HEADER + ",pfa_importanza,pfa_importanza_es,pfa_importanza_ic_inf,pfa_importanza_ic_sup",
          lines[0])
    rows = [line.split(",") for line in lines[1:]]
    check(len(rows) == 4, f"{len(rows)} rows")
    for row in rows:
        target, estimate, error, low, high = (float(row[i]) for i in (3, 12, 13, 14, 15))
        check(0 < low < estimate < high and error < 0.15 * estimate, row)
        check(abs(estimate - target) < 0.5 * target, row)
    print("--importanza: --thread 1 and --thread 15 give", len(one.stdout), "identical bytes")


def test_every_kernel_gives_the_same_bytes_for_any_thread_count(exe):
    """Each kernel forced in turn (TERNA_CHAIN_KERNEL): --thread 1 and 15 the same bytes, and the
    same as every other kernel's; one this processor lacks, or one no build has, is not taken: the
    widest runs instead and standard error says so."""
    def forced(kernel, threads):
        env = no_display_env()
        env["TERNA_CHAIN_KERNEL"] = kernel
        done = subprocess.run([exe, "--curve", "-", "--seme", "7", "--thread", str(threads), *SPLIT],
                              capture_output=True, env=env, timeout=300)
        check(done.returncode == 0, f"{kernel}, {threads} threads: exit {done.returncode}: {done.stderr!r}")
        return done
    files = {}
    for kernel, runs_here in kernels_this_processor_runs():
        if runs_here:
            one, many = forced(kernel, 1), forced(kernel, 15)
            check(one.stderr == b"" and many.stderr == b"", f"{kernel}: {one.stderr!r} {many.stderr!r}")
            check(one.stdout == many.stdout, f"{kernel}: --thread 1 and --thread 15 differ")
            files[kernel] = one.stdout
            print(f"{kernel}: --thread 1 and --thread 15 give {len(one.stdout)} identical bytes")
        else:
            done = forced(kernel, 15)
            check(b"TERNA_CHAIN_KERNEL=" + kernel.encode() in done.stderr, f"{kernel}: no notice: {done.stderr!r}")
            files[kernel + " (not taken)"] = done.stdout
            print(f"{kernel}: not taken on this processor:", done.stderr.decode().strip())
    unknown = forced("neon", 15)
    check(b"TERNA_CHAIN_KERNEL=neon" in unknown.stderr, f"an unknown kernel: no notice: {unknown.stderr!r}")
    files["neon (unknown)"] = unknown.stdout
    first = next(iter(files.values()))
    check(len(first.splitlines()) == 1 + 2 * 3, f"{len(first.splitlines())} lines")
    for name, data in files.items():
        check(data == first, f"{name} differs from {next(iter(files))}")
    print("every kernel and thread count: the same", len(first), "bytes")


def test_gaussian_inputs_give_the_same_files_for_any_thread_count_and_kernel(exe):
    """--ingressi gaussiani with the ROC family and the required Si/Ni beside the curves: the same
    bytes in all three files for --thread 1 and 15 and on every kernel this processor runs, each
    file in its columns, the curves' rows ending in the law; uniform inputs count otherwise."""
    def files(threads, kernel=None, law="gaussiani"):
        env = no_display_env()
        if kernel:
            env["TERNA_CHAIN_KERNEL"] = kernel
        with tempfile.TemporaryDirectory() as d:
            paths = [os.path.join(d, name) for name in ("curve.csv", "roc.csv", "richiesto.csv")]
            done = subprocess.run([exe, "--curve", paths[0], "--seme", "9", "--thread", str(threads), "--ingressi", law,
                                   "--lineare", "--famiglia-roc", paths[1], "--sini-roc", "-6,0",
                                   "--sini-richiesta", paths[2], *SPLIT], capture_output=True, env=env, timeout=300)
            check(done.returncode == 0, f"{kernel}, {threads} threads: exit {done.returncode}: {done.stderr!r}")
            check(done.stderr == b"", f"{kernel}: {done.stderr!r}")
            contents = []
            for path in paths:
                with open(path, "rb") as f:
                    contents.append(f.read())
            return contents
    first = files(1)
    curves, roc, required = (c.decode("ascii").splitlines() for c in first)
    check(curves[0].endswith(",pd_lineare_prevista,ingressi"), curves[0])
    check(len(curves) == 1 + 2 * 3 and all(row.endswith(",gaussiani") for row in curves[1:]), curves)
    check(roc[0].startswith("ingressi,beta,sini_db,soglia,") and len(roc) > 100, roc[:2])
    check({row.split(",")[2] for row in roc[1:]} == {"-6", "0"}, "the ROC of the Si/Ni asked for")
    check(len(required) == 1 + 2 * 2 and all(row.startswith("gaussiani,100,") for row in required[1:]), required)
    check(files(15) == first, "--thread 1 and --thread 15 differ")
    for kernel, runs_here in kernels_this_processor_runs():
        if runs_here:
            check(files(15, kernel) == first, f"the kernel {kernel} differs")
    check(files(15, law="uniformi")[0] != first[0], "uniform inputs give the same curves")
    print("Gaussian inputs: --thread 1 and 15 and every kernel give the same", sum(map(len, first)), "bytes in three files")


def test_unwritable_path_exits_1_and_leaves_no_file(exe):
    with tempfile.TemporaryDirectory() as d:
        missing = os.path.join(d, "missing", "curve.csv")
        done = run_batch(exe, "--curve", missing, *SMALL)
        check(done.returncode == 1, f"exit {done.returncode}")
        check(not os.path.exists(os.path.dirname(missing)), "a directory was made")
        check(b"curve.csv" in done.stderr, done.stderr)
    with open("/dev/full", "wb") as full:
        done = subprocess.run([exe, "--curve", "-", *SMALL], stdout=full, stderr=subprocess.PIPE,
                              env=no_display_env(), timeout=300)
        check(done.returncode == 1, f"standard output on /dev/full: exit {done.returncode}")
    print("missing directory and /dev/full: exit 1")


def test_full_file_system_leaves_no_file_and_keeps_the_old_one(exe):
    if os.geteuid() != 0:
        print("full file system: skipped, needs root to mount a tmpfs")
        return
    mount = tempfile.mkdtemp()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", mount], check=True)
    try:
        old = os.path.join(mount, "curve.csv")
        with open(old, "w") as f:
            f.write("old\n")
        # The default Si/Ni range gives more rows than the file system holds.
        done = run_batch(exe, "--curve", old, "--passi", "1000", "--seme", "1", "--lineare")
        check(done.returncode == 1, f"exit {done.returncode}: {done.stderr!r}")
        check(sorted(os.listdir(mount)) == ["curve.csv"], os.listdir(mount))
        with open(old) as f:
            check(f.read() == "old\n", "the old file was changed")
        print("full tmpfs: exit 1, old file kept, no temporary file left")
    finally:
        subprocess.run(["umount", mount], check=True)
        os.rmdir(mount)


def test_an_existing_file_keeps_its_link_and_permissions_and_a_folder_fails_at_once(exe):
    with tempfile.TemporaryDirectory() as d:
        target = os.path.join(d, "curve.csv")
        with open(target, "w") as f:
            f.write("old\n")
        os.chmod(target, 0o600)
        link = os.path.join(d, "link.csv")
        os.symlink("curve.csv", link)
        done = run_batch(exe, "--curve", link, "--seme", "3", *SMALL)
        check(done.returncode == 0, f"exit {done.returncode}: {done.stderr!r}")
        check(os.path.islink(link), "the link was replaced by a file")
        with open(target) as f:
            check(f.readline().strip() == HEADER, "the file the link names was not written")
        check(os.stat(target).st_mode & 0o777 == 0o600, oct(os.stat(target).st_mode))
        check(sorted(os.listdir(d)) == ["curve.csv", "link.csv"], os.listdir(d))
        # A folder cannot be written: the program says so before it runs a campaign that would
        # take minutes (10^7 steps at each of 25 points).
        folder = os.path.join(d, "cartella")
        os.mkdir(folder)
        done = run_batch(exe, "--curve", folder, "--passi", "10000000")
        check(done.returncode == 1, f"folder: exit {done.returncode}")
        check(os.listdir(folder) == [], os.listdir(folder))
    print("a link followed, a 0600 file kept so, a folder refused at once")


def test_the_file_is_synced_before_it_takes_its_name(exe):
    for existing in (False, True):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "curve.csv")
            if existing:
                with open(path, "w") as f:
                    f.write("old\n")
            done, calls = run_traced([exe, "--curve", path, "--seme", "3", *SMALL], env=no_display_env(), cwd=d)
            check(done.returncode == 0, f"exit {done.returncode}: {done.stderr!r}")
            faults, told = sync_faults(calls, path, d)
            what = "over an existing file" if existing else "a new file"
            check(not faults, f"{what}: {'; '.join(faults)}; the file's calls: {told}")
            check(os.listdir(d) == ["curve.csv"], os.listdir(d))
            with open(path) as f:
                check(f.readline().strip() == HEADER, "the file is the campaign's")
            print(f"{what}: {told}")


def test_a_failing_sync_exits_1_and_keeps_the_old_file(exe):
    for existing in (False, True):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "curve.csv")
            if existing:
                with open(path, "w") as f:
                    f.write("old\n")
            done = run_with_failing_syncs([exe, "--curve", path, "--seme", "3", *SMALL], env=no_display_env(), cwd=d)
            what = "over an existing file" if existing else "a new file"
            check(done.returncode == 1, f"{what}: a sync that fails exits {done.returncode}: {done.stderr!r}")
            check(b"curve.csv" in done.stderr, f"{what}: the message names the file: {done.stderr!r}")
            check(os.listdir(d) == (["curve.csv"] if existing else []), f"{what}: left {os.listdir(d)}")
            if existing:
                with open(path) as f:
                    check(f.read() == "old\n", "the old file was changed")
            print(f"{what} with every sync failing: exit 1, {done.stderr.decode().strip()!r}")


def test_ctrl_c_exits_130_and_writes_nothing(exe):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "curve.csv")
        process = subprocess.Popen([exe, "--curve", path, "--passi", "10000000"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=no_display_env())
        time.sleep(1.5)
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=60)
        took = time.monotonic() - sent
        check(process.returncode == 130, f"exit {process.returncode}")
        check(os.listdir(d) == [], os.listdir(d))
        print(f"SIGINT: exit 130 after {took:.3f} s, nothing written")
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "curve.csv")
        process = subprocess.Popen([exe, "--curve", path, "--passi", "10000000"], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=no_display_env())
        time.sleep(1.5)
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=60)
        check(process.returncode == 128 + signal.SIGTERM, f"SIGTERM: exit {process.returncode}")
        check(os.listdir(d) == [], os.listdir(d))
        print("SIGTERM: exit 143, nothing written")


def test_a_stop_ends_a_large_campaign_at_once_and_writes_nothing(exe):
    faults = []
    for sent_signal, status in ((signal.SIGINT, 130), (signal.SIGTERM, 128 + signal.SIGTERM)):
        name = signal.Signals(sent_signal).name
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "curve.csv")
            process = subprocess.Popen([exe, "--curve", path, "--seme", "1", *LARGE], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, env=no_display_env())
            time.sleep(2)
            if process.poll() is not None:
                faults.append(f"{name}: the campaign ended before the signal, exit {process.returncode}")
                continue
            sent = time.monotonic()
            process.send_signal(sent_signal)
            try:
                process.communicate(timeout=300)
            except subprocess.TimeoutExpired:
                process.kill()
                process.communicate()
                faults.append(f"{name}: still running 300 s after the signal")
                continue
            took = time.monotonic() - sent
            left = os.listdir(d)
            print(f"{name} at 2 s: exit {process.returncode} {took:.3f} s after the signal, left {left}")
            if process.returncode != status:
                faults.append(f"{name}: exit {process.returncode}, not {status}")
            if left:
                faults.append(f"{name}: left {left}")
            if took >= STOP_LIMIT:
                faults.append(f"{name}: the campaign ended {took:.1f} s after the signal")
    check(not faults, "; ".join(faults))


def test_wrong_values_exit_2(exe):
    for args in (["--beta", "300"], ["--pfa", "0.6"], ["--pfa", "1e-7"], ["--sini", "-18:6"], ["--sini", "-40:0:1"],
                 ["--passi", "999"], ["--thread", "0"], ["--seme", "-1"], ["--roc"], ["--curve"],
                 ["--ingressi", "normali"], ["--famiglia-roc", "-"], ["--sini-roc", "0"]):
        done = run_batch(exe, "--curve", "-", *args) if args != ["--curve"] else run_batch(exe, "--curve")
        check(done.returncode == 2, f"{args}: exit {done.returncode}")
        check(done.stdout == b"", f"{args}: wrote {done.stdout!r}")
        check(len(done.stderr.decode().splitlines()) == 1, done.stderr)
    print("wrong options and values: exit 2 with one line")


def english_env():
    """The batch mode's environment under the C locale, whose system words are English."""
    env = no_display_env()
    env["LC_ALL"] = "C"
    return env


def test_a_closed_pipe_exits_1_with_one_italian_line(exe):
    said = b"simulatore-terna: impossibile scrivere sullo standard output: chi leggeva ha chiuso la pipe\n"
    faults = []
    for args in (["--help"], ["--version"], ["--curve", "-", "--help"], ["--curve", "-", "--seme", "1", *SMALL]):
        # The reader gone before the program writes, as `| true` ends by the time a campaign does.
        reading, writing = os.pipe()
        os.close(reading)
        try:
            done = subprocess.run([exe, *args], stdout=writing, stderr=subprocess.PIPE, env=no_display_env(),
                                  timeout=300)
        finally:
            os.close(writing)
        if done.returncode != 1 or done.stderr != said:
            faults.append(f"{' '.join(args)}: exit {done.returncode}, {done.stderr!r}")
        else:
            print(f"{' '.join(args)} into a closed pipe: exit 1, {done.stderr.decode().strip()!r}")
    check(not faults, "; ".join(faults))


def test_a_value_that_looks_like_an_option_exits_2_and_writes_nothing(exe):
    exe = os.path.abspath(exe)  # run in a folder of its own
    with tempfile.TemporaryDirectory() as d:
        for args in (["--curve", "--lineare", *SMALL], ["--curve", "curve.csv", "--seme", "--lineare", *SMALL],
                     ["--curve=--lineare"], ["--seme", "--roc"], ["--scala", "--roc"]):
            done = subprocess.run([exe, *args], capture_output=True, env=no_display_env(), cwd=d, timeout=300)
            lines = done.stderr.decode().splitlines()
            check(done.returncode == 2, f"{args}: exit {done.returncode}: {done.stderr!r}")
            check(len(lines) == 1 and "sembra un'opzione" in lines[0], f"{args}: {done.stderr!r}")
            check(os.listdir(d) == [], f"{args}: left {os.listdir(d)}")
        # The way to a file whose name starts with dashes.
        done = subprocess.run([exe, "--curve", "./--lineare", "--seme", "1", *SMALL], capture_output=True,
                              env=no_display_env(), cwd=d, timeout=300)
        check(done.returncode == 0, f"./--lineare: exit {done.returncode}: {done.stderr!r}")
        check(os.listdir(d) == ["--lineare"], os.listdir(d))
    print("a value like an option: exit 2, one line, no file; ./--lineare written")


def test_write_failures_are_said_in_italian_whatever_the_locale(exe):
    def line(done):
        return done.stderr.decode()

    with tempfile.TemporaryDirectory() as d:
        missing = os.path.join(d, "manca", "curve.csv")
        done = subprocess.run([exe, "--curve", missing, *SMALL], capture_output=True, env=english_env(), timeout=300)
        check(done.returncode == 1, f"missing folder: exit {done.returncode}")
        check(line(done) == f"simulatore-terna: impossibile scrivere {missing}: file o cartella inesistente\n",
              line(done))
    with open("/dev/full", "wb") as full:
        done = subprocess.run([exe, "--curve", "-", *SMALL], stdout=full, stderr=subprocess.PIPE, env=english_env(),
                              timeout=300)
    check(line(done) == "simulatore-terna: impossibile scrivere sullo standard output: spazio esaurito sul "
                        "dispositivo\n", line(done))
    if os.geteuid() != 0:
        print("missing folder and /dev/full in Italian; full and read-only tmpfs skipped, they need root")
        return
    mount = tempfile.mkdtemp()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=12k", "tmpfs", mount], check=True)
    try:
        old = os.path.join(mount, "curve.csv")
        with open(old, "w") as f:
            f.write("old\n")
        # The default Si/Ni range gives more rows than the file system holds.
        done = subprocess.run([exe, "--curve", old, "--passi", "1000", "--seme", "1", "--lineare"],
                              capture_output=True, env=english_env(), timeout=300)
        check(done.returncode == 1, f"full: exit {done.returncode}")
        check(line(done) == f"simulatore-terna: impossibile scrivere {old}: spazio esaurito sul dispositivo\n",
              line(done))
        subprocess.run(["mount", "-o", "remount,ro", mount], check=True)
        for target in (old, os.path.join(mount, "nuovo.csv")):
            done = subprocess.run([exe, "--curve", target, *SMALL], capture_output=True, env=english_env(), timeout=300)
            check(done.returncode == 1, f"read-only: exit {done.returncode}")
            check(line(done) == f"simulatore-terna: impossibile scrivere {target}: file system di sola lettura\n",
                  line(done))
        print("missing folder, /dev/full, full and read-only tmpfs: the Italian reasons under LC_ALL=C")
    finally:
        subprocess.run(["umount", mount], check=True)
        os.rmdir(mount)


def main():
    exe = sys.argv[1]
    failures = 0
    for test in (test_writes_header_and_rows_to_stdout_with_no_display,
                 test_same_seed_gives_same_bytes_for_any_thread_count,
                 test_importance_sampling_gives_its_columns_and_the_same_bytes_for_any_thread_count,
                 test_every_kernel_gives_the_same_bytes_for_any_thread_count,
                 test_gaussian_inputs_give_the_same_files_for_any_thread_count_and_kernel,
                 test_unwritable_path_exits_1_and_leaves_no_file,
                 test_full_file_system_leaves_no_file_and_keeps_the_old_one,
                 test_an_existing_file_keeps_its_link_and_permissions_and_a_folder_fails_at_once,
                 test_the_file_is_synced_before_it_takes_its_name,
                 test_a_failing_sync_exits_1_and_keeps_the_old_file,
                 test_ctrl_c_exits_130_and_writes_nothing,
                 test_a_stop_ends_a_large_campaign_at_once_and_writes_nothing,
                 test_wrong_values_exit_2,
                 test_a_closed_pipe_exits_1_with_one_italian_line,
                 test_a_value_that_looks_like_an_option_exits_2_and_writes_nothing,
                 test_write_failures_are_said_in_italian_whatever_the_locale):
        failures += not passes(test.__name__, lambda: test(exe))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
