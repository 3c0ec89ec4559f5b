#!/usr/bin/env python3
"""Writes a folder tree for timing duplicate-file searches.

The tree holds --files files (default 100,000) of about --total-mb megabytes in all (default
1,024), spread over nested folders. Every file is named .jpg so the photo comparison takes it
into account, but the content is random bytes: only sizes and digests matter for duplicates.

What makes the tree hard for a duplicate finder:
  * sizes come from a small pool, so most files share their size with many others and must be
    read to be told apart;
  * --groups duplicate groups (default 3,000) of 2 to 4 copies each, scattered over the tree;
  * a few percent of the files are large (hundreds of kilobytes), the rest a few kilobytes.

With --distinct-sizes every file that is no copy gets a size drawn of its own, as in a real photo
collection, where sizes seldom repeat: then only the copies (and a few chance equals) share a
size, and a finder reads little beyond them.

The output is deterministic for a given --seed. A file "<root>-expected-groups.txt" next to the
tree (outside it) lists each duplicate group as tab-separated paths relative to the tree, one
group a line.

Usage: make_dupe_tree.py /tmp/dupetree [--files N] [--total-mb M] [--groups G] [--seed S]
                         [--distinct-sizes]
"""

import argparse
import os
import random
import sys


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--total-mb", type=int, default=1024)
    parser.add_argument("--groups", type=int, default=3_000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--distinct-sizes", action="store_true")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    total_bytes = args.total_mb * 1024 * 1024

    # Size pools: most files are small, a few large. Each pool has far fewer sizes than files.
    large_share = 0.03
    large_count = int(args.files * large_share)
    small_count = args.files - large_count
    large_budget = total_bytes // 2
    small_budget = total_bytes - large_budget
    small_mean = small_budget // max(1, small_count)
    large_mean = large_budget // max(1, large_count)
    small_sizes = [max(64, int(rng.uniform(0.2, 1.8) * small_mean)) for _ in range(small_count // 20 or 1)]
    large_sizes = [max(4096, int(rng.uniform(0.3, 1.7) * large_mean)) for _ in range(large_count // 10 or 1)]

    # The originals of the duplicate groups, then the copies, then the unique files.
    plan = []  # (size, content key): equal keys have equal bytes
    copies_total = 0
    for group in range(args.groups):
        copies = rng.choice((2, 2, 2, 3, 3, 4))
        size = rng.choice(large_sizes if rng.random() < large_share else small_sizes)
        for _ in range(copies):
            plan.append((size, ("dup", group)))
        copies_total += copies
    for index in range(args.files - copies_total):
        if args.distinct_sizes:
            mean = large_mean if index < large_count else small_mean
            size = max(64, int(rng.uniform(0.2, 1.8) * mean))
        else:
            size = rng.choice(large_sizes if index < large_count else small_sizes)
        plan.append((size, ("unique", index)))
    rng.shuffle(plan)

    folders_per_level = 32
    files_per_folder = max(1, args.files // (folders_per_level * folders_per_level))
    os.makedirs(args.root, exist_ok=True)
    groups = {}
    written = 0
    content_cache = {}
    for number, (size, key) in enumerate(plan):
        folder = number // files_per_folder
        relative = os.path.join(f"d{folder // folders_per_level % folders_per_level:02}",
                                f"e{folder % folders_per_level:02}",
                                f"IMG_{number:06}.jpg")
        path = os.path.join(args.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if key[0] == "dup":
            data = content_cache.get(key)
            if data is None:
                data = rng.randbytes(size)
                content_cache[key] = data
            groups.setdefault(key, []).append(relative)
        else:
            data = rng.randbytes(size)
        with open(path, "wb") as out:
            out.write(data)
        written += size

    with open(os.path.join(args.root, "..", os.path.basename(args.root.rstrip("/")) + "-expected-groups.txt"), "w") as out:
        for members in groups.values():
            out.write("\t".join(sorted(members)) + "\n")

    print(f"{len(plan)} files, {written / 1024 / 1024:.0f} MB, {len(groups)} duplicate groups "
          f"({copies_total} files in them), {len(set(s for s, _ in plan))} distinct sizes",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
