#!/usr/bin/env python3
"""Draws the program's own pictures in res/: the application icon, the drive list's background and the
two blank header tiles. Language packs bring every other picture.

Run by hand after changing a picture (needs Debian's python3-pil):
    /usr/bin/python3 res/tools/make_bitmaps.py
The results are committed, so the build needs no image tools.
  perimo.ico           the application icon (16, 24, 32 and 48 pixels, 32-bit with alpha)
  list_background.bmp  bitmap 144: a faint stick in the lower right corner of the drive list
  update_tile.bmp      bitmap 168 (110 x 108): the Update button when updates are not offered
  settings_tile.bmp    bitmap 169 (133 x 108): the Settings button when the settings are hidden
"""
import pathlib
import struct

from PIL import Image, ImageDraw

HERE = pathlib.Path(__file__).resolve().parent.parent

NAVY = (22, 43, 72)
TEAL = (0, 150, 160)
WHITE = (255, 255, 255)
# A header slot without a button: lighter than the header's navy, with its teal edge.
SLOT = (48, 68, 96)
SLOT_LINE = (64, 86, 116)
WATERMARK = (236, 239, 243)
WATERMARK_LINE = (226, 230, 236)


def blank_tile(width):
    image = Image.new("RGB", (width, 108), SLOT)
    draw = ImageDraw.Draw(image)
    # A thin frame says "a button belongs here", the teal strip continues the header's.
    draw.rectangle((6, 6, width - 7, 93), outline=SLOT_LINE, width=1)
    draw.rectangle((0, 100, width, 108), fill=TEAL)
    return image


def list_background():
    image = Image.new("RGB", (230, 120), WHITE)
    draw = ImageDraw.Draw(image)
    # A USB stick lying on its side: body, plug and the plug's two windows.
    draw.rounded_rectangle((20, 30, 160, 90), radius=14, fill=WATERMARK, outline=WATERMARK_LINE, width=2)
    draw.rectangle((160, 42, 205, 78), fill=WATERMARK, outline=WATERMARK_LINE, width=2)
    draw.rectangle((172, 52, 181, 59), fill=WATERMARK_LINE)
    draw.rectangle((186, 52, 195, 59), fill=WATERMARK_LINE)
    draw.ellipse((38, 52, 54, 68), outline=WATERMARK_LINE, width=2)
    return image


def icon_image(size):
    """The header's shield with its check mark, on a rounded navy square."""
    scale = 8
    big = size * scale
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=big // 6, fill=NAVY + (255,))
    m = big * 0.16
    top, bottom = big * 0.14, big * 0.88
    shield = [(m, top), (big - m, top), (big - m, big * 0.58), (big / 2, bottom), (m, big * 0.58)]
    draw.polygon(shield, fill=TEAL + (255,))
    check = [(big * 0.30, big * 0.47), (big * 0.44, big * 0.62), (big * 0.71, big * 0.32)]
    draw.line(check, fill=WHITE + (255,), width=max(scale, int(big * 0.09)), joint="curve")
    return image.resize((size, size), Image.LANCZOS)


def ico_entry(image):
    """One icon image in the classic form: a bottom-up 32-bit DIB of double height and an AND mask."""
    width, height = image.size
    pixels = image.load()
    xor = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            r, g, b, a = pixels[x, y]
            xor += bytes((b, g, r, a))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray(mask_stride)
        for x in range(width):
            if pixels[x, y][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def write_ico(path, sizes):
    entries = [ico_entry(icon_image(size)) for size in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(sizes)))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, entries):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    path.write_bytes(bytes(out))


def main():
    blank_tile(110).save(HERE / "update_tile.bmp")
    blank_tile(133).save(HERE / "settings_tile.bmp")
    list_background().save(HERE / "list_background.bmp")
    write_ico(HERE / "perimo.ico", [16, 24, 32, 48])


if __name__ == "__main__":
    main()
