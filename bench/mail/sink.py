#!/usr/bin/env python3
"""A minimal SMTP sink on 127.0.0.1:PORT for the send benchmark: accepts
every command and message, keeps nothing. Forks nothing; one client at a
time is all the benchmark needs."""
import socket
import sys

port = int(sys.argv[1])
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(64)
def serve(conn):
    f = conn.makefile("rb")
    conn.sendall(b"220 sink\r\n")
    in_data = False
    for line in f:
        if in_data:
            if line == b".\r\n":
                in_data = False
                conn.sendall(b"250 ok\r\n")
            continue
        cmd = line[:4].upper()
        if cmd == b"DATA":
            in_data = True
            conn.sendall(b"354 go\r\n")
        elif cmd == b"QUIT":
            conn.sendall(b"221 bye\r\n")
            break
        elif cmd == b"EHLO":
            conn.sendall(b"250-sink\r\n250 8BITMIME\r\n")
        else:
            conn.sendall(b"250 ok\r\n")


while True:
    conn, _ = srv.accept()
    try:
        serve(conn)
    except OSError:
        pass  # a probe or a client that went away
    conn.close()
