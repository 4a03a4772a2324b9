#!/usr/bin/env python3
"""Local TLS echo server for the SDK's socket client tests.

Usage: tls_echo_server.py --cert PEM --key PEM [--time-limit S]

Echoes every byte it receives. Data holding "#close#" makes it close that connection (after
echoing what came before the marker).
"""
import argparse
import socket
import ssl
import threading

from common import announce_and_watch


def serve(connection):
    try:
        pending = b""
        while True:
            data = connection.recv(65536)
            if not data:
                break
            pending += data
            marker = pending.find(b"#close#")
            if marker >= 0:
                connection.sendall(pending[:marker])
                break
            # Hold back only a tail that could begin the marker.
            keep = 0
            for size in range(min(len(pending), 6), 0, -1):
                if b"#close#".startswith(pending[-size:]):
                    keep = size
                    break
            send, pending = pending[:len(pending) - keep], pending[len(pending) - keep:]
            if send:
                connection.sendall(send)
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            connection.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--time-limit", type=float, default=300)
    options = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    announce_and_watch(listener.getsockname()[1], options.time_limit)
    while True:
        raw, _ = listener.accept()
        try:
            connection = context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
