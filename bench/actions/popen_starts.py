# The reference for the program action's starts: COUNT subprocess.Popen calls
# with the same arguments, each in a session of its own, then a wait for
# every child.
# Usage: popen_starts.py COUNT PROGRAM
import subprocess
import sys
import time

count, program = int(sys.argv[1]), sys.argv[2]
argv = [program, 'item 1000', 'host1000.example.org', 'Failure']
start = time.monotonic()
children = [subprocess.Popen(argv, start_new_session=True) for _ in range(count)]
started = time.monotonic() - start
for child in children:
    child.wait()
reaped = time.monotonic() - start
print(f'{count} starts in {started:.3f} s ({started * 1e6 / count:.0f} us each), '
      f'all reaped after {reaped:.3f} s')
