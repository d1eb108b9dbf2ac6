"""Files of our own for the cases the test suites hold only cut short or not at all: songs long
enough to seek in (a sweep with noise bursts, so that no second sounds like another), encoded by
lame, then given the headers and tags other encoders and taggers write."""
import hashlib
import os
import subprocess
import tempfile
import wave

import cases

RATE = 44100
TEXT = {"title": "晴天", "artist": "周杰伦", "album": "叶惠美"}
LATIN = {"title": "räksmörgås", "artist": "Sjömansvisor", "album": "Smörgåsbord"}


def sound(seconds, rate=RATE, channels=2, seed=7):
    """16-bit samples: a slow logarithmic sweep under noise bursts of random loudness."""
    import numpy
    rng = numpy.random.default_rng(seed)
    t = numpy.arange(int(seconds * rate)) / rate
    low, high = 120.0, min(4000.0, rate / 3)
    phase = 2 * numpy.pi * low * seconds / numpy.log(high / low) * (
        numpy.exp(numpy.log(high / low) * t / seconds) - 1)
    burst = numpy.repeat(rng.uniform(0.05, 0.5, int(seconds * 8) + 1), rate // 8)[:len(t)]
    left = 0.35 * numpy.sin(phase) + burst * rng.standard_normal(len(t)) * 0.3
    right = 0.35 * numpy.sin(phase * 1.01) + burst * rng.standard_normal(len(t)) * 0.3
    both = numpy.stack([left, right][:channels], axis=1)
    return (numpy.clip(both, -1, 1) * 20000).astype("<i2").tobytes()


def encode(seconds, lame_args, rate=RATE, channels=2):
    with tempfile.TemporaryDirectory() as folder:
        wav, mp3 = os.path.join(folder, "in.wav"), os.path.join(folder, "out.mp3")
        with wave.open(wav, "wb") as w:
            w.setnchannels(channels)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(sound(seconds, rate, channels))
        subprocess.run(["lame", "--quiet", *lame_args, wav, mp3], check=True)
        with open(mp3, "rb") as f:
            return f.read()


# ID3v2, written by hand so that it can be written wrong as some taggers did.

def syncsafe(n):
    return bytes([n >> 21 & 0x7F, n >> 14 & 0x7F, n >> 7 & 0x7F, n & 0x7F])


def frame(frame_id, payload, major=3, plain=False):
    size = syncsafe(len(payload)) if major == 4 and not plain else len(payload).to_bytes(4, "big")
    return frame_id.encode() + size + b"\0\0" + payload


def text_frames(texts, encoding, codec, major=3, plain=False):
    ids = {"title": "TIT2", "artist": "TPE1", "album": "TALB"}
    return b"".join(frame(ids[k], bytes([encoding]) + v.encode(codec), major, plain)
                    for k, v in texts.items())


def id3v2(frames, major=3, flags=0, padding=256, footer=False):
    body = frames + (b"" if footer else bytes(padding))
    head = bytes([major, 0, flags]) + syncsafe(len(body))
    return b"ID3" + head + body + (b"3DI" + head if footer else b"")


def id3v1(texts, codec):
    def field(key):
        return texts.get(key, "").encode(codec)[:30].ljust(30, b"\0")
    return (b"TAG" + field("title") + field("artist") + field("album") + b"2003" + bytes(30)
            + b"\xff")


def apev2(items):
    """An APEv2 tag with header and footer; items: (key, bytes, binary)."""
    body = b"".join(len(v).to_bytes(4, "little") + (2 if binary else 0).to_bytes(4, "little")
                    + k.encode() + b"\0" + v for k, v, binary in items)
    def part(flags):
        return (b"APETAGEX" + (2000).to_bytes(4, "little") + (len(body) + 32).to_bytes(4, "little")
                + len(items).to_bytes(4, "little") + flags.to_bytes(4, "little") + bytes(8))
    return part(0xA0000000) + body + part(0x80000000)


# Headers of the first frame.

def first_frame(mp3):
    """Offset and size of the first frame (after a leading ID3v2 tag) of lame's output."""
    at = 0
    if mp3[:3] == b"ID3":
        at = 10 + cases.syncsafe(mp3[6:10])
    while not cases.frame_header(mp3, at):
        at += 1
    return at, cases.frame_header(mp3, at)[2]


def xing_offset(mp3):
    at, _ = first_frame(mp3)
    where = mp3.find(b"Xing", at, at + 64)
    return where if where >= 0 else mp3.find(b"Info", at, at + 64)


def xing_zeros(mp3):
    """The frame count 0 and a table of zeros, flags kept."""
    x = xing_offset(mp3)
    data = bytearray(mp3)
    data[x + 8:x + 12] = bytes(4)
    data[x + 16:x + 116] = bytes(100)
    return bytes(data)


def xing_without_table(mp3):
    """The table's flag cleared and the table taken out; what followed it moves up."""
    x = xing_offset(mp3)
    at, size = first_frame(mp3)
    flags = int.from_bytes(mp3[x + 4:x + 8], "big")
    assert flags & 7 == 7
    head = mp3[:x + 4] + (flags & ~4).to_bytes(4, "big") + mp3[x + 8:x + 16]
    rest = mp3[x + 116:at + size]
    return head + rest + bytes(100) + mp3[at + size:]


def vbri(mp3):
    """A Fraunhofer VBRI frame put before headerless VBR audio: frame count and a table of the
    bytes of each 1/100 of the frames."""
    at, _ = first_frame(mp3)
    sizes = frame_sizes(mp3, at)
    per_entry = -(-len(sizes) // 100)
    table = [sum(sizes[i:i + per_entry]) for i in range(0, len(sizes), per_entry)]
    size = 417  # MPEG 1 layer III, 128 kbit/s, 44.1 kHz, no padding
    vbri_frame = bytearray(size)
    vbri_frame[0:4] = b"\xff\xfb\x90\x44"
    fields = (b"VBRI" + (1).to_bytes(2, "big") + (1105).to_bytes(2, "big") + (75).to_bytes(2, "big")
              + (sum(sizes) + size).to_bytes(4, "big") + len(sizes).to_bytes(4, "big")
              + len(table).to_bytes(2, "big") + (1).to_bytes(2, "big") + (2).to_bytes(2, "big")
              + per_entry.to_bytes(2, "big") + b"".join(n.to_bytes(2, "big") for n in table))
    vbri_frame[36:36 + len(fields)] = fields
    start, _ = first_frame(mp3)
    return mp3[:start] + bytes(vbri_frame) + mp3[start:]


def frame_sizes(mp3, at):
    sizes = []
    while True:
        header = cases.frame_header(mp3, at)
        if not header or header[2] == 0 or at + header[2] > len(mp3):
            return sizes
        sizes.append(header[2])
        at += header[2]


def lame_info(mp3, samples):
    """An Info frame of the audio's own bitrate put before headerless CBR audio, as encoders
    write it where a table does not fit: frame count and bytes, and the LAME tag's encoder
    delay (576) and padding, so that gapless decoding trims as for lame's own files."""
    at, size = first_frame(mp3)
    sizes = frame_sizes(mp3, at)
    info = bytearray(size)
    info[0:4] = mp3[at:at + 4]
    info[2] &= ~2  # no padding byte
    info = info[:size - 1] if mp3[at + 2] & 2 else info
    padding = len(sizes) * 576 - 576 - samples
    assert 0 <= padding < 4096
    side = 9 if mp3[at + 3] >> 6 == 3 else 17
    fields = (b"Info" + (3).to_bytes(4, "big") + len(sizes).to_bytes(4, "big")
              + (sum(sizes) + len(info)).to_bytes(4, "big") + b"LAME3.100" + bytes(12)
              + (576 << 12 | padding).to_bytes(3, "big") + bytes(12))
    info[4 + side:4 + side + len(fields)] = fields
    return mp3[:at] + bytes(info) + mp3[at:]


def recipes():
    """name -> (what it is, a function making the file's bytes)."""
    cbr = lambda: encode(20, ["-b", "128", "-t"])  # noqa: E731
    vbr = lambda: encode(20, ["-V", "4"])  # noqa: E731
    tags = lambda: id3v2(text_frames(TEXT, 1, "utf-16"))  # noqa: E731
    cover = bytes(range(256)) * 1200  # 300 KB of picture bytes
    return {
        "cbr-128.mp3": ("CBR 128 kbit/s without header, ID3v2.3 UTF-16 (as before)",
                        lambda: tags() + cbr()),
        "cbr-info.mp3": ("CBR 128 kbit/s with a LAME Info header",
                         lambda: encode(20, ["-b", "128"])),
        "vbr-xing.mp3": ("VBR with a full Xing header (as before)", lambda: tags() + vbr()),
        "vbr-no-header.mp3": ("VBR without Xing header", lambda: encode(20, ["-V", "4", "-t"])),
        "mpeg2-vbr-no-header.mp3": ("MPEG-2 22.05 kHz VBR without Xing header",
                                    lambda: encode(20, ["-V", "4", "-t", "--resample", "22.05"])),
        "vbri.mp3": ("VBR with a VBRI header", lambda: vbri(encode(20, ["-V", "4", "-t"]))),
        "xing-zeros.mp3": ("Xing with frame count 0 and a table of zeros",
                           lambda: xing_zeros(vbr())),
        "xing-no-toc.mp3": ("VBR, Xing with a frame count and no table",
                            lambda: xing_without_table(vbr())),
        "ape-cover.mp3": ("CBR with APEv2 at the end, holding a 300 KB cover",
                          lambda: tags() + cbr() + apev2([("Title", "APE title".encode(), False),
                                                          ("Cover Art (Front)",
                                                           b"cover.jpg\0" + cover, True)])),
        "id3v2-footer.mp3": ("CBR with an ID3v2.4 tag and footer at the end, 300 KB picture",
                             lambda: cbr() + id3v2(
                                 text_frames(TEXT, 3, "utf-8", 4)
                                 + frame("APIC", b"\0image/jpeg\0\3\0" + cover, 4), 4, 0x10,
                                 footer=True)),
        "cbr-mpeg2-info-long.mp3": ("CBR 32 kbit/s MPEG-2 22.05 kHz mono, LAME Info, 10 min",
                                    lambda: lame_info(encode(600, ["-b", "32", "-m", "m", "-t"],
                                                             22050, 1), 600 * 22050)),
        "v24-plain-sizes.mp3": ("ID3v2.4 with plain 32-bit frame sizes, a 300-byte frame first",
                                lambda: id3v2(frame("TXXX", b"\3note\0" + b"x" * 300, 4, True)
                                              + text_frames(TEXT, 3, "utf-8", 4, True), 4)
                                + cbr()),
        "v24-ext-flag.mp3": ("ID3v2.4 with the extended-header flag and no extended header",
                             lambda: id3v2(text_frames(TEXT, 3, "utf-8", 4), 4, 0x40) + cbr()),
        "utf8-in-latin1-v23.mp3": ("ID3v2.3 Latin-1 fields holding UTF-8, Chinese",
                                   lambda: id3v2(text_frames(TEXT, 0, "utf-8")) + cbr()),
        "utf8-in-latin1-v23-latin.mp3": ("ID3v2.3 Latin-1 fields holding UTF-8, Swedish",
                                         lambda: id3v2(text_frames(LATIN, 0, "utf-8")) + cbr()),
        "utf8-in-id3v1.mp3": ("ID3v1 only, holding UTF-8",
                              lambda: cbr() + id3v1(TEXT, "utf-8")),
        "gbk-in-latin1-v23.mp3": ("ID3v2.3 Latin-1 fields holding GBK (as before)",
                                  lambda: id3v2(text_frames(TEXT, 0, "gbk")) + cbr()),
        "gbk-in-id3v1.mp3": ("ID3v1 only, holding GBK (as before)",
                             lambda: cbr() + id3v1(TEXT, "gbk")),
    }


def make(files_dir, manifest):
    """Writes every recipe's file into files_dir/made/ and its rows into the manifest."""
    folder = os.path.join(files_dir, "made")
    os.makedirs(folder, exist_ok=True)
    rows = []
    for name, (what, build) in recipes().items():
        data = build()
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        rows.append(("made/" + name, "made", "-", what, hashlib.sha1(data).hexdigest(),
                     len(data)))
    kept = []
    if os.path.exists(manifest):
        with open(manifest, encoding="utf-8") as f:
            kept = [line for line in f if not line.startswith("made/")]
    with open(manifest, "w", encoding="utf-8") as out:
        out.write("".join(kept) + "".join("\t".join(map(str, r)) + "\n" for r in rows))
    return rows
