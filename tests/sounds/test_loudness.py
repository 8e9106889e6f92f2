#!/usr/bin/python3
"""Every factory sound plays the four recorded guitar clips about as loud as
the dry clips: by integrated loudness, within 2 dB on average over the clips
and within 4 dB on each, so that switching sounds, or the plug-in in and
out, does not jump. Each render is primed with silence and measured from the
clip's start (scripts/factory_sounds.py)."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import factory_sounds  # noqa: E402

MEAN_BOUND_DB, EACH_BOUND_DB = 2.0, 4.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--plugin", required=True)
    args = ap.parse_args()
    for clip in factory_sounds.CLIPS:
        if not os.path.exists(factory_sounds.clip_path(clip)):
            print(f"FAIL: {factory_sounds.clip_path(clip)} is missing (Debian's sonic-pi-samples)")
            return 1
    rows = factory_sounds.measure(args.tool, args.plugin)
    print(f"{'sound':24s} {'mean':>6s} " + " ".join(f"{c[5:]:>10s}" for c in factory_sounds.CLIPS) + "  THD")
    failed = []
    for name, _, differences, thd in rows:
        values = [differences[c] for c in factory_sounds.CLIPS]
        mean = sum(values) / len(values)
        print(f"{name:24s} {mean:+6.2f} " + " ".join(f"{v:+10.2f}" for v in values) + f"  {100 * thd:.3g} %")
        if abs(mean) > MEAN_BOUND_DB or max(abs(v) for v in values) > EACH_BOUND_DB:
            failed.append(name)
    if not rows:
        failed.append("(no sounds listed)")
    for name in failed:
        print(f"FAIL: {name} is outside {MEAN_BOUND_DB} dB on average or {EACH_BOUND_DB} dB on a clip")
    print(f"{len(rows) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
