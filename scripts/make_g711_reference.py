#!/usr/bin/env python3
# Writes the G.711 encoding reference used by the audio tests: for every 16-bit sample,
# taken in the order of its unsigned pattern 0x0000..0xFFFF, first the A-law byte of all
# 65536 samples, then the mu-law byte of all 65536, as the classic routines produce them
# (python's audioop, present up to python 3.12). Run once; the output is checked in.
import array
import audioop
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/audio/g711_encode_reference.bin"
samples = array.array("h", [(i - 65536 if i >= 32768 else i) for i in range(65536)])
if sys.byteorder != "little":
    samples.byteswap()
pcm = samples.tobytes()
alaw = audioop.lin2alaw(pcm, 2)
ulaw = audioop.lin2ulaw(pcm, 2)
assert len(alaw) == 65536 and len(ulaw) == 65536
with open(out, "wb") as f:
    f.write(alaw)
    f.write(ulaw)
