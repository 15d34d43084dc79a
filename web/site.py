#!/usr/bin/env python3
"""Lays out the static web site of the game.

    site.py OUT --page DIR --module NAME.js --data DIR --icon SIZE=PNG ...

OUT gets the page (index.html, shell.js, the manifest, the service worker), the module (NAME.js
and NAME.wasm), the icons, and the game's data in packs under data/: one per level folder, one
for the menu music, one for the spare effects. site.json tells the page what there is. Only the
module is needed before the menu shows; the packs follow in the background.
"""

import argparse
import hashlib
import json
import os
import shutil
import sys

PAGE_FILES = ["index.html", "shell.js", "manifest.webmanifest"]


def collect_packs(data):
    """The data folder's files, grouped in the order the game is likely to need them."""
    spare = sorted(f for f in os.listdir(data) if f.endswith(".wav") and f != "music.wav")
    packs = [{"name": "effects", "title": "sound effects", "files": spare, "needs": []}]
    levels_dir = os.path.join(data, "Levels")
    numbers = []
    if os.path.isdir(levels_dir):
        numbers = sorted(int(n) for n in os.listdir(levels_dir) if n.isdigit())
    level_packs = []
    for n in numbers:
        files = []
        root = os.path.join(levels_dir, str(n))
        for folder, _, names in os.walk(root):
            for name in sorted(names):
                files.append(os.path.relpath(os.path.join(folder, name), data).replace(os.sep, "/"))
        # The level's music is most of its bytes: it comes in a pack of its own, after the level,
        # which starts without waiting for it ("late": a folder's wait leaves it out).
        tune = f"Levels/{n}/Audio/music.mp3"
        level = [{"name": f"level-{n}", "title": f"level {n}", "files": sorted(f for f in files if f != tune),
                  "needs": ["effects"]}]
        if tune in files:
            level.append({"name": f"level-{n}-music", "title": f"level {n} music", "files": [tune],
                          "needs": [], "late": True})
        level_packs.append(level)
    music = [{"name": "music", "title": "menu music", "files": ["music.wav"], "needs": []}] \
        if os.path.isfile(os.path.join(data, "music.wav")) else []
    # The first level, then the menu's music, then the rest of the levels.
    ordered = packs + (level_packs[0] if level_packs else []) + music
    for level in level_packs[1:]:
        ordered += level
    return ordered


def write_pack(data, pack, out_dir):
    entries = []
    offset = 0
    name = pack["name"] + ".pack"
    with open(os.path.join(out_dir, name), "wb") as out:
        for path in pack["files"]:
            with open(os.path.join(data, path), "rb") as f:
                content = f.read()
            out.write(content)
            entries.append([path, offset, len(content)])
            offset += len(content)
    return {"name": pack["name"], "title": pack["title"], "file": name, "size": offset,
            "files": entries, "needs": pack["needs"], "late": pack.get("late", False)}


def digest_of(paths):
    h = hashlib.sha256()
    for p in sorted(paths):
        h.update(os.path.basename(p).encode())
        with open(p, "rb") as f:
            h.update(f.read())
    return h.hexdigest()[:16]


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def written_names(out, written):
    return sorted(os.path.relpath(p, out).replace(os.sep, "/") for p in written)


def write_worker(page, out, version, names):
    """The service worker, which keeps every file of this version: the page (under "./" too, as
    the address it is opened at), the module, the icons and the data, each with a hash of its
    content, so that a new version downloads only what changed."""
    files = [["./", file_hash(os.path.join(out, "index.html"))]]
    files += [[name, file_hash(os.path.join(out, name))] for name in sorted(set(names))]
    with open(os.path.join(page, "sw.js")) as f:
        worker = f.read()
    worker = worker.replace("@VERSION@", version).replace("@FILES@", json.dumps(files))
    with open(os.path.join(out, "sw.js"), "w") as f:
        f.write(worker)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--page", required=True, help="the folder of index.html, shell.js, sw.js")
    parser.add_argument("--module", required=True, help="the compiled NAME.js, with NAME.wasm beside it")
    parser.add_argument("--data", required=True, help="the game's data folder (Levels/, music.wav, ...)")
    parser.add_argument("--icon", action="append", default=[], help="SIZE=PNG")
    args = parser.parse_args()

    out = args.out
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(os.path.join(out, "data"))

    written = []

    def copy(src, name):
        dst = os.path.join(out, name)
        shutil.copyfile(src, dst)
        written.append(dst)

    for name in PAGE_FILES:
        copy(os.path.join(args.page, name), name)
    script = os.path.basename(args.module)
    wasm = script[:-3] + ".wasm"
    copy(args.module, script)
    copy(os.path.join(os.path.dirname(args.module), wasm), wasm)
    for icon in args.icon:
        size, _, png = icon.partition("=")
        copy(png, f"icon-{size}.png")

    packs = [write_pack(args.data, p, os.path.join(out, "data")) for p in collect_packs(args.data)]
    written += [os.path.join(out, "data", p["file"]) for p in packs]

    version = digest_of(written)
    site = {"version": version, "script": script,
            "module": {"file": wasm, "size": os.path.getsize(os.path.join(out, wasm))},
            "packs": packs}
    with open(os.path.join(out, "site.json"), "w") as f:
        json.dump(site, f, separators=(",", ":"))

    write_worker(args.page, out, version, ["index.html", "site.json"] + written_names(out, written))

    total = sum(os.path.getsize(p) for p in written)
    print(f"site {version}: {len(written) + 2} files, {total / 1e6:.1f} MB in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
