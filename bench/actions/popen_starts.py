# The reference for the program action's starts: COUNT subprocess.Popen calls
# with the same arguments, each in a session of its own, then a wait for
# every child.
# Usage: popen_starts.py COUNT PROGRAM
import resource
import subprocess
import sys
import time

count, program = int(sys.argv[1]), sys.argv[2]
argv = [program, 'item 1000', 'host1000.example.org', 'Failure']
def cpu():
    u = resource.getrusage(resource.RUSAGE_SELF)
    return u.ru_utime + u.ru_stime


cpu_before = cpu()
start = time.monotonic()
children = [subprocess.Popen(argv, start_new_session=True) for _ in range(count)]
started = time.monotonic() - start
used = cpu() - cpu_before
for child in children:
    child.wait()
reaped = time.monotonic() - start
print(f'{count} starts in {started:.3f} s ({started * 1e6 / count:.0f} us each, '
      f'{used * 1e6 / count:.0f} us CPU), all reaped after {reaped:.3f} s')
