#!/usr/bin/python3
"""The corpus check: for MP3 files from the test suites of tag libraries and a decoder's
conformance vectors, what the player shows (title, artist, album, length) against a reference
(python3-mutagen for tags, libmpg123's decoded sample count for length), and where a seek to the
middle lands, heard at the headless bench's sink. Prints the table of differences.

The corpus stays out of the repository, in one folder (default /work/corpus):
  files/<source>/...   the files (made/: our own, see made.py); MANIFEST.txt  where each came from
  reference.tsv        the reference; references/  the decoded sound for the seek check (cache)
  results-<name>.txt   the table of a run; results-<name>.tsv  its rows, with a reason column
  results-<name>/      the run's raw outputs (our tags and lengths, seek recordings)

Usage (Debian's /usr/bin/python3, with python3-mutagen and python3-numpy):
  corpus_check.py gather [--mirrors DIR]   copy the files out of stored repository snapshots
  corpus_check.py make                     make files of our own for the cases (files/made/)
  corpus_check.py reference                write reference.tsv
  corpus_check.py build TREE               build the probe for a worktree, into builds/<name>
  corpus_check.py run BUILD_DIR [--name N] [--no-seek] [--only REGEX]
                                           run bench/corpus_probe of BUILD_DIR, print the table
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cases as case_rules  # noqa: E402
import made  # noqa: E402
import mpg123_ref  # noqa: E402
import sources  # noqa: E402

RECORD_RATE = 44100  # what tests/support/recorder.h records: mono, 16-bit
SEEK_PERCENT = 50
SEEK_MIN_SECONDS = 6.0
SEEK_TOLERANCE = 1.0
LENGTH_SHARE, LENGTH_SECONDS = 0.03, 0.3
FIELDS = ("title", "artist", "album")
REFERENCE_COLUMNS = ("file", "decodes", "seconds", "samples", "rate", "channels", "frames",
                     "hard_errors", "bitrates", "mutagen_seconds", "title", "title_enc", "artist",
                     "artist_enc", "album", "album_enc", "mutagen_note", "cases")


def escape(text):
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
            .replace("\r", "\\r").replace("\0", "\\0"))


def unescape(text):
    names = {"t": "\t", "n": "\n", "r": "\r", "0": "\0", "\\": "\\"}
    return re.sub(r"\\(.)", lambda m: names.get(m.group(1), m.group(0)), text)


def corpus_files(corpus, only=None):
    root = os.path.join(corpus, "files")
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), root)
            if not only or re.search(only, path):
                found.append(path)
    return sorted(found)


# The reference.

def mutagen_fields(path):
    """(text, encoding) of the first value of the title, artist and album, as mutagen reads the
    ID3v2 tag with the ID3v1 tag filling what it lacks (encoding -1 without one); and a note:
    "padded" when mutagen could read the tag only once zeros were added to the file (test
    suites cut files short, and mutagen reads past some tags' ends), else its refusal."""
    import tempfile
    from mutagen.id3 import ID3, ID3NoHeaderError
    note = ""
    try:
        tags = ID3(path)
    except ID3NoHeaderError:
        return [("", -1)] * 3, note
    except Exception as error:  # mutagen's refusal is part of the reference
        with open(path, "rb") as f:
            data = f.read()
        claimed = 10 + case_rules.syncsafe(data[6:10]) + 10
        try:
            with tempfile.NamedTemporaryFile(suffix=".mp3") as padded:
                padded.write(data + bytes(max(0, claimed - len(data)) + 65536))
                padded.flush()
                tags, note = ID3(padded.name), "padded"
        except Exception:
            return [("", -1)] * 3, f"refused:{type(error).__name__}:{error}"
    fields = []
    for key in ("TIT2", "TPE1", "TALB"):
        frame = tags.get(key)
        if frame is None or not frame.text:
            fields.append(("", -1))
        else:
            fields.append((str(frame.text[0]), int(frame.encoding)))
    return fields, note


def mutagen_seconds(path):
    from mutagen.mp3 import MP3
    try:
        return f"{MP3(path).info.length:.3f}"
    except Exception as error:
        return f"error:{type(error).__name__}"


def reference(corpus):
    # The decoded sound for the seek check is decoded again from the files as they are now.
    shutil.rmtree(os.path.join(corpus, "references"), ignore_errors=True)
    rows = []
    for name in corpus_files(corpus):
        path = os.path.join(corpus, "files", name)
        with open(path, "rb") as f:
            data = f.read()
        decoded = mpg123_ref.decode(path)
        fields, note = mutagen_fields(path)
        found = case_rules.classify(data, decoded, [(t, e) for t, e in fields if e != -1])
        row = {"file": name, "decodes": int(decoded.samples > 0),
               "seconds": f"{decoded.seconds:.4f}", "samples": decoded.samples,
               "rate": decoded.rate, "channels": decoded.channels, "frames": decoded.frames,
               "hard_errors": decoded.hard_errors,
               "bitrates": ",".join(map(str, sorted(decoded.bitrates))),
               "mutagen_seconds": mutagen_seconds(path), "cases": ",".join(found),
               "mutagen_note": note}
        for key, (text, encoding) in zip(FIELDS, fields):
            row[key], row[key + "_enc"] = escape(text), encoding
        rows.append(row)
    with open(os.path.join(corpus, "reference.tsv"), "w", encoding="utf-8") as out:
        out.write("\t".join(REFERENCE_COLUMNS) + "\n")
        for row in rows:
            out.write("\t".join(str(row[c]) for c in REFERENCE_COLUMNS) + "\n")
    print(f"{len(rows)} files, {sum(r['decodes'] for r in rows)} decoded by libmpg123")


def read_reference(corpus):
    with open(os.path.join(corpus, "reference.tsv"), encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        return {row["file"]: row for row in
                (dict(zip(header, line.rstrip("\n").split("\t"))) for line in f)}


def reference_sound(corpus, name):
    """The whole file decoded to mono at the recording's rate (cached), as float samples."""
    import numpy
    cache = os.path.join(corpus, "references", name + ".s16")
    if not os.path.exists(cache):
        os.makedirs(os.path.dirname(cache), exist_ok=True)
        decoded = mpg123_ref.decode(os.path.join(corpus, "files", name), mono_rate=RECORD_RATE)
        with open(cache, "wb") as out:
            out.write(decoded.pcm)
    return numpy.fromfile(cache, dtype="<i2").astype(numpy.float64)


# Expected text.

def normal(text):
    return " ".join(text.replace("\0", " ").split())


def expected_texts(text, encoding):
    """What the player may rightly show for a field mutagen read: the text itself, or for bytes
    in a Latin-1 field: UTF-8 where they are valid UTF-8, else GB18030 or Latin-1."""
    if encoding != "0" or not text or max(map(ord, text)) < 0x80:
        return [text]
    raw = text.encode("latin-1")
    try:
        return [raw.decode("utf-8")]
    except UnicodeDecodeError:
        pass
    texts = [text]
    for cut in (raw, raw[:-1]):  # ID3v1's fixed fields may cut the last character in half
        try:
            texts.append(cut.decode("gb18030"))
        except UnicodeDecodeError:
            pass
    return texts


def shown_reference(text, encoding):
    """The reference as the table shows it: what is expected, and how mutagen gave it."""
    texts = expected_texts(text, encoding)
    if encoding == "-1":
        return text
    if texts[0] != text:
        return f"{texts[0]} [Latin-1 field of UTF-8; mutagen: {text}]"
    if len(texts) > 1:
        return f"{text} [Latin-1 field; or GB18030: {' / '.join(texts[1:])}]"
    return f"{text} [enc {encoding}]"


# Our side.

def run_tags(build, corpus, names, raw_dir):
    """corpus_probe tags, one process a file, so that a crash or hang names its file."""
    probe = os.path.join(build, "bench", "corpus_probe")
    ours, trouble = {}, {}
    with open(os.path.join(raw_dir, "tags.tsv"), "w", encoding="utf-8") as log:
        for name in names:
            path = os.path.join(corpus, "files", name)
            try:
                done = subprocess.run([probe, "tags", path], capture_output=True, timeout=30)
            except subprocess.TimeoutExpired:
                trouble[name] = "HANG (tags, 30 s)"
                continue
            if done.returncode != 0:
                trouble[name] = f"CRASH (tags, exit {done.returncode})"
                continue
            columns = done.stdout.decode("utf-8", "backslashreplace").rstrip("\n").split("\t")
            log.write("\t".join([name] + columns[1:]) + "\n")
            ours[name] = dict(zip(FIELDS + ("length_us",), map(unescape, columns[1:])))
    return ours, trouble


def run_seeks(build, corpus, names, raw_dir):
    """corpus_probe seek for each file, inside one headless bench; yields its lines by file."""
    listing = os.path.join(raw_dir, "seek-files.txt")
    with open(listing, "w", encoding="utf-8") as out:
        out.write("".join(os.path.join(corpus, "files", n) + "\n" for n in names))
    bench = os.path.join(HERE, "..", "..", "scripts", "headless-bench")
    subprocess.run([bench, "--no-tray", "--", sys.executable, os.path.abspath(__file__),
                    "seek-inside", build, listing, raw_dir], check=False)
    results = {}
    with open(os.path.join(raw_dir, "seek.tsv"), encoding="utf-8") as f:
        for line in f:
            columns = line.rstrip("\n").split("\t")
            results[os.path.relpath(columns[0], os.path.join(corpus, "files"))] = columns[1:]
    return results


def seek_inside(build, listing, raw_dir):
    """Inside the bench: one corpus_probe a file, each with a limit, so that a hang names it."""
    probe = os.path.join(build, "bench", "corpus_probe")
    with open(listing, encoding="utf-8") as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    with open(os.path.join(raw_dir, "seek.tsv"), "w", encoding="utf-8") as out:
        for index, path in enumerate(paths):
            recording = os.path.join(raw_dir, f"seek-{index}.raw")
            try:
                done = subprocess.run([probe, "seek", path, str(SEEK_PERCENT), recording],
                                      capture_output=True, timeout=120)
                status = "ok" if done.returncode == 0 else f"exit {done.returncode}"
                line = done.stdout.decode().strip()
            except subprocess.TimeoutExpired:
                status, line = "hang", ""
            out.write("\t".join([path, status, recording, line]) + "\n")
            out.flush()


def match_scores(ref, piece):
    """For every place k in ref, how like piece ref[k:k+len(piece)] is (normalised cross-
    correlation, 1 the same sound), by FFT over blocks, so that long songs need little memory."""
    import numpy
    places = len(ref) - len(piece) + 1
    block = 1 << 20
    size = 1 << int(numpy.ceil(numpy.log2(block + len(piece))))
    piece_spectrum = numpy.conj(numpy.fft.rfft(piece, size))
    corr = numpy.empty(places)
    for start in range(0, places, block):
        count = min(block, places - start)
        part = ref[start:start + count + len(piece) - 1]
        corr[start:start + count] = numpy.fft.irfft(numpy.fft.rfft(part, size) * piece_spectrum,
                                                    size)[:count]
    energy = numpy.concatenate(([0.0], numpy.cumsum(ref * ref)))
    window = energy[len(piece):] - energy[:places]
    return corr / numpy.sqrt(numpy.maximum(window, 1e-9) * float(piece @ piece))


def locate(corpus, name, recording_path, expected):
    """Where the recording's sound lies in the reference: (landing seconds, seconds of the last
    recorded sample, match quality 0-1, ambiguous), or None without sound. Where the sound
    repeats (a tone, a loop) and an equally good place lies within the tolerance of `expected`
    seconds, that place is taken: the sound heard is the sound there."""
    import numpy
    rec = numpy.fromfile(recording_path, dtype="<i2").astype(numpy.float64)
    loud = numpy.nonzero(numpy.abs(rec) > 64)[0]
    if len(loud) == 0:
        return None
    onset = int(loud[0])
    piece = rec[onset:onset + 2 * RECORD_RATE]
    ref = reference_sound(corpus, name)
    if len(piece) < RECORD_RATE // 4 or len(ref) < len(piece):
        return None
    score = match_scores(ref, piece)
    best = int(numpy.argmax(score))
    # Another place as good half a second or more away: no one answer.
    away = numpy.abs(numpy.arange(len(score)) - best) > RECORD_RATE // 2
    ambiguous = away.any() and float(score[away].max()) > 0.9 * float(score[best])
    if ambiguous:
        low = max(0, int((expected - SEEK_TOLERANCE) * RECORD_RATE))
        high = min(len(score), int((expected + SEEK_TOLERANCE) * RECORD_RATE) + 1)
        if low < high:
            near = low + int(numpy.argmax(score[low:high]))
            if score[near] > 0.9 * score[best]:
                best = near
    return (best / RECORD_RATE, (best + len(rec) - 1 - onset) / RECORD_RATE, float(score[best]),
            ambiguous)


# The table.

def seconds(value):
    return f"{value:.2f}"


def compare(corpus, ref, ours, trouble, seeks):
    rows = []  # (file, field, reference, ours, flag, cases)
    for name, r in ref.items():
        if name not in ours and name not in trouble:
            continue
        cases = r["cases"]
        if name in trouble:
            rows.append((name, "probe", "", trouble[name], trouble[name].split()[0], cases))
            continue
        o = ours[name]
        for key in FIELDS:
            want = unescape(r[key])
            allowed = [normal(t) for t in expected_texts(want, r[key + "_enc"])]
            if normal(o[key]) not in allowed:
                rows.append((name, key, shown_reference(want, r[key + "_enc"]), o[key], "TAG",
                             cases))
        decodes = r["decodes"] == "1"
        ref_s = float(r["seconds"])
        our_s = int(o["length_us"]) / 1e6 if o["length_us"] not in ("-", "") else None
        if decodes:
            if our_s is None:
                rows.append((name, "length", seconds(ref_s), "no audio", "LENGTH", cases))
            elif abs(our_s - ref_s) > max(LENGTH_SHARE * ref_s, LENGTH_SECONDS):
                rows.append((name, "length", seconds(ref_s), seconds(our_s), "LENGTH", cases))
        elif our_s:
            rows.append((name, "length", "not decoded", seconds(our_s), "", cases))
        if name in seeks:
            rows.extend(compare_seek(corpus, name, ref_s, seeks[name], cases))
    return rows


def compare_seek(corpus, name, ref_s, seek, cases):
    status, recording, *told = seek
    middle = ref_s * SEEK_PERCENT / 100
    if status != "ok":
        flag = "HANG" if status == "hang" else "CRASH"
        return [(name, "seek", seconds(middle), f"probe {status}", flag, cases)]
    first_report, length_us, position_us, ended = map(int, told)
    found = locate(corpus, name, recording, middle)
    if found is None:
        what = "song over, nothing heard" if ended else "nothing heard"
        return [(name, "seek", seconds(middle), what, "SEEK", cases)]
    landing, heard_end, quality, ambiguous = found
    rows = []
    note = f" (match {quality:.2f}{', ambiguous' if ambiguous else ''}; report {first_report}%)"
    # A repeating sound with no equally good place near the middle: not told for sure.
    unsure = "?" if ambiguous and abs(landing - middle) > SEEK_TOLERANCE else ""
    if abs(landing - middle) > SEEK_TOLERANCE:
        rows.append((name, "seek", seconds(middle), seconds(landing) + note, "SEEK" + unsure,
                     cases))
    elif ambiguous:
        rows.append((name, "seek", seconds(middle), seconds(landing) + note, "", cases))
    if ended:
        rows.append((name, "shown", seconds(heard_end), "song over", "SHOWN", cases))
    elif abs(position_us / 1e6 - heard_end) > SEEK_TOLERANCE:
        rows.append((name, "shown", seconds(heard_end), seconds(position_us / 1e6),
                     "SHOWN" + unsure, cases))
    return rows


def visible(text):
    """Control characters (C0 and C1, as Latin-1 readings of UTF-8 give) as \\xNN."""
    return re.sub(r"[\x00-\x1f\x7f-\x9f]", lambda m: f"\\x{ord(m.group(0)):02x}", text)


def table(rows, ref, ours, trouble, seeks):
    lines = []
    width = max([len(r[0]) for r in rows] + [4])

    def block(title, chosen):
        lines.append(title)
        lines.append(f"{'file':{width}}  {'field':6}  {'reference':28}  {'ours':28}  "
                     f"{'flag':6}  cases  |  reason")
        for file, field_name, want, got, flag, cases in chosen:
            lines.append(f"{file:{width}}  {field_name:6}  {visible(want)[:70]:28}  "
                         f"{visible(got)[:70]:28}  {flag:6}  {cases}  |  ")
        lines.append("")

    flagged = [r for r in rows if r[4]]
    block("Differences (flag: LENGTH outside 3 % and 0.3 s of the decoded length; SEEK landing "
          "more than 1 s from the middle; SHOWN place told more than 1 s from the place heard; "
          "TAG text differs; ? the sound repeats, so the place heard is not certain; CRASH, HANG "
          "of the probe):", flagged)
    block("Not flagged (no audio for libmpg123; or a repeating sound heard where it also is "
          "near the middle):", [r for r in rows if not r[4]])
    by_source = collections.Counter(f.split("/")[0] for f in ref)
    lines.append("files per source: " + ", ".join(f"{s} {n}" for s, n in sorted(by_source.items()))
                 + f"; {len(ref)} in all, {sum(r['decodes'] == '1' for r in ref.values())} "
                 "decoded by libmpg123")
    seek_ok = sum(1 for f in seeks if not any(r[0] == f and r[1] in ("seek", "shown")
                                              and r[4] for r in rows))
    lines.append(f"checked: tags and length {len(ours)}, seeks {len(seeks)} (of files of "
                 f"{SEEK_MIN_SECONDS:.0f} s or more; {seek_ok} without a flag), "
                 f"probe failures {len(trouble)}")
    lines.append(f"files with a flagged difference: {len({r[0] for r in flagged})}")
    by_field = collections.defaultdict(set)
    for r in flagged:
        by_field[r[1]].add(r[0])
    lines.append("by field: " + ", ".join(f"{k} {len(v)}" for k, v in sorted(by_field.items())))
    by_case = collections.defaultdict(lambda: collections.defaultdict(set))
    for r in flagged:
        for case in r[5].split(",") if r[5] else ["(none)"]:
            by_case[case][r[1]].add(r[0])
    lines.append("by case (files with the case: flagged, then files flagged per field):")
    totals = collections.Counter(c for r in ref.values() for c in r["cases"].split(",") if c)
    for case in sorted(totals, key=lambda c: (-len(set().union(*by_case[c].values()))
                                              if c in by_case else 0, c)):
        found = by_case.get(case, {})
        fields = ", ".join(f"{k} {len(v)}" for k, v in sorted(found.items()))
        count = len(set().union(*found.values())) if found else 0
        lines.append(f"  {case}: {totals[case]} files, {count} flagged" +
                     (f" - {fields}" if fields else ""))
    return "\n".join(lines)


def write_tsv(path, rows):
    """The same rows, for a spreadsheet, with the reason column to fill."""
    with open(path, "w", encoding="utf-8") as out:
        out.write("file\tfield\treference\tours\tflag\tcases\treason\n")
        for row in rows:
            out.write("\t".join(escape(str(c)) for c in row) + "\t\n")


def build_probe(tree, corpus):
    """A build folder of `tree` (any worktree of the player) under corpus/builds/, with the
    probe built in it: the tree's own bench/corpus_probe where it has one, else this one added
    by probe_overlay.cmake. The tree itself and its own build folder are not touched."""
    tree = os.path.abspath(tree)
    build = os.path.join(corpus, "builds", os.path.basename(tree.rstrip("/")))
    subprocess.run(["cmake", "-S", tree, "-B", build, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DTAZMEL_TESTS=ON", "-DTAZMEL_BENCH=ON",
                    "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache",
                    "-DCMAKE_PROJECT_INCLUDE=" + os.path.join(HERE, "probe_overlay.cmake")],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["nice", "cmake", "--build", build, "--target", "corpus_probe"], check=True)
    print(build)
    return build


def describe(build):
    """The source tree a build folder was configured from, and its commit."""
    source = "?"
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                source = line.split("=", 1)[1].strip()
    def git(*args):
        return subprocess.run(["git", "-C", source, *args], capture_output=True,
                              text=True).stdout.strip()
    commit = f"{git('log', '-1', '--format=%h')} on {git('rev-parse', '--abbrev-ref', 'HEAD')}"
    dirty = git("status", "--porcelain", "--untracked-files=no")
    import mutagen
    return (f"build {build} of {source} at {commit}{' with uncommitted changes' if dirty else ''}"
            f"; mutagen {mutagen.version_string}")


def run(build, corpus, name, seek, only):
    ref = read_reference(corpus)
    names = [n for n in corpus_files(corpus, only) if n in ref]
    raw_dir = os.path.join(corpus, f"results-{name}")
    os.makedirs(raw_dir, exist_ok=True)
    started = time.monotonic()
    ours, trouble = run_tags(build, corpus, names, raw_dir)
    seeks = {}
    if seek:
        long_enough = [n for n in names if ref[n]["decodes"] == "1"
                       and float(ref[n]["seconds"]) >= SEEK_MIN_SECONDS]
        seeks = run_seeks(build, corpus, long_enough, raw_dir)
    rows = compare(corpus, {n: ref[n] for n in names}, ours, trouble, seeks)
    text = table(rows, {n: ref[n] for n in names}, ours, trouble, seeks)
    text += f"\n({describe(build)}; run in {time.monotonic() - started:.0f} s)\n"
    print(text)
    with open(os.path.join(corpus, f"results-{name}.txt"), "w", encoding="utf-8") as out:
        out.write(text)
    write_tsv(os.path.join(corpus, f"results-{name}.tsv"), rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default="/work/corpus")
    sub = parser.add_subparsers(dest="command", required=True)
    gather = sub.add_parser("gather")
    gather.add_argument("--mirrors", default="/work/.mirror")
    sub.add_parser("make")
    sub.add_parser("reference")
    build_parser = sub.add_parser("build")
    build_parser.add_argument("tree")
    run_parser = sub.add_parser("run")
    run_parser.add_argument("build")
    run_parser.add_argument("--name", default="latest")
    run_parser.add_argument("--no-seek", action="store_true")
    run_parser.add_argument("--only", help="a regular expression the file names must match")
    inside = sub.add_parser("seek-inside")
    inside.add_argument("build")
    inside.add_argument("listing")
    inside.add_argument("raw_dir")
    args = parser.parse_args()
    if args.command == "gather":
        rows = sources.gather(args.mirrors, os.path.join(args.corpus, "files"),
                              os.path.join(args.corpus, "MANIFEST.txt"))
        print(f"{len(rows)} files")
    elif args.command == "make":
        rows = made.make(os.path.join(args.corpus, "files"),
                         os.path.join(args.corpus, "MANIFEST.txt"))
        print(f"{len(rows)} files made")
    elif args.command == "reference":
        reference(args.corpus)
    elif args.command == "build":
        build_probe(args.tree, args.corpus)
    elif args.command == "run":
        run(os.path.abspath(args.build), args.corpus, args.name, not args.no_seek, args.only)
    else:
        seek_inside(args.build, args.listing, args.raw_dir)


if __name__ == "__main__":
    main()
