"""Shared start-up of the local test servers: loopback only, port 0, the port on the first line,
and an end when stdin closes or the time limit passes."""
import os
import sys
import threading


def announce_and_watch(port, time_limit):
    print(port, flush=True)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        finally:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    timer = threading.Timer(time_limit, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
