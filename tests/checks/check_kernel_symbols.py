#!/usr/bin/env python3
"""Checks that the object file of each campaign kernel (chain_kernel_<name>.cpp.o) defines, for
other files to link with, its own blocks and no other function.

A kernel's file is built with its instruction set's flags (-mavx2). Any other function it
emitted for the linker, an inline function of a header that it did not inline, say, would be
one copy among the copies other files emit, and the linker may keep this one for every caller:
a processor without the instruction set would then stop in code that never asked for it.

  check_kernel_symbols.py OBJECT...    the core's object files (a CMake list, separated by ";",
                                       counts as several); those of the kernels are checked
"""

import os
import re
import subprocess
import sys

KERNEL_OBJECT = re.compile(r"chain_kernel_([a-z0-9]+)\.cpp\.o(bj)?$")


# Code another file may link with: text, weak and indirect functions. Data a kernel's file
# defines (the personality routine's reference of its exception tables) runs no instruction.
CODE_KINDS = ("T", "W", "i")


def defined_symbols(path):
    """The functions an object file defines for the linker: (kind, demangled name)."""
    listing = subprocess.run(["nm", "-C", "--defined-only", "--extern-only", path],
                             capture_output=True, text=True, check=True).stdout
    symbols = []
    for line in listing.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in CODE_KINDS:
            symbols.append((parts[1], parts[2]))
    return symbols


def main(arguments):
    objects = [path for argument in arguments for path in argument.split(";") if path]
    kernels = [(m.group(1), path) for path in objects if (m := KERNEL_OBJECT.search(os.path.basename(path)))]
    faults = []
    for name, path in kernels:
        allowed = re.compile(r"^terna::campaign::kernel::%s(Gaussian)?(OneBit|Linear)\(" % re.escape(name))
        symbols = defined_symbols(path)
        for kind, symbol in symbols:
            if not allowed.match(symbol):
                faults.append("%s: defines %s (%s), which another file may share" % (name, symbol, kind))
        for block in ("OneBit", "Linear", "GaussianOneBit", "GaussianLinear"):
            if not any(re.match(r"^terna::campaign::kernel::%s%s\(" % (re.escape(name), block), s) for _, s in symbols):
                faults.append("%s: does not define its block %s%s" % (name, name, block))
    if not kernels:
        faults.append("no kernel's object file among the arguments")
    for fault in faults:
        print(fault)
    print("%d kernels (%s), %d faults" % (len(kernels), ", ".join(n for n, _ in kernels), len(faults)))
    return not faults


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sys.exit(0 if main(sys.argv[1:]) else 1)
