"""End-to-end test of the main window's drawing at the scales it accepts, in a real X server: at
--scala 1.25, 1.5 (also as lowered to 1.43 on a 1920x1080 screen) and 2 the window shows what it
shows at 1, only larger, with no stray line where the controls over the drawing surface begin
and end.

Usage: test_scaled_drawing.py EXECUTABLE [SHOT-FOLDER]
"""

import os
import re
import sys
import time

from PIL import Image, ImageChops, ImageFilter

from window_driver import Window, check, passes
from x_session import XSession

# How far (in pixels at 1) a scaled picture may place a stroke from where the picture at 1 has
# it: rounding at the scale moves edges by a pixel, and text hinted at another size a little more.
REACH = 2
# How far a colour may differ from every colour the picture at 1 has there: antialiased text
# takes greys between its ink and the background.
TOLERANCE = 64
# A straight run of pixels the picture at 1 cannot account for, this long or longer, is a stray
# line: a glyph drawn a little differently never makes one.
STRAY_RUN = 40


def shown(session, executable, scale):
    """The layout's picture at a scale, and the scale the program took: the one asked for, or the
    one it says it lowered it to, in the line it writes before its window shows."""
    w = Window(session, executable, args=["--scala", str(scale), "--seme", "3"], accessible=False)
    try:
        os.set_blocking(w.process.stderr.fileno(), False)
        said = (w.process.stderr.read() or b"").decode()
        lowered = re.search(r"si usa ([0-9.]+)", said)
        taken = float(lowered.group(1)) if lowered else scale
        # The pointer out of the layout, so that no control shows itself hovered.
        w.xdotool("mousemove", str(session.width - 1), str(session.height - 1))
        time.sleep(1)
        return w.layout_picture(taken), taken
    finally:
        w.close()


def unexplained(picture, at_one):
    """A mask of the pixels of the scaled picture whose colour the picture at 1 has nowhere near
    the same place, channel by channel."""
    size = 2 * REACH + 1
    low = at_one.filter(ImageFilter.MinFilter(size)).resize(picture.size, Image.NEAREST)
    high = at_one.filter(ImageFilter.MaxFilter(size)).resize(picture.size, Image.NEAREST)
    outside = ImageChops.lighter(ImageChops.subtract(low, picture), ImageChops.subtract(picture, high))
    r, g, b = outside.split()
    return ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if v > TOLERANCE else 0)


def stray_lines(mask, scale):
    """The runs of unexplained pixels along a row or a column, as (where, start, length) with the
    row or column in twips, so that a failure names the place in the layout."""
    found = []
    for direction, image in (("row", mask), ("column", mask.transpose(Image.TRANSPOSE))):
        width, data = image.width, image.tobytes()
        for line in range(image.height):
            for run in re.finditer(rb"\xff{%d,}" % STRAY_RUN, data[line * width:(line + 1) * width]):
                found.append(("%s %d (%d twips)" % (direction, line, round(line / scale * 15)), run.start(),
                              run.end() - run.start()))
    return found


def test_every_scale_draws_no_stray_line(executable, shots=None):
    # Large enough for the layout at twice its size.
    with XSession(2560, 1600) as session:
        at_one, _ = shown(session, executable, 1)
        pictures = {str(scale): shown(session, executable, scale)[0] for scale in (1.25, 1.43, 1.5, 2)}
    # As the program lowers 1.5 on a 1920x1080 screen.
    with XSession(1920, 1080) as session:
        picture, taken = shown(session, executable, 1.5)
        check(taken < 1.5, "1.5 is lowered on 1920x1080")
        pictures["1.5 on 1920x1080, lowered to %g," % taken] = picture
    at_one = at_one.convert("RGB")
    failures = []
    for name, picture in pictures.items():
        scale = picture.width / at_one.width
        if shots:
            picture.save(os.path.join(shots, "scala-%s%s.png" % (name.split()[0], "-1920x1080" if " " in name else "")))
        mask = unexplained(picture.convert("RGB"), at_one)
        lines = stray_lines(mask, scale)
        unexplained_share = sum(mask.histogram()[255:]) / (mask.width * mask.height)
        print("--scala %s: %dx%d, %.4f of the pixels unlike the picture at 1, %d stray lines"
              % (name, picture.width, picture.height, unexplained_share, len(lines)))
        if lines:
            failures.append("--scala %s: %s" % (name, lines[:8]))
    check(not failures, "stray lines: " + "; ".join(failures))


def main():
    executable = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    ok = passes("test_every_scale_draws_no_stray_line", lambda: test_every_scale_draws_no_stray_line(executable, shots))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
