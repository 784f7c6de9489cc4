#!/usr/bin/env python3
"""The import-slot check on built executables: it passes each as built, and fails a copy in which
the first or the last slot was set to zero, naming that function. The slots of a program with a
delay-loaded import must include that import's.

    check_import_slots_test.py PROGRAM.exe [DELAY_LOADING_PROGRAM.exe]
"""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import check_import_slots as checker  # noqa: E402

script = os.path.join(here, "check_import_slots.py")
failures = 0


def run(path):
    result = subprocess.run([sys.executable, script, path], capture_output=True, text=True)
    return result.returncode, result.stdout


def expect(condition, what):
    global failures
    if not condition:
        failures += 1
        print("FAILED: " + what)


with tempfile.TemporaryDirectory() as folder:
    for n, exe in enumerate(sys.argv[1:]):
        code, out = run(exe)
        expect(code == 0, "%s as built passes:\n%s" % (exe, out))
        image = checker.Image(exe)
        found = checker.slots(image)
        expect(len(found) > 0, "the import slots of %s are found" % exe)
        if n == 1:
            expect(any("(delay-loaded)" in dll for dll, _, _, _ in found),
                   "the delay-loaded import of %s is found" % exe)
        # The first and the last slot found: neither end of the tables may be missed.
        for dll, name, slot, _ in (found[0], found[-1]) if found else ():
            broken = os.path.join(folder, "broken.exe")
            shutil.copyfile(exe, broken)
            with open(broken, "r+b") as f:
                f.seek(image.offset(slot))
                f.write(b"\0" * image.slot)
            code, out = run(broken)
            expect(code != 0, "a zero slot of %s!%s fails the check" % (dll, name))
            expect("%s!%s holds zero" % (dll, name) in out,
                   "the check names %s:\n%s" % (name, out))
    code, out = run(os.path.join(folder, "none.exe"))
    expect(code != 0, "a missing file fails the check")

print("%s" % ("failed" if failures else "passed"))
sys.exit(1 if failures else 0)
