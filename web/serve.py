#!/usr/bin/env python3
"""Serves the built web site on this machine only, compressed as a real web host would.

    serve.py SITE_DIR [PORT]      (PORT 8080 by default; 0 picks a free one)

Prints "serving http://127.0.0.1:PORT/" once it listens.
"""

import gzip
import http.server
import io
import os
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".pack": "application/octet-stream",
}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    compressed = {}
    lock = threading.Lock()

    def log_message(self, fmt, *args):
        if os.environ.get("QI_SERVE_LOG"):
            super().log_message(fmt, *args)

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1], "application/octet-stream")

    def gzipped(self, path):
        """The file gzipped, when that saves a tenth or more; None otherwise."""
        stat = os.stat(path)
        key = (path, stat.st_mtime_ns, stat.st_size)
        with self.lock:
            if key in self.compressed:
                return self.compressed[key]
        with open(path, "rb") as f:
            raw = f.read()
        packed = gzip.compress(raw, compresslevel=6, mtime=0)
        result = packed if len(packed) < 0.9 * len(raw) else None
        with self.lock:
            self.compressed[key] = result
        return result

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or "gzip" not in self.headers.get("Accept-Encoding", ""):
            return super().send_head()
        body = self.gzipped(path)
        if body is None:
            return super().send_head()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return io.BytesIO(body)

    def end_headers(self):
        # Always asks again, so a new build shows at once; the service worker keeps the offline copy.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    if not os.path.isfile(os.path.join(site, "index.html")):
        print(f"serve.py: no site in {site} (build it with scripts/web)", file=sys.stderr)
        return 1
    handler = lambda *a, **k: SiteHandler(*a, directory=site, **k)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
