#!/usr/bin/env python3
"""A stand-in for the club member service, for the tests.

Listens with TLS on 127.0.0.1 (port 0 unless told otherwise), prints
"PORT <n>" on standard output once it listens, and answers every request
from a routes file that the test may rewrite between requests:

  { "POST /api_login.php": {"status": 200, "body": "{...}"},
    "GET /api_backups.php": {"status": 200, "body_b64": "..."},
    "*": {"status": 404, "body": ""} }

A route is looked up by method and full path (query included), then by
method and path without the query, then "*". Optional members:
"content_type", "truncate" (the reply announces more bytes than it sends
and the connection drops), "delay" (seconds to wait before answering),
"echo" (the body is the value of that query parameter of the request,
which answers a client that expects its own code back), "headers" (more
header lines: {"Location": "http://..."}), "trickle" (seconds between the
bytes of the body, sent one at a time after the headers, as a server on a
bad line would), "flood" (the body never ends: blocks of 64 KB are sent
one after the other until the client hangs up; then a line
{"method": "FLOOD", "path": ..., "sent": bytes} is appended to the log).

Every request is appended to the log file as one JSON line (method, path,
headers with lower-case names, body in base64) before it is answered.
"""
import argparse
import base64
import urllib.parse
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    routes_path = ""
    log_path = ""

    def log_message(self, fmt, *args):  # keep the test output quiet
        pass

    def _route(self):
        try:
            with open(self.routes_path, "r", encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        full = f"{self.command} {self.path}"
        bare = f"{self.command} {self.path.split('?', 1)[0]}"
        for key in (full, bare, "*"):
            if key in routes:
                return routes[key]
        return {"status": 404, "body": ""}

    def _handle(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body_b64": base64.b64encode(body).decode("ascii"),
        }
        with LOG_LOCK:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
                f.flush()

        route = self._route()
        if route.get("delay"):
            time.sleep(float(route["delay"]))
        if "echo" in route:
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)
            payload = query.get(route["echo"], [""])[0].encode("utf-8")
        elif "body_b64" in route:
            payload = base64.b64decode(route["body_b64"])
        else:
            payload = route.get("body", "").encode("utf-8")
        self.send_response(int(route.get("status", 200)))
        self.send_header("Content-Type", route.get("content_type", "application/json"))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if route.get("flood"):
            self._flood()
            return
        announced = len(payload) + (100 if route.get("truncate") else 0)
        self.send_header("Content-Length", str(announced))
        self.send_header("Connection", "close")
        self.end_headers()
        if route.get("trickle"):
            self.wfile.flush()
            try:
                for i in range(len(payload)):
                    time.sleep(float(route["trickle"]))
                    self.wfile.write(payload[i:i + 1])
                    self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
            return
        self.wfile.write(payload)
        self.wfile.flush()
        if route.get("truncate"):
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.close_connection = True

    def _flood(self):
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"<" * 65536
        sent = 0
        try:
            while True:
                self.wfile.write(block)
                sent += len(block)
        except OSError:
            pass
        self.close_connection = True
        entry = {"method": "FLOOD", "path": self.path, "headers": {}, "body_b64": "", "sent": sent}
        with LOG_LOCK:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")
                f.flush()

    do_GET = _handle
    do_POST = _handle
    do_PUT = _handle
    do_DELETE = _handle


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    Handler.routes_path = args.routes
    Handler.log_path = args.log
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
