"""The corpus: MP3 files of the public test suites of tag libraries and of a decoder's
conformance vectors, as stored snapshots of their repositories (bare git directories) hold them.
Each entry: short name, repository, folder in it, pattern of the paths taken."""
import os
import re
import subprocess

SOURCES = [
    ("taglib", "taglib/taglib", "tests/data/", r"\.mp3$"),
    ("mutagen", "quodlibet/mutagen", "tests/data/", r"\.mp3$"),
    ("taglib-sharp", "mono/taglib-sharp", "tests/TaglibSharp.Tests/samples/", r"\.mp3$"),
    ("mediafile", "beetbox/mediafile", "test/rsrc/", r"\.mp3$"),
    ("atldotnet", "Zeugma440/atldotnet", "ATL.unit-test/Resources/MP3/", r"\.(mp3|mp2|mp1)$"),
    # One file of each tagger's rating series: the others differ in one byte of a frame.
    ("atldotnet", "Zeugma440/atldotnet", "ATL.unit-test/Resources/_Ratings/", r"/0\.mp3$"),
    ("id3v2-go", "bogem/id3v2", "testdata/", r"\.mp3$"),
    # ISO/IEC 11172-4 compliance streams, MPEG-2 vectors and malformed streams.
    ("minimp3", "lieff/minimp3", "vectors/", r"\.(bit|mp3)$"),
]


def git(git_dir, *args):
    return subprocess.run(["git", "--git-dir", git_dir, *args], check=True,
                          capture_output=True).stdout


def gather(mirrors, files_dir, manifest):
    """Copies every matching file out of the snapshots under `mirrors` (owner+name/repo) into
    files_dir/<short name>/<path below the folder, '/' as '__'>; writes the manifest."""
    rows = []
    for short, repo, folder, pattern in SOURCES:
        git_dir = os.path.join(mirrors, repo.replace("/", "+"), "repo")
        commit = git(git_dir, "rev-parse", "HEAD").decode().strip()
        listing = git(git_dir, "ls-tree", "-r", "-z", "HEAD", "--", folder).split(b"\0")
        for entry in filter(None, listing):
            meta, path = entry.decode().split("\t", 1)
            blob = meta.split()[2]
            if not re.search(pattern, path, re.IGNORECASE):
                continue
            local = os.path.join(short, path[len(folder):].replace("/", "__"))
            target = os.path.join(files_dir, local)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            data = git(git_dir, "cat-file", "blob", blob)
            with open(target, "wb") as out:
                out.write(data)
            rows.append((local, repo, commit, path, blob, len(data)))
    with open(manifest, "w", encoding="utf-8") as out:
        out.write("# file\trepository\tcommit\tpath\tblob\tbytes\n")
        for row in sorted(rows):
            out.write("\t".join(map(str, row)) + "\n")
    return rows
