#!/usr/bin/env python3
"""The far end of a serial line for the Windows contract test under Wine: a pseudo-terminal pair
whose slave a Wine COM port is mapped to (through the stable link LINK), driven by the test over
a control connection on 127.0.0.1.

  pty_far_end.py LINK      prints "control=127.0.0.1:PORT", then serves until its input closes

Control lines (one answer line each):
  got        hex of every byte the master side has read since the last "new"
  send HEX   writes the bytes to the line
  away       closes the master side: the program's port loses its far end
  new        a fresh pair behind LINK
"""
import os
import select
import socket
import sys


class Line:
    def __init__(self, link):
        self.link = link
        self.master = -1
        self.got = b""
        self.new()

    def new(self):
        self.away()
        master, slave = os.openpty()
        path = os.ttyname(slave)
        os.close(slave)
        os.set_blocking(master, False)
        self.master, self.got = master, b""
        tmp = self.link + ".new"
        if os.path.lexists(tmp):
            os.unlink(tmp)
        os.symlink(path, tmp)
        os.replace(tmp, self.link)

    def away(self):
        if self.master >= 0:
            os.close(self.master)
            self.master = -1

    def drain(self):
        while self.master >= 0:
            try:
                chunk = os.read(self.master, 4096)
            except (BlockingIOError, OSError):
                return
            if not chunk:
                return
            self.got += chunk


def main():
    line = Line(sys.argv[1])
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print("control=127.0.0.1:%d" % server.getsockname()[1], flush=True)
    clients = {}
    while True:
        watched = [server, sys.stdin] + list(clients)
        if line.master >= 0:
            watched.append(line.master)
        ready, _, _ = select.select(watched, [], [], 0.2)
        if sys.stdin in ready and not sys.stdin.readline():
            break
        if line.master in ready:
            line.drain()
        if server in ready:
            c, _ = server.accept()
            clients[c] = b""
        for c in [c for c in list(clients) if c in ready]:
            data = c.recv(65536)
            if not data:
                c.close()
                del clients[c]
                continue
            clients[c] += data
            while b"\n" in clients[c]:
                request, clients[c] = clients[c].split(b"\n", 1)
                words = request.decode().split()
                answer = "ok"
                if not words:
                    answer = "?"
                elif words[0] == "got":
                    line.drain()
                    answer = line.got.hex()
                elif words[0] == "send" and line.master >= 0:
                    os.write(line.master, bytes.fromhex(words[1] if len(words) > 1 else ""))
                elif words[0] == "away":
                    line.away()
                elif words[0] == "new":
                    line.new()
                else:
                    answer = "?"
                c.sendall((answer + "\n").encode())
    line.away()


if __name__ == "__main__":
    main()
