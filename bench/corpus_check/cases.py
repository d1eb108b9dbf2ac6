"""Which of the known hard cases a file is, read from its bytes alone (not from the player's
scanner or tag reader): the tags it carries and how, and the header of its first audio frame."""
import re

FRAME_ID = re.compile(rb"[A-Z][A-Z0-9]{3}")
BITRATES = {  # kbit/s by (MPEG 1?, layer)
    (True, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (True, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (True, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (False, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (False, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}
BITRATES[(False, 3)] = BITRATES[(False, 2)]
RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def syncsafe(b):
    return (b[0] & 0x7F) << 21 | (b[1] & 0x7F) << 14 | (b[2] & 0x7F) << 7 | (b[3] & 0x7F)


def frame_header(data, at):
    """(version bits, layer, size, channels) of a valid frame header at `at`, else None."""
    if at + 4 > len(data) or data[at] != 0xFF or data[at + 1] & 0xE0 != 0xE0:
        return None
    version, layer = data[at + 1] >> 3 & 3, 4 - (data[at + 1] >> 1 & 3)
    index, rate_index = data[at + 2] >> 4, data[at + 2] >> 2 & 3
    if version == 1 or layer == 4 or index == 15 or rate_index == 3:
        return None
    rate = RATES[version][rate_index]
    kbps = BITRATES[(version == 3, layer)][index]
    padding = data[at + 2] >> 1 & 1
    channels = 1 if data[at + 3] >> 6 == 3 else 2
    if kbps == 0:
        size = 0  # free format
    elif layer == 1:
        size = (12000 * kbps // rate + padding) * 4
    else:
        size = (144000 if layer == 2 or version == 3 else 72000) * kbps // rate + padding
    return version, layer, size, channels


def id3v2_cases(data, cases):
    """Cases of a leading ID3v2 tag; yields where the audio may start."""
    if data[:3] != b"ID3" or len(data) < 10:
        return 0
    major, flags = data[3], data[5]
    size = syncsafe(data[6:10])
    cases.append(f"id3v2.{major}")
    end = 10 + size + (10 if major == 4 and flags & 0x10 else 0)
    if flags & 0x80:
        cases.append("unsync")
    start = 10
    if flags & 0x40 and major >= 3:
        if FRAME_ID.fullmatch(data[10:14]):
            cases.append("ext-flag-without-ext-header")
        else:
            cases.append("ext-header")
            start += (syncsafe(data[10:14]) if major == 4 else int.from_bytes(data[10:14], "big")
                      + 4)
    if major == 4:
        sizes = [frame_walk(data, start, 10 + size, plain) for plain in (False, True)]
        if not sizes[0] and sizes[1]:
            cases.append("v24-plain-sizes")
    return end


def frame_walk(data, at, end, plain):
    """Whether v2.4 frames walked with plain (else syncsafe) sizes end cleanly in padding or at
    the tag's end, with at least one frame."""
    frames = 0
    end = min(end, len(data))
    while at + 10 <= end:
        if data[at] == 0:
            return frames > 0
        if not FRAME_ID.fullmatch(data[at:at + 4]):
            return False
        raw = data[at + 4:at + 8]
        if not plain and any(b & 0x80 for b in raw):
            return False
        at += 10 + (int.from_bytes(raw, "big") if plain else syncsafe(raw))
        frames += 1
    return frames > 0 and at <= end


def trailing_cases(data, cases):
    """Tags after the audio; yields where the audio ends."""
    end = len(data)
    if end >= 128 and data[end - 128:end - 125] == b"TAG":
        cases.append("id3v1")
        end -= 128
    # Footers found from the end, in any order.
    for _ in range(3):
        if end >= 32 and data[end - 32:end - 24] == b"APETAGEX":
            cases.append("ape-tag")
            size = int.from_bytes(data[end - 20:end - 16], "little")
            header = int.from_bytes(data[end - 12:end - 8], "little") & 0x80000000
            end -= size + (32 if header else 0)
        elif end >= 15 and data[end - 9:end] in (b"LYRICS200", b"LYRICSEND"):
            cases.append("lyrics3")
            end -= 15 + (int(data[end - 15:end - 9]) if data[end - 9:end] == b"LYRICS200"
                         and data[end - 15:end - 9].isdigit() else 0)
        elif end >= 10 and data[end - 10:end - 7] == b"3DI":
            cases.append("id3v2-footer")
            end -= 20 + syncsafe(data[end - 4:end])
        else:
            break
    return max(end, 0)


def first_frame_cases(data, start, end, cases):
    """Cases of the first audio frame and what its Xing/Info or VBRI header holds; yields the
    header's frame count, if it gives one."""
    at = data.find(b"\xff", start)
    while 0 <= at < end:
        header = frame_header(data, at)
        if header and (header[2] == 0 or frame_header(data, at + header[2])
                       or at + header[2] >= end):
            break
        at = data.find(b"\xff", at + 1)
    else:
        return None
    if data[start:start + 3] == b"ID3":
        cases.append("second-id3v2")
    elif any(data[start:at]):
        cases.append("junk-before-audio")
    version, layer, size, channels = header
    if version != 3:
        cases.append("mpeg2.5" if version == 0 else "mpeg2")
    if layer != 3:
        cases.append(f"layer{layer}")
    if size == 0:
        cases.append("free-format")
    side = (32 if channels == 2 else 17) if version == 3 else (17 if channels == 2 else 9)
    xing = at + 4 + side
    if data[xing:xing + 4] in (b"Xing", b"Info"):
        cases.append("xing" if data[xing:xing + 4] == b"Xing" else "info")
        flags = int.from_bytes(data[xing + 4:xing + 8], "big")
        field, count = xing + 8, None
        if flags & 1:
            count = int.from_bytes(data[field:field + 4], "big")
            if count == 0:
                cases.append("xing-zero-frames")
            field += 4
        else:
            cases.append("xing-no-frames")
        if flags & 2:
            field += 4
        if flags & 4:
            if not any(data[field:field + 100]):
                cases.append("xing-zero-toc")
        else:
            cases.append("xing-no-toc")
        return count
    if data[at + 36:at + 40] == b"VBRI":
        cases.append("vbri")
        return int.from_bytes(data[at + 50:at + 54], "big")
    return None


def text_cases(fields, cases):
    """Cases of the title, artist and album as mutagen gives them: (text, encoding) pairs."""
    for text, encoding in fields:
        if encoding == 0 and text and max(map(ord, text)) >= 0x80:
            raw = text.encode("latin-1")
            try:
                raw.decode("utf-8")
                cases.append("utf8-in-latin1")
            except UnicodeDecodeError:
                cases.append("high-latin1")
        elif encoding in (1, 2):
            cases.append("utf16")


def classify(data, decoded, fields):
    cases = []
    start = id3v2_cases(data, cases)
    end = trailing_cases(data, cases)
    counted = first_frame_cases(data, start, end, cases)
    # Test suites keep the first second of a song and its header: the header tells the song.
    if counted and decoded and counted > decoded.frames + 10:
        cases.append("header-longer-than-file")
    if decoded and len(decoded.bitrates) > 1 and not {"xing", "vbri"} & set(cases):
        cases.append("vbr-no-header")
    elif decoded and len(decoded.bitrates) > 1:
        cases.append("vbr")
    text_cases(fields, cases)
    return sorted(set(cases), key=cases.index)
