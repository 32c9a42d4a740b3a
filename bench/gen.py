#!/usr/bin/env python3
"""Writes the source tree of one benchmark image, the same bytes every time.

    gen.py many|mixed|big|disc DIR

many:  about 9,000 folders and 100,000 files of 0 to 4 KiB
mixed: 1,000 folders and 20,000 files of 1 KiB to 2 MiB, about 1 GiB
big:   10 files, about 2 GiB
disc:  300 folders and 12,000 files of 1 KiB to 2 MiB, about 600 MiB, a CD's
       worth; two files in three are text that compresses to about a third,
       as a real disc's data does, for the compressed images made from it

A few names carry letters outside ASCII, so that the Joliet names take the
slow path of every reader now and then.
"""
import os
import random
import sys

KIB = 1024
MIB = 1024 * KIB
STAMP = 1262347200  # 2010-01-01 12:00 UTC

SYLLABLES = ["ka", "lo", "mi", "ne", "ru", "so", "ta", "vi", "xe", "zu", "bar", "dok", "fen", "gil", "hum"]
ACCENTED = ["\u00e9t\u00e9", "M\u00fcller", "Stra\u00dfe", "ni\u00f1o", "\u00c5ngstr\u00f6m"]


def make_name(rng, index):
    word = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))
    if index % 97 == 0:
        word += "_" + rng.choice(ACCENTED)
    return f"{word}_{index:06d}"


def make_folders(rng, root, count, max_depth):
    """Returns count folders below root (root included), each under an
    earlier one no deeper than max_depth."""
    folders = [(root, 0)]
    for i in range(count - 1):
        while True:
            parent, depth = folders[rng.randrange(len(folders))]
            if depth < max_depth:
                break
        path = os.path.join(parent, make_name(rng, i))
        os.mkdir(path)
        folders.append((path, depth + 1))
    return [path for path, _ in folders]


def write_file(rng, path, size):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = min(left, 4 * MIB)
            out.write(rng.randbytes(piece))
            left -= piece


def text_corpus(rng):
    """Four MiB of words, which files of text are cut from."""
    words = ["".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 4))) for _ in range(3000)]
    text = []
    size = 0
    while size < 4 * MIB:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + ".\n"
        text.append(line)
        size += len(line)
    return "".join(text).encode()[:4 * MIB]


def write_text(rng, corpus, path, size):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = min(left, 64 * KIB)
            start = rng.randrange(len(corpus) - piece)
            out.write(corpus[start:start + piece])
            left -= piece


def mixed_size(rng):
    # Mostly small files and some large ones: about 52 KiB on average.
    if rng.random() < 0.04:
        return rng.randint(64 * KIB, 2 * MIB)
    return int(KIB * 64 ** rng.random())


def fill(root, kind):
    rng = random.Random(f"torva-bench-{kind}")
    if kind == "many":
        folders = make_folders(rng, root, 9000, 5)
        sizes = [rng.randint(0, 4 * KIB) for _ in range(100000)]
    elif kind == "mixed":
        folders = make_folders(rng, root, 1000, 4)
        sizes = [mixed_size(rng) for _ in range(20000)]
    elif kind == "big":
        folders = [root]
        sizes = [200 * MIB + rng.randint(0, 8 * MIB) for _ in range(10)]
    elif kind == "disc":
        folders = make_folders(rng, root, 300, 4)
        corpus = text_corpus(rng)
        for i in range(12000):
            size = mixed_size(rng)
            path = os.path.join(folders[rng.randrange(len(folders))], make_name(rng, i) + ".dat")
            if rng.random() < 2 / 3:
                write_text(rng, corpus, path, size)
            else:
                write_file(rng, path, size)
        return
    else:
        sys.exit(f"unknown image kind {kind}")
    for i, size in enumerate(sizes):
        folder = folders[rng.randrange(len(folders))]
        write_file(rng, os.path.join(folder, make_name(rng, i) + ".dat"), size)


def set_times(root):
    # Fixed times, so that the images come out the same from run to run.
    for folder, _, files in os.walk(root, topdown=False):
        for name in files:
            os.utime(os.path.join(folder, name), (STAMP, STAMP))
        os.utime(folder, (STAMP, STAMP))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    kind, root = sys.argv[1], sys.argv[2]
    os.makedirs(root)
    fill(root, kind)
    set_times(root)


if __name__ == "__main__":
    main()
