#!/usr/bin/env python3
"""Draws every skin picture of the language packs from simple shapes and text.

Run by hand after changing a picture (needs Debian's python3-pil and fonts-dejavu-core):
    /usr/bin/python3 components/language_packs/tools/make_pictures.py
It writes pictures/<CODE>/<key>.jpg and .bmp for every key of pictures.txt; the results are committed,
so the build itself needs no image tools. Sizes follow the windows that show them: the main window is
about 1000 pixels wide, its header buttons 133 x 108 (Settings) and 110 x 108 (About, Update); the
settings and information windows are about 700 and 430 wide with bands at top and foot.
"""
import math
import pathlib

from PIL import Image, ImageDraw, ImageFont

HERE = pathlib.Path(__file__).resolve().parent.parent
FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")

NAVY = (22, 43, 72)
NAVY_LIGHT = (38, 70, 112)
TEAL = (0, 150, 160)
TEAL_DARK = (0, 110, 118)
WHITE = (255, 255, 255)
PANEL = (233, 233, 233)
GREY = (150, 156, 164)
RED = (200, 40, 40)
AMBER = (240, 170, 30)

WORDS = {
    "ENU": {
        "tagline": "Secure erasure of USB drives",
        "settings": "Settings", "about": "About", "update": "Update",
        "hint_settings": "Erasure method, formatting, updates and language",
        "hint_about": "Product and version information",
        "hint_update": "Look for a newer version of Perimo",
        "warning_title": "Warning",
        "warning_line1": "All data on the drive will be destroyed.",
        "warning_line2": "This cannot be undone.",
        "insert_line1": "Please plug in a USB drive",
        "insert_line2": "Perimo lists it as soon as Windows sees it.",
        "no_updates": "Updates are not installed",
        "footer": "Tavrin Security",
    },
    "DEU": {
        "tagline": "Sicheres Löschen von USB-Laufwerken",
        "settings": "Einstellungen", "about": "Info", "update": "Update",
        "hint_settings": "Löschverfahren, Formatierung, Aktualisierung und Sprache",
        "hint_about": "Angaben zu Produkt und Version",
        "hint_update": "Nach einer neueren Version von Perimo suchen",
        "warning_title": "Warnung",
        "warning_line1": "Alle Daten auf dem Laufwerk werden vernichtet.",
        "warning_line2": "Dies kann nicht rückgängig gemacht werden.",
        "insert_line1": "Bitte schließen Sie ein USB-Laufwerk an",
        "insert_line2": "Perimo zeigt es an, sobald Windows es erkennt.",
        "no_updates": "Aktualisierung ist nicht installiert",
        "footer": "Tavrin Security",
    },
}


def font(size, bold=False):
    return ImageFont.truetype(str(FONT_DIR / ("DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf")), size)


def canvas(width, height, colour=WHITE):
    image = Image.new("RGB", (width, height), colour)
    return image, ImageDraw.Draw(image)


def centred_text(draw, box, text, size, colour, bold=False):
    face = font(size, bold)
    left, top, right, bottom = draw.textbbox((0, 0), text, font=face)
    x = box[0] + (box[2] - box[0] - (right - left)) // 2 - left
    y = box[1] + (box[3] - box[1] - (bottom - top)) // 2 - top
    draw.text((x, y), text, font=face, fill=colour)


def usb_stick(draw, x, y, scale, body, plug):
    """A USB stick lying on its side: body, plug and the two contact windows."""
    w, h = 120 * scale, 44 * scale
    draw.rounded_rectangle((x, y, x + w, y + h), radius=10 * scale, fill=body)
    draw.rectangle((x + w, y + 8 * scale, x + w + 40 * scale, y + h - 8 * scale), fill=plug)
    for offset in (10, 24):
        draw.rectangle((x + w + 14 * scale, y + offset * scale, x + w + 26 * scale, y + (offset + 6) * scale),
                       fill=body)


def logo(draw, x, y, size):
    """The product mark: a teal shield with a white check."""
    draw.polygon([(x, y), (x + size, y), (x + size, y + size * 0.6), (x + size / 2, y + size),
                  (x, y + size * 0.6)], fill=TEAL)
    draw.line([(x + size * 0.25, y + size * 0.45), (x + size * 0.45, y + size * 0.65),
               (x + size * 0.78, y + size * 0.28)], fill=WHITE, width=max(3, size // 9))


def header(words):
    # As high as the header buttons that stand on its right end, with the same teal foot.
    image, draw = canvas(1000, 108, NAVY)
    draw.rectangle((0, 100, 1000, 108), fill=TEAL)
    logo(draw, 24, 14, 70)
    draw.text((112, 14), "Perimo", font=font(40, True), fill=WHITE)
    draw.text((114, 66), words["tagline"], font=font(16), fill=(200, 215, 230))
    return image


def bottom(words, hint=None):
    image, draw = canvas(500, 54, NAVY)
    draw.rectangle((0, 0, 500, 3), fill=TEAL)
    centred_text(draw, (0, 0, 500, 54), hint or words["tagline"], 14, WHITE)
    return image


def bottom_logo(words):
    image, draw = canvas(190, 54, NAVY)
    logo(draw, 10, 8, 38)
    draw.text((58, 16), words["footer"], font=font(12, True), fill=WHITE)
    return image


def gear(draw, cx, cy, radius, colour, hole):
    teeth = 8
    points = []
    for i in range(teeth * 2):
        angle = math.pi * i / teeth
        r = radius if i % 2 == 0 else radius * 0.75
        points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    draw.polygon(points, fill=colour)
    draw.ellipse((cx - radius * 0.3, cy - radius * 0.3, cx + radius * 0.3, cy + radius * 0.3), fill=hole)


def info_mark(draw, cx, cy, radius, colour, hole):
    draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=colour)
    centred_text(draw, (cx - radius, cy - radius, cx + radius, cy + radius), "i", int(radius * 1.4), hole, True)


def update_mark(draw, cx, cy, radius, colour, hole):
    draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=colour)
    r = radius * 0.55
    draw.arc((cx - r, cy - r, cx + r, cy + r), 300, 210, fill=hole, width=max(3, int(radius / 4)))
    tip = (cx - r * 0.87, cy - r * 0.5)
    draw.polygon([(tip[0] - 7, tip[1] + 2), (tip[0] + 7, tip[1] + 2), (tip[0], tip[1] - 9)], fill=hole)


def header_button(width, label, mark, state):
    """A header button tile, 108 pixels high: normal, hover ("active") or pressed ("active_click")."""
    background = {"normal": NAVY, "active": NAVY_LIGHT, "active_click": TEAL_DARK}[state]
    image, draw = canvas(width, 108, background)
    draw.rectangle((0, 100, width, 108), fill=TEAL)
    if state != "normal":
        draw.rectangle((0, 0, width - 1, 99), outline=TEAL, width=2)
    shift = 2 if state == "active_click" else 0
    colour = WHITE if state != "normal" else (210, 222, 235)
    mark(draw, width / 2 + shift, 40 + shift, 24, colour, background)
    centred_text(draw, (0 + shift, 70 + shift, width + shift, 96 + shift), label, 14, colour, True)
    return image


def info_background():
    image, draw = canvas(960, 190, WHITE)
    draw.rounded_rectangle((0, 0, 959, 189), radius=14, fill=PANEL)
    draw.rounded_rectangle((0, 0, 959, 189), radius=14, outline=(210, 210, 210), width=2)
    return image


def band(width, height, title=None):
    image, draw = canvas(width, height, NAVY)
    draw.rectangle((0, height - 4, width, height), fill=TEAL) if title else draw.rectangle((0, 0, width, 4), fill=TEAL)
    if title:
        logo(draw, 14, 8, height - 20)
        draw.text((20 + height, (height - 26) // 2), title, font=font(22, True), fill=WHITE)
    return image


def grey_usb(words):
    image, draw = canvas(300, 170, WHITE)
    usb_stick(draw, 60, 40, 1, GREY, (190, 194, 200))
    centred_text(draw, (0, 110, 300, 150), words["no_updates"], 14, GREY)
    return image


def shred_warning(words):
    image, draw = canvas(580, 380, WHITE)
    draw.rectangle((0, 0, 580, 64), fill=NAVY)
    draw.text((24, 16), words["warning_title"], font=font(26, True), fill=WHITE)
    # The warning triangle over a stick.
    draw.polygon([(110, 250), (200, 90), (290, 250)], fill=AMBER)
    centred_text(draw, (170, 130, 230, 240), "!", 80, NAVY, True)
    usb_stick(draw, 330, 140, 1, RED, GREY)
    draw.line([(330, 130), (500, 200)], fill=WHITE, width=6)
    centred_text(draw, (0, 262, 580, 292), words["warning_line1"], 17, NAVY, True)
    centred_text(draw, (0, 294, 580, 320), words["warning_line2"], 15, NAVY)
    draw.rectangle((0, 334, 580, 380), fill=PANEL)  # the band under the check box and the buttons
    return image


def insert_usb(words):
    image, draw = canvas(580, 380, WHITE)
    draw.rectangle((0, 0, 580, 12), fill=NAVY)
    draw.rectangle((0, 12, 580, 16), fill=TEAL)
    usb_stick(draw, 150, 90, 2, NAVY, GREY)
    # The port it goes into, and an arrow between.
    draw.rectangle((540, 96, 572, 172), fill=NAVY)
    draw.rectangle((548, 112, 572, 156), fill=(60, 70, 84))
    draw.polygon([(505, 119), (532, 134), (505, 149)], fill=TEAL)
    draw.rectangle((480, 127, 506, 141), fill=TEAL)
    centred_text(draw, (0, 230, 580, 270), words["insert_line1"], 22, NAVY, True)
    centred_text(draw, (0, 275, 580, 305), words["insert_line2"], 15, (80, 90, 100))
    draw.rectangle((0, 364, 580, 380), fill=NAVY)
    return image


def pictures_for(words):
    buttons = {
        "menu_settings": (133, words["settings"], gear),
        "menu_about": (110, words["about"], info_mark),
        "menu_update": (110, words["update"], update_mark),
    }
    pictures = {
        "top": header(words),
        "bott_logo": bottom_logo(words),
        "bott_middle": bottom(words),
        "bott_middle_settings": bottom(words, words["hint_settings"]),
        "bott_middle_about": bottom(words, words["hint_about"]),
        "bott_middle_update": bottom(words, words["hint_update"]),
        # The settings dialog and the about box both open with this band: it names the product, and
        # each dialog names itself below it. Both bands are wider than any of their dialogs: the picture
        # control shows what fits, and dialog units come out wider on some systems' fonts.
        "settings_top": band(1000, 56, "Perimo"),
        "settings_bot": band(1000, 52),
        "grey_usb": grey_usb(words),
        "shred_warning": shred_warning(words),
        "insert_usb": insert_usb(words),
        "info_bkg": info_background(),
    }
    for key, (width, label, mark) in buttons.items():
        pictures[key] = header_button(width, label, mark, "normal")
        pictures[key + "_active"] = header_button(width, label, mark, "active")
        pictures[key + "_active_click"] = header_button(width, label, mark, "active_click")
    return pictures


def picture_kinds():
    kinds = {}
    for line in (HERE / "pictures.txt").read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            key, kind = (part.strip() for part in line.split("=", 1))
            kinds[key] = kind
    return kinds


def main():
    kinds = picture_kinds()
    for code, words in WORDS.items():
        folder = HERE / "pictures" / code
        folder.mkdir(parents=True, exist_ok=True)
        pictures = pictures_for(words)
        missing = set(kinds) - set(pictures)
        if missing:
            raise SystemExit(f"no drawing for {sorted(missing)}")
        for key, kind in kinds.items():
            if kind == "JPG":
                pictures[key].save(folder / f"{key}.jpg", "JPEG", quality=90, optimize=True)
            else:
                pictures[key].convert("P", palette=Image.ADAPTIVE, colors=256).save(folder / f"{key}.bmp", "BMP")


if __name__ == "__main__":
    main()
