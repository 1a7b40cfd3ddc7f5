#!/usr/bin/env python3
"""The web server of the updater's tests: Python's http.server on 127.0.0.1 and a port the system
picks, serving the feeds folder. Two prefixes misbehave on purpose: /slow/<path> sends the file in
small pieces with pauses (to cancel a download midway), /silent/<path> takes the request and never
answers (to time out), /redirect/<path> sends every file and /redirect-installer/<path> only the
installer on to the same file under another host name (http://localhost:<port>/<path>), which the
updater must not follow. Writes its port to PORT_FILE once it listens. When FOLDER holds tls-cert.pem
and tls-key.pem, the same feeds are also served over TLS with that certificate, on a port written to
FOLDER/tls_port.txt. Ends by itself after IDLE seconds without a request.

  serve_feeds.py FOLDER PORT_FILE [IDLE]
"""

import functools
import http.server
import os
import ssl
import sys
import threading
import time

last_request = time.monotonic()


class FeedHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        global last_request
        last_request = time.monotonic()
        for prefix, redirected in (("/redirect/", lambda path: True),
                                   ("/redirect-installer/", lambda path: path.endswith(".exe"))):
            if self.path.startswith(prefix):
                rest = self.path[len(prefix) - 1:]
                if redirected(rest):
                    self.send_response(302)
                    self.send_header("Location", f"http://localhost:{self.server.server_address[1]}{rest}")
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.path = rest
        if self.path.startswith("/silent/"):
            time.sleep(60)
            return
        if self.path.startswith("/slow/"):
            self.path = self.path[len("/slow"):]
            path = self.translate_path(self.path)
            if not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as source:
                data = source.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for start in range(0, len(data), 2048):
                    self.wfile.write(data[start:start + 2048])
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                pass  # the client gave up, as it should when cancelled
            return
        super().do_GET()


def main():
    folder, port_file = sys.argv[1], sys.argv[2]
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 1800
    handler = functools.partial(FeedHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True

    def watch():
        while time.monotonic() - last_request < idle:
            time.sleep(5)
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    certificate = os.path.join(folder, "tls-cert.pem")
    if os.path.exists(certificate):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, os.path.join(folder, "tls-key.pem"))
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        secure.daemon_threads = True
        # The handshake happens in the request's own thread, so a failed one holds nothing up.
        secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
        threading.Thread(target=secure.serve_forever, daemon=True).start()
        publish(os.path.join(folder, "tls_port.txt"), secure.server_address[1])
    publish(port_file, server.server_address[1])
    server.serve_forever()


def publish(path, port):
    with open(path + ".new", "w") as out:
        out.write(str(port))
    os.replace(path + ".new", path)


if __name__ == "__main__":
    main()
