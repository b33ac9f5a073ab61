"""Starts a program in a private X session and waits until its window Form1 shows maximized."""

import sys

from window_driver import Window
from x_session import XSession

with XSession() as session:
    window = Window(session, sys.argv[1])
    shot = window.screenshot()
    if window.pixel(shot, 2760, 500) != (0, 0, 0):
        sys.exit("the installed program's window shows no plot frame")
    window.close()
print("the window opened")
