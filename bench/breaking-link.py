#!/usr/bin/env python3
"""A CDN on a loopback port whose link breaks: it serves FILE and its byte ranges (with
Accept-Ranges, an entity tag, If-Range) at /archive.zip, and closes the connection of
every answer once it has sent CUT_MIB MiB of body. GET /sent gives the bytes of body sent
since the last GET /reset, so that a race can put what each contender fetched beside the
archive's size.

    breaking-link.py FILE CUT_MIB

Prints its base URL on the first line of its output, then serves until its input ends.
"""
import hashlib
import http.server
import sys
import threading

PIECE = 1024 * 1024


def main():
    path, cut = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
    with open(path, "rb") as source:
        body = memoryview(source.read())
    tag = '"%s"' % hashlib.md5(body).hexdigest()
    counter = {"sent": 0}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path in ("/sent", "/reset"):
                with lock:
                    text = str(counter["sent"]).encode()
                    if self.path == "/reset":
                        counter["sent"] = 0
                self.send_response(200)
                self.send_header("Content-Length", str(len(text)))
                self.end_headers()
                self.wfile.write(text)
                return
            asked = self.headers.get("Range", "")
            if_range = self.headers.get("If-Range")
            ranged = asked.startswith("bytes=") and asked.endswith("-") and if_range in (None, tag)
            first = int(asked[6:-1]) if ranged else 0
            self.send_response(206 if ranged else 200)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("ETag", tag)
            if ranged:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (first, len(body) - 1, len(body)))
            self.send_header("Content-Length", str(len(body) - first))
            self.end_headers()
            end = min(len(body), first + cut)
            try:
                while first < end:
                    piece = body[first:min(end, first + PIECE)]
                    self.wfile.write(piece)
                    with lock:
                        counter["sent"] += len(piece)
                    first += len(piece)
            except OSError:
                pass
            self.close_connection = True

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("http://127.0.0.1:%d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
