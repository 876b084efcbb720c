# A modem for the pager tests, behind socat's pty: logs every command up to
# its CR (as Python literals, one a line), answers OK, and logs EOF when the
# port is closed (the hang-up), then exits.
# Usage: modem.py <log file>
import os
import sys

log = open(sys.argv[1], 'a', buffering=1)
pending = b''
while True:
    data = os.read(0, 256)
    if not data:
        if pending:
            log.write(repr(pending) + '\n')
        log.write('EOF\n')
        break
    pending += data
    while b'\r' in pending:
        command, pending = pending.split(b'\r', 1)
        log.write(repr(command + b'\r') + '\n')
        os.write(1, b'\r\nOK\r\n')
