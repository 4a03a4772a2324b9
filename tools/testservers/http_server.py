#!/usr/bin/env python3
"""Local HTTP(S) server for the SDK's HTTP client tests.

Usage: http_server.py [--time-limit S] [--cert PEM --key PEM]

Paths:
  /echo...            any method: JSON with method, path, query, headers and body
  /status/N           status N with a short body
  /redirect/N         302 to /redirect/N-1; /redirect/0 answers 200 "arrived"
  /download/N         N bytes of a fixed pattern with Content-Length and a fixed Last-Modified
  /slow               headers, then one byte every half second (past any short time-out)
  /short              announces 100 bytes, sends 10 and closes
  /reset              resets the connection after reading the request
  /malformed-json     a body that is not JSON
  /malformed-headers  a header line without a colon
  /tight-headers      a header line with a colon but no blank after it
"""
import argparse
import json
import socket
import ssl
import struct
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from common import announce_and_watch

LAST_MODIFIED = "Sun, 06 Nov 1994 08:49:37 GMT"


def pattern(size):
    block = bytes(range(256))
    return (block * (size // 256 + 1))[:size]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, payload, content_type="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(payload)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    def route(self):
        path, _, query = self.path.partition("?")
        received = self.body()
        if path.startswith("/echo"):
            answer = {
                "method": self.command,
                "path": path,
                "query": query,
                "headers": {k: v for k, v in self.headers.items()},
                "body": received.decode("latin-1"),
            }
            self.send(200, json.dumps(answer, sort_keys=True).encode(), "application/json",
                      [("Set-Cookie", "session=cookie-secret-value")])
        elif path.startswith("/status/"):
            self.send(int(path.split("/")[2]), b"status body", "text/plain")
        elif path.startswith("/redirect/"):
            left = int(path.split("/")[2])
            if left <= 0:
                self.send(200, b"arrived", "text/plain")
            else:
                self.send(302, b"", "text/plain", [("Location", "/redirect/%d" % (left - 1))])
        elif path.startswith("/download/"):
            self.send(200, pattern(int(path.split("/")[2])), extra=[("Last-Modified", LAST_MODIFIED)])
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif path == "/malformed-json":
            self.send(200, b'{"token": "abc", broken', "application/json")
        elif path == "/malformed-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nNoSeparatorHere\r\nContent-Length: 2\r\n\r\nok")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/tight-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Tight:value\r\nX-Good: yes\r\nContent-Length: 2\r\n\r\nok")
            self.wfile.flush()
        else:
            self.send(404, b"not found", "text/plain")

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_PATCH = route


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up (cancel, caps, time-outs) are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--time-limit", type=float, default=300)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    announce_and_watch(server.server_address[1], options.time_limit)
    server.serve_forever()


if __name__ == "__main__":
    main()
