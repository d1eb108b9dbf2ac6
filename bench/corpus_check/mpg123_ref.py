"""Decodes a whole file with libmpg123 (through ctypes) as the player's decoder is set up: gapless
on, resync limit -1, 16-bit output at the stream's own rate and channels. Gives the decoded sample
count per format, the frames' bitrates and layers, and optionally the sound as mono at one rate
(for finding where a recording lies in it)."""
import ctypes
import ctypes.util
from dataclasses import dataclass, field

# From mpg123.h (1.31), checked against a compiled program.
FLAGS, ADD_FLAGS, FORCE_RATE, REMOVE_FLAGS, RESYNC_LIMIT = 1, 2, 3, 13, 14
MONO_MIX, QUIET, GAPLESS = 0x4, 0x20, 0x40
MONO, STEREO, ENC_SIGNED_16 = 1, 2, 0xD0
DONE, NEW_FORMAT, NEED_MORE, OK = -12, -11, -10, 0

CHUNK = 1 << 16


class FrameInfo(ctypes.Structure):
    _fields_ = [(name, ctypes.c_long if name == "rate" else ctypes.c_int) for name in
                ("version", "layer", "rate", "mode", "mode_ext", "framesize", "flags",
                 "emphasis", "bitrate", "abr_rate", "vbr")]


def _library():
    lib = ctypes.CDLL(ctypes.util.find_library("mpg123") or "libmpg123.so.0")
    lib.mpg123_new.restype = ctypes.c_void_p
    lib.mpg123_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_delete.argtypes = [ctypes.c_void_p]
    lib.mpg123_param.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_double]
    lib.mpg123_format_none.argtypes = [ctypes.c_void_p]
    lib.mpg123_format.argtypes = [ctypes.c_void_p, ctypes.c_long, ctypes.c_int, ctypes.c_int]
    lib.mpg123_rates.argtypes = [ctypes.POINTER(ctypes.POINTER(ctypes.c_long)),
                                 ctypes.POINTER(ctypes.c_size_t)]
    lib.mpg123_open_feed.argtypes = [ctypes.c_void_p]
    lib.mpg123_feed.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.mpg123_decode_frame.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int64),
                                        ctypes.POINTER(ctypes.POINTER(ctypes.c_ubyte)),
                                        ctypes.POINTER(ctypes.c_size_t)]
    lib.mpg123_getformat.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_long),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    lib.mpg123_info.argtypes = [ctypes.c_void_p, ctypes.POINTER(FrameInfo)]
    return lib


_lib = None


@dataclass
class Decoded:
    seconds: float = 0.0  # the decoded samples over their rate, summed over formats
    samples: int = 0      # per channel
    rate: int = 0         # of the first format
    channels: int = 0
    frames: int = 0
    hard_errors: int = 0  # the decoder was started afresh after each, as the player does
    bitrates: set = field(default_factory=set)  # kbit/s of the decoded frames
    layers: set = field(default_factory=set)
    versions: set = field(default_factory=set)  # 0 MPEG 1, 1 MPEG 2, 2 MPEG 2.5
    pcm: bytearray = None  # mono 16-bit at `mono_rate`, when asked for


def _handle(gapless, mono_rate):
    error = ctypes.c_int(0)
    mh = _lib.mpg123_new(None, ctypes.byref(error))
    _lib.mpg123_param(mh, ADD_FLAGS, QUIET, 0)
    _lib.mpg123_param(mh, ADD_FLAGS if gapless else REMOVE_FLAGS, GAPLESS, 0)
    _lib.mpg123_param(mh, RESYNC_LIMIT, -1, 0)
    _lib.mpg123_format_none(mh)
    if mono_rate:
        # Mixed to mono and resampled by libmpg123, to compare with the sink's monitor.
        _lib.mpg123_param(mh, ADD_FLAGS, MONO_MIX, 0)
        _lib.mpg123_param(mh, FORCE_RATE, mono_rate, 0)
        _lib.mpg123_format(mh, mono_rate, MONO, ENC_SIGNED_16)
    else:
        rates = ctypes.POINTER(ctypes.c_long)()
        count = ctypes.c_size_t(0)
        _lib.mpg123_rates(ctypes.byref(rates), ctypes.byref(count))
        for i in range(count.value):
            _lib.mpg123_format(mh, rates[i], MONO | STEREO, ENC_SIGNED_16)
    _lib.mpg123_open_feed(mh)
    return mh


def decode(path, mono_rate=0, end=None):
    """Feeds the file's bytes (up to `end`, default all) to a feed-mode decoder, as the player
    does, and decodes every frame. mono_rate: also keep the sound, mixed to mono at that rate."""
    global _lib
    if _lib is None:
        _lib = _library()
    out = Decoded()
    if mono_rate:
        out.pcm = bytearray()
    with open(path, "rb") as f:
        data = f.read()
    if end is not None:
        data = data[:end]
    mh = _handle(True, mono_rate)
    rate = ctypes.c_long(0)
    channels = ctypes.c_int(0)
    encoding = ctypes.c_int(0)
    num = ctypes.c_int64(0)
    audio = ctypes.POINTER(ctypes.c_ubyte)()
    size = ctypes.c_size_t(0)
    info = FrameInfo()
    offset = 0
    try:
        while True:
            rc = _lib.mpg123_decode_frame(mh, ctypes.byref(num), ctypes.byref(audio),
                                          ctypes.byref(size))
            if rc == NEW_FORMAT:
                _lib.mpg123_getformat(mh, ctypes.byref(rate), ctypes.byref(channels),
                                      ctypes.byref(encoding))
                if not out.rate:
                    out.rate, out.channels = rate.value, channels.value
                continue
            if rc == OK:
                if _lib.mpg123_info(mh, ctypes.byref(info)) == OK:
                    out.bitrates.add(info.bitrate)
                    out.layers.add(info.layer)
                    out.versions.add(info.version)
                out.frames += 1
                if size.value:
                    n = size.value // (2 * channels.value)
                    out.samples += n
                    out.seconds += n / rate.value
                    if mono_rate:
                        out.pcm += ctypes.string_at(audio, size.value)
                continue
            if rc not in (NEED_MORE, DONE):
                # A hard error: a fresh decoder resyncs on what comes next, without trimming.
                out.hard_errors += 1
                _lib.mpg123_delete(mh)
                mh = _handle(False, mono_rate)
            if offset >= len(data):
                break
            piece = data[offset:offset + CHUNK]
            offset += len(piece)
            _lib.mpg123_feed(mh, piece, len(piece))
    finally:
        _lib.mpg123_delete(mh)
    return out
