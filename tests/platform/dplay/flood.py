#!/usr/bin/env python3
"""Searches answered while a hosted session is flooded, on 127.0.0.1 only.

    tests/platform/dplay/flood.py BIN_DIR [idle|flood|both|member|pinger[:N[:S]]] [PORT [PID]]

Starts `netpeer` as a host on a free port (or measures the host already listening on
127.0.0.1:PORT, a game say), then for each scene counts how many honest session
searches (a connection, an enumeration request, a reply awaited 1 s, as a searching game does)
the host answers:
  idle   16 connections that never send anything, each renewed as soon as the host drops it,
         for 28 s, a search every second;
  flood  200 connections opened over 20 s (10 a second) and held open, a search every 2 s;
  member a member that sends 4-byte data frames to the host as fast as loopback takes them for
         20 s (`netpeer --flood 20 --flood-rejoin`: joining again each time it is dropped), a
         search every second; with a host started here, its memory (RSS) and processor time
         before, during and after;
  pinger N members (default 1) that join raw and send keep-alive pings, 1900 a second each (under
         what gets a member dropped as a flooder), and never read what the host sends, for S seconds
         (default 600), each joining again once the host has dropped it; the host's memory (RSS)
         before, at most during and after (of the host started here, or of process PID), and the
         drops each member met. A member's receive buffer is held at 64 KB: a system that grows an
         unread one (up to net.ipv4.tcp_rmem's largest) would otherwise hold what the host sends
         for many minutes before the host has to.
Every wait is bounded; the host is stopped at the end.
"""
import os
import select
import socket
import struct
import subprocess
import sys
import time

APP = bytes([0x5d, 0x2a, 0x91, 0x3e, 0xc7, 0x04, 0x4b, 0x6f,
             0x8a, 0x13, 0xf2, 0x65, 0x0b, 0xd9, 0x47, 0x1c])
MAGIC, VERSION, ENUM_REQUEST, ENUM_REPLY = 0x504E5851, 1, 1, 2
JOIN_REQUEST, PLAYER_CREATE, PING = 3, 6, 11


def enum_request():
    payload = struct.pack("<II", MAGIC, VERSION) + APP
    return struct.pack("<II", 4 + len(payload), ENUM_REQUEST) + payload


def search(port, wait=1.0):
    """True when the host answers one enumeration within `wait` seconds."""
    end = time.monotonic() + wait
    s = socket.socket()
    s.setblocking(False)
    try:
        s.connect_ex(("127.0.0.1", port))
        _, w, _ = select.select([], [s], [], max(0.0, end - time.monotonic()))
        if not w or s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
            return False
        s.send(enum_request())
        got = b""
        while time.monotonic() < end:
            r, _, _ = select.select([s], [], [], max(0.0, end - time.monotonic()))
            if not r:
                break
            try:
                chunk = s.recv(4096)
            except OSError:
                return False
            if not chunk:
                break
            got += chunk
            if len(got) >= 8:
                _, kind = struct.unpack_from("<II", got)
                return kind == ENUM_REPLY
        return False
    except OSError:
        return False
    finally:
        s.close()


def frame(kind, payload):
    return struct.pack("<II", 4 + len(payload), kind) + payload


def session_instance(port):
    """The instance of the session the host at PORT answers a search with, or None."""
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=2)
    except OSError:
        return None
    try:
        s.sendall(enum_request())
        got = b""
        end = time.monotonic() + 2
        while time.monotonic() < end and len(got) < 24:
            chunk = s.recv(4096)
            if not chunk:
                break
            got += chunk
        if len(got) >= 24 and struct.unpack_from("<I", got, 4)[0] == ENUM_REPLY:
            return got[8:24]
        return None
    except OSError:
        return None
    finally:
        s.close()


class Pinger:
    """A raw member that pings RATE times a second and reads nothing."""
    RATE = 1900

    def __init__(self, port, instance):
        self.port, self.instance = port, instance
        self.sock = None
        self.joins = self.drops = self.sent = 0

    def join(self):
        s = socket.socket()
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
            s.settimeout(2)
            s.connect(("127.0.0.1", self.port))
        except OSError:
            s.close()
            return False
        s.setblocking(False)
        hello = frame(JOIN_REQUEST, struct.pack("<II", MAGIC, VERSION) + self.instance)
        hello += frame(PLAYER_CREATE, struct.pack("<IB", 1, 4) + b"PING")
        try:
            s.send(hello)
        except OSError:
            s.close()
            return False
        self.sock, self.start, self.count, self.out = s, time.monotonic(), 0, b""
        self.joins += 1
        return True

    def step(self):
        if self.sock is None and not self.join():
            return
        due = int((time.monotonic() - self.start) * self.RATE) - self.count
        if due > 0 and len(self.out) < 4800:
            self.out += frame(PING, struct.pack("<I", self.count & 0xFFFFFFFF)) * min(due, 400)
            self.count += min(due, 400)
        if not self.out:
            return
        try:
            n = self.sock.send(self.out)
        except (BlockingIOError, InterruptedError):
            n = 0
        except OSError:  # the host closed the connection: dropped
            self.sock.close()
            self.sock = None
            self.drops += 1
            return
        self.out = self.out[n:]
        self.sent += n // 12

    def close(self):
        if self.sock:
            self.sock.close()


def scene_pinger(port, pid, count, seconds):
    instance = session_instance(port)
    if instance is None:
        print("pinger: the host answers no search")
        return
    before = usage(pid) if pid else None
    pingers = [Pinger(port, instance) for _ in range(count)]
    peak = before[0] if before else 0.0
    end = time.monotonic() + seconds
    next_look = time.monotonic()
    while time.monotonic() < end:
        for p in pingers:
            p.step()
        if pid and time.monotonic() >= next_look:
            u = usage(pid)
            if u:
                peak = max(peak, u[0])
            next_look += 1
        time.sleep(0.005)
    for p in pingers:
        p.close()
    for i, p in enumerate(pingers):
        print("pinger %d: %d pings in %d joins, dropped %d times" % (i + 1, p.sent, p.joins, p.drops))
    if before:
        time.sleep(5)
        after = usage(pid)
        if after:
            print("pinger: host RSS %.1f MB before, at most %.1f MB during, %.1f MB after; %.1f s of processor time"
                  % (before[0], peak, after[0], after[1] - before[1]))


def idle_socket(port):
    s = socket.socket()
    s.setblocking(False)
    s.connect_ex(("127.0.0.1", port))
    return s


def closed(s):
    try:
        return s.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def scene_idle(port):
    held = [idle_socket(port) for _ in range(16)]
    answered = asked = 0
    end = time.monotonic() + 28
    next_search = time.monotonic() + 1
    while time.monotonic() < end:
        for i, s in enumerate(held):
            if closed(s):
                s.close()
                held[i] = idle_socket(port)
        if time.monotonic() >= next_search:
            asked += 1
            answered += search(port)
            next_search += 1
        time.sleep(0.01)
    for s in held:
        s.close()
    return answered, asked


def scene_flood(port):
    held = []
    answered = asked = 0
    start = time.monotonic()
    next_open, next_search = start, start + 2
    while time.monotonic() < start + 20:
        now = time.monotonic()
        while next_open <= now and len(held) < 200:
            held.append(idle_socket(port))
            next_open += 0.1
        if now >= next_search:
            asked += 1
            answered += search(port)
            next_search += 2
        time.sleep(0.01)
    for s in held:
        s.close()
    return answered, asked


def usage(pid):
    """(RSS in MB, processor seconds) of a process, or None once it has gone."""
    try:
        rss = [l for l in open("/proc/%d/status" % pid) if l.startswith("VmRSS")][0].split()[1]
        st = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return int(rss) / 1024.0, (int(st[11]) + int(st[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError):
        return None


def scene_member(port, bin_dir, pid):
    before = usage(pid) if pid else None
    member = subprocess.Popen([os.path.join(bin_dir, "netpeer"), "--net-hosts", "127.0.0.1:%d" % port,
                               "--flood", "20", "--flood-to", "host", "--flood-rejoin"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    answered = asked = 0
    peak = 0.0
    end = time.monotonic() + 40
    while member.poll() is None and time.monotonic() < end:
        asked += 1
        answered += search(port)
        u = usage(pid) if pid else None
        if u:
            peak = max(peak, u[0])
        time.sleep(0.2)
    if member.poll() is None:
        member.kill()
    out, _ = member.communicate(timeout=10)
    print("member: %d of %d searches answered; %s" % (answered, asked, out.strip().splitlines()[-1] if out.strip() else "no output"))
    if before:
        time.sleep(3)
        after = usage(pid)
        if after:
            print("member: host RSS %.1f MB before, at most %.1f MB during, %.1f MB after; %.1f s of processor time"
                  % (before[0], peak, after[0], after[1] - before[1]))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    scenes = sys.argv[2] if len(sys.argv) > 2 else "both"
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    pid = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    pinger = scenes.split(":")
    pingers = int(pinger[1]) if len(pinger) > 1 else 1
    ping_seconds = int(pinger[2]) if len(pinger) > 2 else 600
    host = None
    if not port:
        host = subprocess.Popen([os.path.join(sys.argv[1], "netpeer"), "--net-dialog", "host:Flood",
                                 "--net-port", "0", "--timeout",
                                 str(min(600, ping_seconds + 30)) if pinger[0] == "pinger" else "90"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        end = time.monotonic() + 30
        while host and not port and time.monotonic() < end:
            line = host.stdout.readline()
            if not line:
                break
            if line.startswith("hosting on port "):
                port = int(line.split()[-1])
        if not port:
            print("the host did not start")
            return 1
        print("baseline: %d of 5 searches answered" % sum(search(port) for _ in range(5)))
        if scenes in ("idle", "both"):
            print("idle: %d of %d searches answered" % scene_idle(port))
            time.sleep(6)  # the host drops what is left
        if scenes in ("flood", "both"):
            print("flood: %d of %d searches answered" % scene_flood(port))
        if scenes == "member":
            scene_member(port, sys.argv[1], host.pid if host else 0)
        if pinger[0] == "pinger":
            scene_pinger(port, host.pid if host else pid, pingers, ping_seconds)
        time.sleep(1)
        print("after: %d of 5 searches answered" % sum(search(port) for _ in range(5)))
    finally:
        err = ""
        if host:
            host.kill()
            _, err = host.communicate(timeout=10)
    if not host:
        return 0
    lines = [l for l in err.splitlines() if l.startswith("dplay:")]
    print("host's lines on standard error: %d" % len(lines))
    for l in lines[:5]:
        print("  " + l)
    return 0


if __name__ == "__main__":
    sys.exit(main())
