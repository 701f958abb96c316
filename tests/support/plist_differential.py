#!/usr/bin/env python3
"""Writes random XML property lists into a folder, as Python's plistlib writes them, with the
text of some strings, keys and numbers cut by comments, processing instructions and CDATA
sections, and next to each file how plistlib reads it back, one value a line:

  d N (a dict of N entries: key, value, key, value, ...)   a N (an array)
  s HEX (a string, its UTF-8 in hex)   k HEX (a key)   i N   r %.17g   b 0|1

Usage: plist_differential.py FOLDER SEED COUNT. The same seed writes the same files."""
import plistlib
import random
import re
import sys
from pathlib import Path

ALPHABET = "ab cdXYZ019 \t\n&<>\"'é日本ü"
BLANKS = [" ", "  ", "\t", "\n", " \n\t "]


def text(rng):
    if rng.random() < 0.2:
        return rng.choice(BLANKS)
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 12)))


def value(rng, depth):
    kind = rng.choice(["s", "i", "r", "b", "a", "d"] if depth < 4 else ["s", "i", "r", "b"])
    if kind == "s":
        return text(rng)
    if kind == "i":
        return rng.choice([0, 1, -7, 123456, rng.randint(-2**63, 2**63 - 1)])
    if kind == "r":
        return rng.choice([0.5, -2.25, 1e16, rng.uniform(-1e6, 1e6), rng.uniform(-1, 1) * 1e-300])
    if kind == "b":
        return rng.random() < 0.5
    if kind == "a":
        return [value(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    keys = []
    for _ in range(rng.randint(0, 5)):
        k = text(rng)
        if k not in keys:
            keys.append(k)
    return {k: value(rng, depth + 1) for k in keys}


def cut(rng, body):
    """The element's text cut once: a comment, a processing instruction or a CDATA section."""
    # Only between characters, never inside an entity such as &amp;.
    places = [i for i in range(1, len(body)) if "&" not in body[max(0, body.rfind("&", 0, i)):i]
              or ";" in body[body.rfind("&", 0, i):i]]
    if not places:
        return body
    i = rng.choice(places)
    how = rng.choice(["comment", "pi", "cdata"])
    if how == "comment":
        return body[:i] + "<!-- cut -->" + body[i:]
    if how == "pi":
        return body[:i] + "<?cut here?>" + body[i:]
    rest = body[i:].replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
    if "]]>" in rest:
        return body
    return body[:i] + "<![CDATA[" + rest + "]]>"


def mutate(rng, xml):
    def one(m):
        if rng.random() < 0.6:
            return m.group(0)
        return "<%s>%s</%s>" % (m.group(1), cut(rng, m.group(2)), m.group(1))
    return re.sub(r"<(string|key|integer|real)>([^<]*)</\1>", one, xml)


def canonical(v, out):
    if isinstance(v, bool):
        out.append("b %d" % v)
    elif isinstance(v, int):
        out.append("i %d" % v)
    elif isinstance(v, float):
        out.append("r %s" % format(v, ".17g"))
    elif isinstance(v, str):
        out.append("s " + v.encode().hex())
    elif isinstance(v, list):
        out.append("a %d" % len(v))
        for x in v:
            canonical(x, out)
    else:
        out.append("d %d" % len(v))
        for k, x in v.items():
            out.append("k " + k.encode().hex())
            canonical(x, out)


def main():
    folder, seed, count = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(seed)
    for n in range(count):
        root = value(rng, 0) if rng.random() < 0.3 else {text(rng) + str(k): value(rng, 1) for k in range(4)}
        xml = mutate(rng, plistlib.dumps(root).decode())
        back = plistlib.loads(xml.encode())
        lines = []
        canonical(back, lines)
        (folder / ("%03d.plist" % n)).write_text(xml, encoding="utf-8")
        (folder / ("%03d.expected" % n)).write_text("\n".join(lines) + "\n", encoding="utf-8")


main()
