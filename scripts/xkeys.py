#!/usr/bin/env python3
"""Types keys into the X display named by DISPLAY, as a person at the
keyboard would, through the XTEST extension of the X server (the libraries
libX11 and libXtst that Qt's X platform already needs).

    xkeys.py ITEM...

Each ITEM is one of:
    text:Some text    types the characters (letters, digits, blanks, ./:-)
    key:NAME          presses and releases one key (X keysym names: Return,
                      Escape, Tab, F2, Down, ...)
    alt:X / ctrl:X / shift:X   X with that modifier held (X a keysym name)
    click:X,Y         moves the pointer to X,Y of the screen and clicks there
    sleep:SECONDS     waits (the program needs time to open a window)
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("xkeys.py: no X display (DISPLAY is not set or not reachable)")

# Characters typed with Shift on the US layout that Xvfb starts with.
SHIFTED = {":": "colon", "_": "underscore", "?": "question", "%": "percent"}
PLAIN = {" ": "space", ".": "period", "/": "slash", "-": "minus", "\\": "backslash"}


def keycode(name):
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
    if code == 0:
        sys.exit("xkeys.py: unknown key " + name)
    return code


def press(name, modifiers=()):
    held = [keycode(m) for m in modifiers]
    for code in held:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    code = keycode(name)
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    for code in reversed(held):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)
    time.sleep(0.05)


def click(x, y):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
    time.sleep(0.05)


def type_text(text):
    for character in text:
        if character.isupper():
            press(character.lower(), ["Shift_L"])
        elif character in SHIFTED:
            press(SHIFTED[character], ["Shift_L"])
        else:
            press(PLAIN.get(character, character))


for item in sys.argv[1:]:
    kind, _, value = item.partition(":")
    if kind == "text":
        type_text(value)
    elif kind == "key":
        press(value)
    elif kind == "alt":
        press(value, ["Alt_L"])
    elif kind == "ctrl":
        press(value, ["Control_L"])
    elif kind == "shift":
        press(value, ["Shift_L"])
    elif kind == "click":
        x, _, y = value.partition(",")
        click(int(x), int(y))
    elif kind == "sleep":
        time.sleep(float(value))
    else:
        sys.exit("xkeys.py: unknown item " + item)
