#!/usr/bin/python3
"""Writes the fuzz target's seed corpus: valid files of every kind the WAV
reader takes and the hostile files of the tool test. Rerun after changing
tests/tool/wavfixtures.py and commit the result."""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tool"))
import wavfixtures  # noqa: E402

corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)
files = dict(wavfixtures.valid_files())
files.update({name: data for name, (data, _) in wavfixtures.HOSTILE.items()})
for name, data in sorted(files.items()):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)
print("%d seed files in %s" % (len(files), corpus))
