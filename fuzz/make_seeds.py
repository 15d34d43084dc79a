#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/. Run again after changing
an input format; inputs the fuzzer found are kept beside the seeds."""
import os
import struct
import wave
import io
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def u64(v):
    return struct.pack("<Q", v & 0xFFFFFFFFFFFFFFFF)


# ---------------------------------------------------------------- settings file
crlf = b"[Settings]\r\nMusicEnabled=1\r\nSoundEnabled=0\r\nFullScreenEnabled=1\r\n\r\n"
put("ini", "plain", crlf)
put("ini", "bom", b"\xef\xbb\xbf" + crlf)
put("ini", "cr-only", crlf.replace(b"\r\n", b"\r"))
put("ini", "lf-only", crlf.replace(b"\r\n", b"\n"))
put("ini", "utf16le", b"\xff\xfe" + crlf.decode().encode("utf-16-le"))
put("ini", "utf16be", b"\xfe\xff" + crlf.decode().encode("utf-16-be"))
put("ini", "other-sections",
    b"; made by hand\r\n[Other] ; note\r\nKey=Value\r\nNoEquals\r\n\r\n[settings]\r\n"
    b"musicenabled = 0\r\nMusicEnabled=1\r\n[Empty]\r\n[Tail]\r\nx==y\r\n =blank\r\n")
put("ini", "hex-and-junk", b"[Settings]\nMusicEnabled=$0\nSoundEnabled=0x10\nFullScreenEnabled=-0\n[\n]\n[]]\n")
put("ini", "empty", b"")

# ---------------------------------------------------------------- key and text events
SC_A, SC_ESCAPE, SC_RETURN, SC_LEFT, SC_BACKSPACE, SC_LSHIFT = 4, 41, 40, 80, 42, 225
KMOD_SHIFT, KMOD_CTRL, KMOD_RALT = 0x0001, 0x0040, 0x0200


def key(down, scancode, mod=0, repeat=False):
    return bytes([0 if down else 1, 1 if repeat else 0]) + u16(scancode) + u32(0) + u16(mod)


def text(s):
    b = s.encode("utf-8")
    return bytes([2]) + u16(len(b)) + b


put("events", "typing", bytes([1]) + key(True, SC_A) + text("a") + key(False, SC_A)
    + key(True, SC_LSHIFT, KMOD_SHIFT) + key(True, SC_A, KMOD_SHIFT) + text("A") + key(False, SC_LSHIFT)
    + key(False, SC_A) + text("ü€😀") + key(True, SC_LEFT) + key(False, SC_LEFT)
    + key(True, SC_BACKSPACE) + key(True, SC_BACKSPACE, repeat=True) + key(False, SC_BACKSPACE)
    + key(True, SC_RETURN) + key(False, SC_RETURN))
put("events", "dialog", bytes([3]) + key(True, SC_RETURN) + key(False, SC_RETURN)
    + key(True, SC_ESCAPE) + key(False, SC_ESCAPE) + text("x"))
put("events", "altgr-ctrl", bytes([1]) + key(True, SC_A, KMOD_CTRL) + key(False, SC_A)
    + key(True, SC_A, KMOD_RALT) + text("æ") + key(False, SC_A, KMOD_RALT))
put("events", "broken-text", bytes([1]) + bytes([2]) + u16(5) + b"\xe2\x82\xff\xc0\x80")

# ---------------------------------------------------------------- level folder


def png(w, h, rgba=b"\x80\x20\xc0\xff", claim=None):
    def chunk(kind, data):
        return u32be(len(data)) + kind + data + u32be(zlib.crc32(kind + data))

    cw, ch = claim or (w, h)
    raw = b"".join(b"\x00" + rgba * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", cw, ch, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def u32be(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def wav(frames=64):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"".join(struct.pack("<h", (i * 997) % 20000 - 10000) for i in range(frames)))
    return buf.getvalue()


def level(files):
    mask = 0
    body = b""
    for i in range(12):
        if i in files:
            mask |= 1 << i
            body += u16(len(files[i])) + files[i]
    return u16(mask) + body + u32(7)


sprite = png(8, 4)
put("level", "all-small", level({0: sprite, 1: sprite, 2: sprite, 3: png(4, 4), 4: png(6, 4),
                                 5: b"ID3\x03\x00\x00\x00\x00\x00\x00" + b"\xff\xfb\x90\x00" * 8,
                                 6: wav(), 7: wav(), 8: wav(), 9: wav(), 10: wav(), 11: wav()}))
put("level", "huge-claims", level({0: png(2, 2, claim=(60000, 60000)), 4: png(2, 2, claim=(16000, 16000))}))
put("level", "truncated", level({0: sprite[:30], 6: wav()[:20], 5: b"not music"}))
put("level", "none", level({}))

# ---------------------------------------------------------------- high scores
put("highscores", "plain", u64(1500) + b"Ann")
put("highscores", "unicode", u64(5000) + "Zoë 🚀".encode())
put("highscores", "wide", u64(1 << 40) + b"W" * 300)
put("highscores", "empty-name", u64(0))
put("highscores", "negative", u64(-100) + b"'; DROP TABLE HighScores; --")

# ---------------------------------------------------------------- game recordings
# The first byte picks the mode: odd seals the rest with its checksum here, even takes it as it is.
def varint(v):
    out = b""
    while v >= 0x80:
        out += bytes([(v & 0x7F) | 0x80])
        v >>= 7
    return out + bytes([v])


def f32(v):
    return struct.pack("<f", v)


def recording_header(seed=1234, draws=0, width=598.0, height=335.0, flags=0, fmt=1, rules=1):
    return b"QIREPLAY" + bytes([fmt, rules, flags]) + varint(seed) + varint(draws) + f32(width) + f32(height)


def run(bits, count):
    return bytes([0x10 | bits]) + varint(count)


def end(score, ticks, draws, how=0):
    return bytes([0x0F, how]) + varint(score) + varint(ticks) + varint(draws)


def sealed(body):
    return body + u32(zlib.crc32(body))


LEFT, RIGHT, FIRE = 1, 2, 4
sweep = run(RIGHT | FIRE, 45) + run(LEFT | FIRE, 90) + run(RIGHT | FIRE, 45)
put("replay", "sweep", b"\x00" + sealed(recording_header() + sweep * 3 + end(700, 540, 9000)))
put("replay", "every-event", b"\x01" + recording_header(draws=77, flags=1) + run(0, 30) + b"\x03" + run(FIRE, 10) +
    b"\x04" + b"\x05" + f32(320.0) + f32(520.0) + b"\x06\x00" + b"\x07\x08\x09\x0a\x0b" + b"\x0c\x00" +
    run(LEFT, 5) + b"\x02\x01" + run(RIGHT, 5) + b"\x0b\x0c\x01" + end(10000, 50, 500, how=1))
put("replay", "skip-levels", b"\x01" + recording_header(width=320.0, height=560.0) +
    (run(FIRE, 3) + b"\x02\x01") * 12 + run(0, 10) + end(120000, 46, 3000))
put("replay", "truncated", b"\x00" + sealed(recording_header() + sweep + end(0, 180, 0))[:-9])
put("replay", "bad-checksum", b"\x00" + recording_header() + run(0, 5) + end(0, 5, 0) + b"\x00\x00\x00\x00")
put("replay", "huge-run", b"\x01" + recording_header() + run(0, 0xFFFFFFFF) + end(0, 0xFFFFFFFF, 0))
put("replay", "no-playfield", b"\x01" + recording_header(width=float("nan"), height=0.0) + end(0, 0, 0))
# A crafted playfield smaller than any window (it once drew the replay's text at a vast scale), from
# the start and by a resize.
put("replay", "tiny-playfield", b"\x01" + recording_header(width=10.0, height=6.0) + sweep + end(0, 180, 0))
put("replay", "tiny-resize", b"\x01" + recording_header() + run(0, 5) + b"\x05" + f32(10.0) + f32(6.0) +
    run(0, 5) + end(0, 10, 0))
put("replay", "far-random", b"\x01" + recording_header(draws=1 << 62) + end(0, 0, 0))
put("replay", "foreign", b"\x00" + b"SQLite format 3\x00" + b"\x00" * 84)
