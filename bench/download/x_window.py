#!/usr/bin/env python3
"""Looks at a program's top-level window on an X display (Xlib and XTest through ctypes, no
toolkit): finds it by its title, clicks into it, and times how long after a command a change
of its pixels shows. Used by with_program.sh.

  x_window.py wait TITLE                     waits (30 s) for the window, prints its id
  x_window.py click TITLE X Y                clicks at X Y of the window (fails when its
                                             picture stays the same)
  x_window.py shot TITLE PNG                 writes the window's picture to PNG
  x_window.py change TITLE PNG COMMAND...    waits until the window is still, runs COMMAND,
                                             prints the milliseconds from its end to the
                                             first change of the window (-1: none in 5 s)
                                             and writes the changed picture to PNG
"""
import ctypes
import struct
import subprocess
import sys
import time
import zlib

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("rest", ctypes.c_char * 256)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("x_window.py: no display")


def windows(parent):
    root, up = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, parent, ctypes.byref(root), ctypes.byref(up),
                          ctypes.byref(children), ctypes.byref(count)):
        return []
    found = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    return found


def find(title):
    for window in windows(x11.XDefaultRootWindow(display)):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value:
            matches = name.value.decode(errors="replace") == title
            if matches and size(window)[0] >= 300:
                return window
    return 0


def wait(title):
    until = time.monotonic() + 30
    while time.monotonic() < until:
        window = find(title)
        if window:
            return window
        time.sleep(0.05)
    sys.exit("x_window.py: no window " + title)


def size(window):
    attributes = XWindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    return attributes.width, attributes.height


def picture(window):
    width, height = size(window)
    image = x11.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, 2)
    if not image:
        return width, height, b""
    data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * height)
    # What XDestroyImage (a macro) does for an image of XGetImage.
    x11.XFree(image.contents.data)
    x11.XFree(image)
    return width, height, data


def write_png(path, width, height, data):
    stride = len(data) // height if height else 0
    rows = bytearray()
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        rows.append(0)  # no filter
        for x in range(0, len(row), 4):
            rows += bytes((row[x + 2], row[x + 1], row[x]))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def click(window, x, y):
    attributes = XWindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    xtst.XTestFakeMotionEvent(display, -1, attributes.x + x, attributes.y + y, 0)
    x11.XSync(display, 0)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)


def still(window, quiet=0.5, limit=10.0):
    """The window's picture once it has not changed for `quiet` seconds."""
    last, since, until = picture(window), time.monotonic(), time.monotonic() + limit
    while time.monotonic() < until:
        time.sleep(0.02)
        now = picture(window)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
    return last


def change(window, ppm, command):
    before = still(window)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    done = time.monotonic()
    while time.monotonic() - done < 5:
        now = picture(window)
        if now != before:
            print(round((time.monotonic() - done) * 1000))
            time.sleep(0.3)
            write_png(ppm, *picture(window))
            return
        time.sleep(0.01)
    print(-1)


def main():
    command, title = sys.argv[1], sys.argv[2]
    if command == "wait":
        print(wait(title))
    elif command == "click":
        window = wait(title)
        before = still(window)
        click(window, int(sys.argv[3]), int(sys.argv[4]))
        time.sleep(0.5)
        sys.exit(0 if picture(window) != before else "x_window.py: the click changed nothing")
    elif command == "shot":
        write_png(sys.argv[3], *picture(wait(title)))
    elif command == "change":
        change(wait(title), sys.argv[3], sys.argv[4:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
