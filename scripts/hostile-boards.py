#!/usr/bin/env python3
"""Writes hostile boards into a directory: files built to crash, hang or exhaust a reader.

    scripts/hostile-boards.py OUTDIR
    scripts/hostile-boards.py --seeds OUTDIR

Nothing here is stored in the tree; the hostile-board test generates the files on every run.
Each board is named after what it tries; "fifo" is a named pipe nobody writes to. With --seeds,
only a few small boards made of the same pieces at fixed seeds, for the pixel-hash test.
"""
import base64
import json
import math
import os
import struct
import sys
import zlib

MIB = 1 << 20


def element(element_type, ident, **fields):
    base = {"id": ident, "type": element_type, "x": 0, "y": 0, "strokeColor": "#1e1e1e",
            "fillColor": "transparent", "strokeWidth": 2, "opacity": 1, "roughness": 1}
    base.update(fields)
    return base


def write_board(out, name, elements, ensure_ascii=True):
    with open(os.path.join(out, name), "w", encoding="utf-8") as f:
        json.dump({"version": 1, "elements": elements}, f, separators=(",", ":"), ensure_ascii=ensure_ascii)
    # A text class again, cut to the text budget of a picture, so that the costliest text that is
    # drawn rather than refused is drawn in every run.
    if name in TEXT_AT_BUDGET:
        write_board(out, name.replace(".json", "-at-budget.json"), elements[:TEXT_AT_BUDGET[name]], ensure_ascii)


def png(width, height, color_type, idat, depth=8):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def zero_stream(total, target_size):
    """A zlib stream of `total` zero bytes without compressing them all: a block of zeros after
    a full flush always compresses to the same bytes, and the checksum of n zeros is known."""
    block = 1 << 20
    count = total // block
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = comp.compress(bytes(block)) + comp.flush(zlib.Z_FULL_FLUSH)
    again = comp.compress(bytes(block)) + comp.flush(zlib.Z_FULL_FLUSH)
    assert first == again
    count = min(count, max(1, target_size // len(again)))
    rest = total - count * block
    body = again * count + comp.compress(bytes(rest)) + comp.flush(zlib.Z_FINISH)
    n = count * block + rest
    adler = ((n % 65521) << 16) | 1
    return b"\x78\xda" + body + struct.pack(">I", adler), n


def bomb_png(width, target_size):
    """Greyscale PNG of zero rows whose compressed data is about target_size bytes."""
    row = width + 1
    stream, n = zero_stream(row * (target_size * 1000 // row), target_size)
    return png(width, n // row, 0, stream)


def data_url(mime, data):
    return "data:" + mime + ";base64," + base64.b64encode(data).decode()


def one_bit_png(side):
    """A white one-bit greyscale square: a few bytes a row compressed, side squared decoded."""
    row = b"\x00" + b"\xff" * ((side + 7) // 8)
    return png(side, side, 0, zlib.compress(row * side, 9), depth=1)


def jpeg_segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


class Bits:
    """Entropy-coded bits, most significant first, with a zero byte stuffed after every 0xFF."""
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, value, n):
        self.value = (self.value << n) | (value & ((1 << n) - 1))
        self.count += n
        while self.count >= 8:
            self.count -= 8
            byte = (self.value >> self.count) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.value &= (1 << self.count) - 1

    def done(self):
        if self.count:
            self.put((1 << (8 - self.count)) - 1, 8 - self.count)
        return bytes(self.out)


def flat_progressive_jpeg(width, height, components, scans, comment=b"", luma_sampling=1):
    """A progressive JPEG of one flat level, built by hand: `scans` lists (component ids, first
    and last coefficient, Ah, Al). Every DC difference and AC coefficient is 0, so a DC scan
    takes a bit a block and an AC scan a few end-of-band runs, whatever the picture's size.
    With a luma sampling of 2 the first component has twice the resolution of the others on
    each side (colour at a quarter)."""
    out = b"\xff\xd8"
    if comment:
        out += jpeg_segment(0xFE, comment)
    out += jpeg_segment(0xDB, b"\x00" + b"\x01" * 64)
    out += jpeg_segment(0xC2, struct.pack(">BHHB", 8, height, width, components)
                        + b"".join(bytes([c + 1, luma_sampling * 0x11 if c == 0 else 0x11, 0])
                                   for c in range(components)))
    # DC: difference category 0 coded "0"; AC: the end-of-band runs EOB0 to EOB14, four bits each.
    out += jpeg_segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00"
                        + b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15)))
    def blocks_of(component):  # the component's own blocks, as a scan of it alone codes them
        factor = luma_sampling if component == 1 else 1
        return (-(-width * factor // (luma_sampling * 8))) * (-(-height * factor // (luma_sampling * 8)))
    mcus = (-(-width // (luma_sampling * 8))) * (-(-height // (luma_sampling * 8)))
    for ids, first, last, ah, al in scans:
        out += jpeg_segment(0xDA, bytes([len(ids)]) + b"".join(bytes([i, 0]) for i in ids)
                            + bytes([first, last, ah << 4 | al]))
        bits = Bits()
        if first == 0:
            # One zero bit a block, the blocks of every component in each unit when interleaved.
            count = sum(luma_sampling ** 2 if i == 1 else 1 for i in ids) * mcus if len(ids) > 1 else blocks_of(ids[0])
            bits.out = bytearray(count // 8)
            bits.put(0, count % 8)
        else:
            left = blocks_of(ids[0])
            while left:
                run = min(left, 32767)
                r = run.bit_length() - 1
                bits.put(r, 4)
                bits.put(run - (1 << r), r)
                left -= run
        out += bits.done()
    return out + b"\xff\xd9"


def many_scans(components, refinements):
    """A DC scan, then each AC coefficient of each component sent at its coarsest bit and
    refined bit by bit: 1 + 63 x components x (refinements + 1) scans."""
    scans = [(list(range(1, components + 1)), 0, 0, 0, 0)]
    for c in range(1, components + 1):
        for k in range(1, 64):
            scans.append(([c], k, k, 0, refinements))
            scans += [([c], k, k, a, a - 1) for a in range(refinements, 0, -1)]
    return scans


def flat_gif(width, height, colour):
    """A GIF of one colour, its LZW codes worked out rather than searched: a run of index 0
    is coded as strings of 1, 2, 3, ... pixels, each the code made just before, until the
    table is full, and then as the longest string over and over."""
    bits = 0
    count = 0
    data = bytearray()

    def put(code, size):
        nonlocal bits, count
        bits |= code << count
        count += size
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    clear, end = 4, 5
    size = 3
    put(clear, size)
    left = width * height
    length, code, next_code = 1, 0, 6
    while left:
        if left < length:  # the last pixels: the string of just that many, made long before
            code, length = (0 if left == 1 else 4 + left), left
        put(code, size)
        left -= length
        # The reader adds a string for every code it reads, widening the codes as it goes.
        if next_code < 4096:
            code, length = next_code, length + 1
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
    put(end, size)
    if count:
        data.append(bits & 0xFF)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) + bytes(colour) + bytes(9)
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks + b"\x00\x3b")


def lossless_webp(width, height, note):
    """An opaque flat WebP of the given size, made by libwebp (through ctypes), in the extended
    form with an XMP chunk holding `note`, so that pictures of the same pixels differ."""
    import ctypes
    import ctypes.util
    lib = ctypes.CDLL(ctypes.util.find_library("webp") or "libwebp.so.7")
    lib.WebPEncodeLosslessRGBA.restype = ctypes.c_size_t
    lib.WebPEncodeLosslessRGBA.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.POINTER(ctypes.c_uint8))]
    pixels = b"\x30\x80\xc0\xff" * (width * height)
    output = ctypes.POINTER(ctypes.c_uint8)()
    size = lib.WebPEncodeLosslessRGBA(pixels, width, height, width * 4, ctypes.byref(output))
    encoded = ctypes.string_at(output, size)
    lib.WebPFree(output)
    vp8l = encoded[12:]
    if len(note) % 2:
        note += b" "
    vp8x = b"VP8X" + struct.pack("<I", 10) + bytes([0x04, 0, 0, 0]) + (width - 1).to_bytes(3, "little") \
        + (height - 1).to_bytes(3, "little")
    body = b"WEBP" + vp8x + vp8l + b"XMP " + struct.pack("<I", len(note)) + note
    return b"RIFF" + struct.pack("<I", len(body)) + body


def picture_grid(urls, side=100, natural=(1, 1), prefix="p"):
    return [element("image", "%s%d" % (prefix, i), x=(i % 8) * side, y=(i // 8) * side, width=side - 10,
                    height=side - 10, src=url, naturalWidth=natural[0], naturalHeight=natural[1])
            for i, url in enumerate(urls)]


def svg_with_images(*urls):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">'
            + "".join('<image x="%d" width="50" height="50" href="%s"/>' % (i * 10, url)
                      for i, url in enumerate(urls)) + "</svg>")


def zigzag_points(count, reach, phase=0):
    """A polygon that swings across the whole coordinate range at every point."""
    return [[(-1) ** i * (reach - i - phase), (-1) ** ((i + phase) // 2) * (reach - 1)] for i in range(count)]


def shadowed_kinds(count, blur):
    """Elements of every kind on a grid, each casting a shadow of the given blur."""
    tiny_png = data_url("image/png", png(2, 2, 0, zlib.compress(b"\x00\x80\x80" * 2)))
    icon = data_url("image/svg+xml", b'<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">'
                                     b'<rect width="8" height="8"/></svg>')
    makers = [
        lambda i, x, y: element("rectangle", "r%d" % i, x=x, y=y, width=100, height=60, label="box"),
        lambda i, x, y: element("ellipse", "e%d" % i, x=x, y=y, width=100, height=60),
        lambda i, x, y: element("rhombus", "d%d" % i, x=x, y=y, width=100, height=60),
        lambda i, x, y: element("shape", "s%d" % i, x=x, y=y, width=100, height=60, kind="database"),
        lambda i, x, y: element("stencil", "i%d" % i, x=x, y=y, width=60, height=60,
                                source={"kind": "builtin", "ref": "generic/database"}),
        lambda i, x, y: element("stencil", "m%d" % i, x=x, y=y, width=60, height=60,
                                source={"kind": "embedded", "src": icon, "pack": "p", "name": "n"}),
        lambda i, x, y: element("line", "l%d" % i, x=x, y=y, x2=x + 100, y2=y + 60, label="line"),
        lambda i, x, y: element("arrow", "a%d" % i, x=x, y=y, x2=x + 100, y2=y + 60, routing="elbow"),
        lambda i, x, y: element("curve", "c%d" % i, x=x, y=y, x2=x + 100, y2=y, cx=x + 50, cy=y + 60),
        lambda i, x, y: element("polygon", "p%d" % i, closed=True,
                                points=[[x, y], [x + 100, y], [x + 50, y + 60]]),
        lambda i, x, y: element("freehand", "f%d" % i, points=[[x + k * 10, y + (k % 3) * 20] for k in range(10)]),
        lambda i, x, y: element("text", "t%d" % i, x=x, y=y, width=100, height=20, content="shadow",
                                fontSize=16, fontFamily="sans-serif"),
        lambda i, x, y: element("image", "g%d" % i, x=x, y=y, width=60, height=60, naturalWidth=2,
                                naturalHeight=2, src=tiny_png),
    ]
    out = []
    for i in range(count):
        e = makers[i % len(makers)](i, (i % 70) * 120, (i // 70) * 90)
        e.update(fillColor="#a0c0e0", shadowBlur=blur, shadowColor="rgba(0,0,0,0.5)", shadowOffsetX=4,
                 shadowOffsetY=4)
        out.append(e)
    return out


def wide_shadowed_strokes(count):
    """Strokes of several kinds and widths on a grid, each casting a wide shadow of its own."""
    makers = [
        lambda i, x, y: element("rectangle", "r%d" % i, x=x, y=y, width=40, height=20),
        lambda i, x, y: element("line", "l%d" % i, x=x, y=y, x2=x + 40, y2=y + 25),
        lambda i, x, y: element("freehand", "f%d" % i,
                                points=[[x + k * 5, y + (k * 7 + i) % 20] for k in range(9)]),
        lambda i, x, y: element("ellipse", "e%d" % i, x=x, y=y, width=30, height=45, fillColor="#c0a0e0"),
    ]
    styles = ["dashed", "solid", "dotted"]
    blurs = [1000, 400, 150, 60]
    offsets = [(5, 5), (-40, 12.5), (0.5, -7.25), (120, 90)]
    out = []
    for i in range(count):
        e = makers[i % len(makers)](i, (i % 60) * 35, (i // 60) * 35)
        dx, dy = offsets[i // 7 % len(offsets)]
        e.update(strokeWidth=[1000, 300, 40][i // 3 % 3], strokeStyle=styles[i // 5 % 3], roughness=i // 2 % 3,
                 shadowBlur=blurs[i // 11 % len(blurs)], shadowColor="rgba(20,0,60,0.4)", shadowOffsetX=dx,
                 shadowOffsetY=dy)
        out.append(e)
    return out


def tall_texts(count, make_content, **fields):
    """Narrow text blocks on a grid of 70 columns at a pitch of 40, each wrapping to thousands
    of lines that run far below the picture."""
    return [element("text", "t%d" % i, x=(i % 70) * 40, y=(i // 70) * 40, content=make_content(i),
                    **fields) for i in range(count)]


def letters_and_spaces(i, length=10_000):
    """Single letters between single spaces: each wraps to a line of its own in a narrow box."""
    return "".join(chr(0x61 + (i + k * 7) % 26) if k % 2 == 0 else " " for k in range(length))


def mixed_words(i, length=10_000):
    """Words of 1 to 40 letters, some of them far wider than their box."""
    out, k = [], 0
    while sum(map(len, out)) + len(out) < length:
        out.append("".join(chr(0x41 + (i + k + j * 5) % 26) for j in range(1 + (k * 13 + i) % 40)))
        k += 1
    return " ".join(out)[:length]


def cjk_run(i, length=4_000):
    """Han and kana without spaces: wrapped only where words may be cut."""
    return "".join(chr(0x4E00 + (i * 31 + k * 17) % 2000) if k % 5 else chr(0x3042 + k % 80)
                   for k in range(length))


# The most numbers a board's points and pressures may hold: two a point, one a pressure.
POINT_NUMBER_BUDGET = 16_777_216


def write_point_strokes(out, name, numbers, points=("[3,1]",), pressure=None, kind="freehand"):
    """Elements of 100,000 points each (the last one shorter), the given points over and over,
    holding `numbers` numbers in their points and pressures: as short as points can be written."""
    per_point = 3 if pressure is not None else 2
    left = numbers // per_point
    with open(os.path.join(out, name), "w") as f:
        f.write('{"version":1,"elements":[')
        n = 0
        while left > 0:
            count = min(left, 100_000)
            fields = {"closed": True} if kind == "polygon" else {}
            head = json.dumps(element(kind, "p%d" % n, **fields), separators=(",", ":"))[:-1]
            f.write(("," if n else "") + head + ',"points":['
                    + ",".join((list(points) * (count // len(points) + 1))[:count]) + "]")
            if pressure is not None:
                f.write(',"pressures":[' + ",".join([pressure] * count) + "]")
            f.write("}")
            left -= count
            n += 1
        f.write("]}")


def looping_scribble(i, count):
    """A freehand stroke of tight loops drifting across a 400 x 300 box and back, each loop
    crossing the ones before it."""
    points = [[round(200 + 180 * math.sin(k * 0.0021 + i) + 25 * math.cos(k * 0.7), 1),
               round(150 + 120 * math.sin(k * 0.0017 + i * 0.9) + 25 * math.sin(k * 0.7), 1)] for k in range(count)]
    return element("freehand", "l%d" % i, points=points, strokeWidth=4)


def scribble(i, count, pressures=False, **fields):
    """A freehand scribble as people draw one: quick strokes back and forth across a 400 x 300
    box, drifting slowly down and up it, every pass crossing the others."""
    points = [[round(200 + 190 * math.sin(k * 0.9 + i), 1),
               round(150 + 130 * math.sin(k * 0.0123 + i * 0.7) + 10 * math.sin(k * 2.1), 1)] for k in range(count)]
    if pressures:
        fields["pressures"] = [round(0.3 + 0.6 * abs(math.sin(k * 0.05 + i)), 2) for k in range(count)]
    return element("freehand", "s%d" % i, points=points, **fields)


SVG_HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="100" height="100">')


def filtered_svg(primitives, uses=1, filter_attributes=""):
    """Full-size rectangles drawn through one filter of the given primitives."""
    return (SVG_HEAD + '<filter id="f" %s>%s</filter>' % (filter_attributes, primitives)
            + '<rect width="100" height="100" fill="red" filter="url(#f)"/>' * uses + "</svg>")


def svg_image_and_stencil(ident, x, svg):
    """One SVG as an image element and, when it fits, as an embedded stencil."""
    url = data_url("image/svg+xml", svg.encode())
    out = [element("image", "img-" + ident, x=x, width=100, height=100, naturalWidth=100, naturalHeight=100,
                   src=url)]
    if len(url) <= 65_536:
        out.append(element("stencil", "st-" + ident, x=x, y=120, width=100, height=100,
                           source={"kind": "embedded", "src": url, "pack": "hostile", "name": ident}))
    return out


def svg_bombs():
    """SVGs that make the renderer abort or whose filters, layers and references make its work and
    memory grow without bound, by name."""
    ones = lambda n: " ".join(["1"] * n)
    nested_uses = (SVG_HEAD + '<defs><g id="a0">' + '<rect width="1" height="1"/>' * 10 + "</g>"
                   + "".join('<g id="a%d">' % i + ('<use href="#a%d"/>' % (i - 1)) * 10 + "</g>" for i in range(1, 6))
                   + '</defs><use href="#a5"/></svg>')
    masks = (SVG_HEAD + '<mask id="m0"><rect width="100" height="100" fill="white"/></mask>'
             + "".join('<mask id="m%d"><rect width="100" height="100" fill="white" mask="url(#m%d)"/></mask>' % (i, i - 1)
                       for i in range(1, 200)) + '<rect width="100" height="100" mask="url(#m199)"/></svg>')
    markers = (SVG_HEAD + '<marker id="m" markerWidth="10" markerHeight="10">' + '<circle r="3"/>' * 100
               + '</marker><polyline fill="none" stroke="black" marker-mid="url(#m)" points="'
               + " ".join("%d,%d" % (i % 100, i * 7 % 100) for i in range(20_000)) + '"/></svg>')
    crossing = (SVG_HEAD + '<path fill="none" stroke="black" d="M0 0 '
                + " ".join("L%d %d" % (i * 37 % 100, i * 61 % 100) for i in range(20_000)) + '"/></svg>')
    return {
        # The renderer aborts the process on these kernels.
        "convolve-21": filtered_svg('<feConvolveMatrix order="21" kernelMatrix="%s"/>' % ones(441)),
        "convolve-99": filtered_svg('<feConvolveMatrix order="99" kernelMatrix="%s"/>' % ones(400)),
        "convolve-3x400": filtered_svg('<feConvolveMatrix order="3" kernelMatrix="%s"/>' % ones(400)),
        # Resampling to kernel units, octaves, and the work of primitives and layers.
        "lighting-units": filtered_svg('<feDiffuseLighting kernelUnitLength="0.005"><feDistantLight/></feDiffuseLighting>'),
        "highlight-units": filtered_svg('<feSpecularLighting kernelUnitLength="0.001 0.002"><fePointLight z="9"/>'
                                       '</feSpecularLighting>'),
        "convolve-units": filtered_svg('<feConvolveMatrix kernelUnitLength="0.0001" kernelMatrix="%s"/>' % ones(9)),
        "turbulence-octaves": filtered_svg('<feTurbulence baseFrequency="0.05" numOctaves="100000"/>'),
        "convolve-20-many": filtered_svg('<feConvolveMatrix order="20" kernelMatrix="%s"/>' % ones(400), uses=100),
        "blur-many": filtered_svg('<feGaussianBlur stdDeviation="5"/>', uses=100),
        "composites": filtered_svg('<feComposite operator="arithmetic" k1="1" k2="1" in2="SourceGraphic"/>' * 1000),
        "merge-nodes": filtered_svg("<feMerge>" + '<feMergeNode in="SourceGraphic"/>' * 10_000 + "</feMerge>"),
        "morphology": filtered_svg('<feMorphology radius="1e30"/>', uses=3),
        "displacement": filtered_svg('<feTurbulence baseFrequency="0.05"/><feDisplacementMap in2="SourceGraphic" '
                                     'scale="1e9"/>', uses=20),
        "filter-region": filtered_svg('<feGaussianBlur stdDeviation="5"/><feTurbulence numOctaves="9"/>', uses=5,
                                      filter_attributes='x="-1e30" y="-1e30" width="1e38" height="1e38" '
                                                        'filterUnits="userSpaceOnUse" filterRes="1e9 1e9"'),
        "css-filters": SVG_HEAD + '<rect width="100" height="100" fill="red" '
                                  'style="filter:blur(5px) drop-shadow(2px 2px 3px black)"/>' * 200 + "</svg>",
        "blend-modes": SVG_HEAD + '<rect width="100" height="100" fill="red" style="mix-blend-mode:multiply"/>' * 1000
                       + "</svg>",
        "nested-masks": masks,
        "uses-100k": nested_uses,
        "markers-20k": markers,
        "crossing-path-20k": crossing,
        "gradient-stops": SVG_HEAD + '<linearGradient id="g">' + "".join(
            '<stop offset="%g" stop-color="#%02x0000"/>' % (i / 100_000, i % 255) for i in range(100_000))
                          + '</linearGradient><rect width="100" height="100" fill="url(#g)"/></svg>',
        "text-2m": SVG_HEAD + "<text y=\"50\">" + "x" * 2_000_000 + "</text></svg>",
        "filter-cycle": SVG_HEAD + '<filter id="f"><feImage href="#r"/></filter><g id="r" filter="url(#f)">'
                        '<use href="#r"/></g></svg>',
    }


def icon_svg(seed, paths=1000):
    """A distinct icon of about 60 KB: `paths` small filled triangles."""
    return (SVG_HEAD + "".join('<path d="M%d %d L%d %d L%d %d Z" fill="#%06x"/>'
                               % ((seed * 13 + i) % 97, (seed * 7 + i * 3) % 89, (i * 5) % 83, (seed + i * 11) % 79,
                                  (seed * 3 + i) % 71, (i * 17) % 67, (seed * 101 + i * 977) % 0xFFFFFF)
                               for i in range(paths)) + "</svg>")


def icon_grid(count):
    """`count` distinct icons of 60 KB (1,000 paths each) in rows of 25, every other one an
    embedded stencil, the rest image elements."""
    icons = (data_url("image/svg+xml", icon_svg(i).encode()) for i in range(count))
    return [element("stencil", "i%d" % i, x=(i % 25) * 70, y=(i // 25) * 70, width=64, height=64,
                    source={"kind": "embedded", "src": url, "pack": "hostile", "name": "icon"})
            if i % 2 == 0 else
            element("image", "i%d" % i, x=(i % 25) * 70, y=(i // 25) * 70, width=64, height=64,
                    naturalWidth=100, naturalHeight=100, src=url)
            for i, url in enumerate(icons)]


def nested_layers_svg(depth):
    """Groups `depth` deep, each drawn through a layer of its own (opacity), around a square."""
    return (SVG_HEAD + '<g opacity="0.95">' * depth + '<rect width="100" height="100" fill="teal"/>'
            + "</g>" * depth + "</svg>")


def image_and_stencil_alone(out, name, svg):
    """One SVG alone on a board, and so drawn as large as the picture: as an image element in
    NAME.json and as an embedded stencil in NAME-stencil.json."""
    url = data_url("image/svg+xml", svg.encode())
    write_board(out, name + ".json",
                [element("image", "l", width=1000, height=1000, naturalWidth=100, naturalHeight=100, src=url)])
    write_board(out, name + "-stencil.json",
                [element("stencil", "s", width=1000, height=1000,
                         source={"kind": "embedded", "pack": "hostile", "name": "layers", "src": url})])


def svg_budget_boards(out):
    """Boards that spend a picture's SVG budget: as many distinct heavy icons as a board holds, SVG
    images that leave room for only some built-in icons (which every band must take alike), and
    layers deep enough that each SVG image drawn large needs its picture many times over."""
    # 4,000 distinct embedded icons of 1,000 paths: 250 MB, just under the hosts' file cap.
    write_board(out, "icons-4000.json", icon_grid(4000))

    # SVG images of filters and shapes costing ever less, then the built-in icons three times
    # over, the first in board order at the bottom of the picture.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "DVRender", "Resources",
                           "KubernetesIcons.json")) as f:
        refs = ["k8s/" + icon["id"] for icon in json.load(f)["icons"]] * 3
    heavy = []
    for i, blurs in enumerate((12, 6, 3, 2, 1)):
        svg = filtered_svg('<feGaussianBlur stdDeviation="2"/>' * blurs).replace(
            "</svg>", '<rect width="1" height="1"/>' * (400 * blurs) + "</svg>")
        heavy.append(element("image", "h%d" % i, x=i * 60, width=50, height=50, naturalWidth=100,
                             naturalHeight=100, src=data_url("image/svg+xml", svg.encode())))
    write_board(out, "svg-budget-builtin-icons.json", heavy + [
        element("stencil", "b%d" % i, x=(i % 3) * 60, y=80 + (len(refs) - i) * 20, width=16, height=16,
                source={"kind": "builtin", "ref": ref}) for i, ref in enumerate(refs)])

    # Thirty layers (within what one SVG image may hold) and 250 (past it), alone on a board
    # and so drawn as large as the picture, as an image and as an embedded stencil.
    for depth in (30, 250):
        image_and_stencil_alone(out, "svg-nested-layers-%d" % depth, nested_layers_svg(depth))


# SVG style text spelled as CSS readers read it, not as it is written: each class links what the
# renderer cannot survive or what costs it without bound, through escaped, commented or other-case
# CSS. The first spellings are those of the classes; those after "held back" are variants of our
# own that the checks were never shown.
def spelled_svg(inside, sheet="", doctype=""):
    return (doctype + SVG_HEAD + ("<style><![CDATA[%s]]></style>" % sheet if sheet else "") + inside + "</svg>")


def svg_spelling_boards(out):
    """Each class an SVG image and an embedded stencil on a board of its own; the layered ones
    alone and drawn as large as the picture."""
    ones = lambda n: " ".join(["1"] * n)
    convolve = data_url("image/svg+xml", ('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
                                          '<filter id="f"><feConvolveMatrix order="21" kernelMatrix="%s"/></filter>'
                                          '<rect width="10" height="10" filter="url(#f)"/></svg>' % ones(441)).encode())
    lighting = data_url("image/svg+xml", b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
                                         b'<filter id="f"><feDiffuseLighting kernelUnitLength="0.005"><feDistantLight/>'
                                         b'</feDiffuseLighting></filter><rect width="10" height="10" filter="url(#f)"/></svg>')
    rect = '<rect width="100" height="100" fill="red" %s/>'

    def links(url):
        """The link to the inner document's filter "f" in every spelling, by name."""
        escaped_data = "\\64 " + url[1:]
        return {
            "attribute-escaped-url": spelled_svg(rect % ('filter="u\\72l(%s#f)"' % url)),
            "attribute-escaped-data": spelled_svg(rect % ('filter="url(%s#f)"' % escaped_data)),
            "style-escaped": spelled_svg(rect % ('style="filter:u\\72l(%s#f)"' % url)),
            "sheet-commented": spelled_svg(rect % 'class="c"', ".c{filter:/**/url(%s#f)}" % url),
            "import-commented": spelled_svg(rect % "", '@import/**/"%s";' % url),
            "import-escaped": spelled_svg(rect % "", '@\\69mport "%s";' % url),
            # held back
            "hex6-space": spelled_svg(rect % ('filter="\\000075 rl(%s#f)"' % url)),
            "sheet-escaped-newline": spelled_svg(rect % 'class="c"', '.c{filter:url("%s#\\\nf")}' % url),
            "backslash-letters": spelled_svg(rect % ('style="\\filter:\\u\\r\\l(%s#f)"' % url)),
            "comment-in-url": spelled_svg(rect % ('filter="url(/**/%s#f)"' % url)),
            "upper-case": spelled_svg(rect % ('filter="URL(%s#f)"' % url)),
            "mixed-case-sheet": spelled_svg(rect % 'class="c"', ".c{FiLtEr:Url('%s#f')}" % url),
            "entity": spelled_svg(rect % 'filter="&u;"', "", '<!DOCTYPE svg [<!ENTITY u "url(%s#f)">]>' % url),
        }

    for inner, document in (("convolve", convolve), ("lighting", lighting)):
        for spelling, svg in links(document).items():
            write_board(out, "svg-spelled-%s-%s.json" % (inner, spelling), svg_image_and_stencil(spelling, 0, svg))

    # 250 groups deep, each a layer spelled otherwise, and dilations behind an escaped filter
    # reference, alone on a board and so drawn as large as the picture.
    def alone(name, svg):
        image_and_stencil_alone(out, "svg-spelled-" + name, svg)

    mask = '<mask id="m"><rect width="100" height="100" fill="white"/></mask>'
    for name, group, sheet in (
            ("layers-opacity", 'style="op\\61 city:0.95"', ""),
            ("layers-blend", 'style="m\\69x-blend-mode:multiply"', ""),
            ("layers-mask", 'mask="url(\\23 m)"', ""),
            # held back
            ("layers-hex6", 'style="op\\000061 city:0.95"', ""),
            ("layers-sheet", 'class="l"', ".l{OPACITY:.95;Mix-Blend-Mode:screen}"),
            ("layers-mask-entity", 'mask="&m;"', "")):
        doctype = '<!DOCTYPE svg [<!ENTITY m "URL(#m)">]>' if "entity" in name else ""
        alone(name, spelled_svg(mask + ("<g %s>" % group) * 250 + '<rect width="100" height="100" fill="teal"/>'
                                + "</g>" * 250, sheet, doctype))
    dilate = '<filter id="f"><feMorphology operator="dilate" radius="40"/></filter>'
    for name, spelling in (("dilations", 'filter="url(\\23 f)"'), ("dilations-case", 'style="FILTER:uRl( \'#f\' )"')):
        alone(name, spelled_svg(dilate + (rect % spelling) * 20))


def labelled_connectors(out):
    """Labels that crowd one another: connector labels whose placement search would price every
    candidate against thousands of strokes and labels near it."""
    def two_boxes(name, bx, by, anchors, far=None, kinds=("elbow",), lines=1):
        boxes = [element("rectangle", "A", width=200, height=120, label="A"),
                 element("rectangle", "B", x=bx, y=by, width=200, height=120, label="B")]
        if far is not None:
            boxes.append(element("rectangle", "far", x=far, width=10, height=10))
        arrows = []
        for i in range(5000 - len(boxes)):
            start, end = anchors(i)
            kind = kinds[i % len(kinds)]
            fields = dict(x=200, y=60, x2=bx, y2=by + 60, startElementId="A", endElementId="B",
                          startAnchor=start, endAnchor=end, label="\n".join(["link %d" % i] * lines))
            if kind == "elbow":
                fields["routing"] = "elbow"
            arrows.append(element("line" if kind == "curve" else "arrow", "c%d" % i,
                                  **dict(fields, cx=bx / 2, cy=by) if kind == "curve" else fields))
        write_board(out, name, boxes + arrows)

    def on_side(t, side):
        return [{"x": 1, "y": t}, {"x": t, "y": 1}, {"x": 0, "y": t}, {"x": t, "y": 0}][side]

    def facing(i):
        return {"x": 1, "y": i % 997 / 997}, {"x": 0, "y": i * 7 % 991 / 991}

    def every_side(i):
        return on_side(i % 97 / 97, i % 4), on_side(i * 13 % 89 / 89, i // 4 % 4)

    # 4,998 labelled elbow connectors between the same two boxes, each with its own anchors.
    two_boxes("labels-elbows-two-boxes.json", 900, 500, facing)
    # Held back: the boxes far apart and every side anchored, the boxes on top of one another,
    # one box past the range where the search narrows what it looks at, and elbow, straight and
    # curved connectors mixed with labels of three lines.
    two_boxes("labels-elbows-every-side-far.json", 4_000, 3_000, every_side)
    two_boxes("labels-elbows-overlapping-boxes.json", 50, 30, every_side)
    two_boxes("labels-elbows-one-box-at-1e16.json", 900, 500, facing, far=1e16)
    two_boxes("labels-mixed-three-lines.json", 900, 500, every_side, kinds=("elbow", "straight", "curve"), lines=3)
    # 5,000 labelled straight arrows almost on one line: every stroke crosses every candidate.
    write_board(out, "labels-arrows-one-line.json",
                [element("arrow", "c%d" % i, x2=200, y2=i / 1000, label="l %d" % i) for i in range(5000)])


def search_text_boards(out):
    """Boards whose search text is built to be large: characters of thousands of combining marks,
    which a cap in characters alone lets through whole, and boards at the file cap whose pictures
    or unknown keys the search does not read."""
    cap = 256 * MIB
    three_bytes = "a" + "\u20d0" * 9_999            # one character of 29,998 bytes
    def two_bytes(i):                               # one character of 19,999 bytes, marks varied
        return chr(0x61 + i % 26) + "".join(chr(0x300 + (i + k) % 0x70) for k in range(9_999))

    def text(i, content, **fields):
        return element("text", "t%d" % i, y=i * 20, content=content, fontSize=16, fontFamily="sans-serif",
                       width=100, height=20, **fields)

    def padded_to_cap(name, elements, top_level=False, filler="x", pad=None, key="note", key_first=False):
        """The board with one more element whose unknown key fills the file to just under the cap,
        or with that key at the top level; the filler is repeated to fill it. The padding element
        is a small rectangle unless `pad` gives another; `key` may be a field of another kind
        than its own, or of its own kind, and comes before its "type" with `key_first`."""
        body = json.dumps({"version": 1, "elements": elements}, separators=(",", ":"), ensure_ascii=False)
        marker = "@@filler@@"
        padding = dict(pad or element("rectangle", "pad", width=10, height=10))
        padding.pop(key, None)
        padding = {key: marker, **padding} if key_first else {**padding, key: marker}
        before, after = json.dumps(padding, separators=(",", ":")).split(json.dumps(marker))
        head, tail = ((body[:-1] + ',"note":"', '"}') if top_level
                      else (body[:-2] + "," + before + '"', '"' + after + "]}"))
        room = cap - len(head.encode("utf-8")) - len(tail) - 16
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(head + filler * (room // len(filler)) + tail)

    # 5,000 texts and 5,000 box labels of one character each, 150 MB of JSON either way.
    write_board(out, "search-one-character-texts.json", [text(i, three_bytes) for i in range(5000)],
                ensure_ascii=False)
    write_board(out, "search-combining-labels.json",
                [element("rectangle", "r%d" % i, y=i * 20, width=100, height=20, label=three_bytes)
                 for i in range(5000)], ensure_ascii=False)
    # Held back: two-byte marks in texts, stencil and connector labels and layer names; texts of
    # marks beside unknown keys up to the file cap; pictures up to the file cap.
    mixed = []
    for i in range(4998):
        kind = i % 3
        if kind == 0:
            mixed.append(text(i, two_bytes(i), layerName=two_bytes(i)[:1000]))
        elif kind == 1:
            mixed.append(element("stencil", "s%d" % i, width=64, height=64, label=two_bytes(i),
                                 source={"kind": "builtin", "ref": "generic/server"}))
        else:
            mixed.append(element("arrow", "a%d" % i, x2=100, y2=i, label=two_bytes(i)))
    write_board(out, "search-two-byte-marks-mixed.json", mixed, ensure_ascii=False)
    padded_to_cap("search-marks-and-unknown-keys-at-cap.json", [text(i, three_bytes) for i in range(4999)])
    padded_to_cap("search-marks-and-top-level-key-at-cap.json", [text(i, three_bytes) for i in range(4999)],
                  top_level=True)
    padded_to_cap("search-marks-and-escaped-key-at-cap.json", [text(i, three_bytes) for i in range(4999)],
                  filler="x" * 98 + "\\n")
    # The filler under a field of another kind: a box's text "content", an arrow's picture "src"
    # before its "type", and held back, the content of a text before its "type", far past what
    # a text may hold.
    padded_to_cap("search-marks-and-other-kind-field-at-cap.json", [text(i, three_bytes) for i in range(4999)],
                  key="content")
    padded_to_cap("search-marks-and-other-kind-field-first-at-cap.json",
                  [text(i, three_bytes) for i in range(4999)],
                  pad=element("arrow", "pad", x2=100, y2=100), key="src", key_first=True)
    padded_to_cap("search-marks-and-text-content-first-at-cap.json", [text(i, three_bytes) for i in range(4999)],
                  pad=text(4999, ""), key="content", key_first=True)
    picture = "data:image/png;base64," + "A" * (10_000_000 - 22)
    padded_to_cap("search-pictures-at-cap.json",
                  [element("image", "i%d" % i, width=10, height=10, naturalWidth=10, naturalHeight=10, src=picture)
                   for i in range(25)] + [text(i, three_bytes) for i in range(25)])


def main(out):
    os.makedirs(out, exist_ok=True)
    svg_budget_boards(out)
    svg_spelling_boards(out)

    # Freehand strokes of 100,000 points at ±1e7, as many as fit in 200 MiB (more than a board's
    # points may hold), and as many as they may hold.
    stroke_points = ",".join("[%d,%d]" % ((-1) ** i * (10_000_000 - i), (-1) ** (i // 2) * 9_999_999)
                             for i in range(100_000))
    for name, size, numbers in (("freehand-200mib.json", 200 * MIB, None),
                                ("freehand-range-at-budget.json", 200 * MIB, POINT_NUMBER_BUDGET)):
        with open(os.path.join(out, name), "w") as f:
            f.write('{"version":1,"elements":[')
            written, n = 0, 0
            while written + len(stroke_points) + 400 < size and (numbers is None or (n + 1) * 200_000 <= numbers):
                head = json.dumps(element("freehand", "f%d" % n, roughness=2))[:-1]
                piece = ("," if n else "") + head + ',"points":[' + stroke_points + "]}"
                f.write(piece)
                written += len(piece)
                n += 1
            f.write("]}")

    # Points written as short as they can be: 445 strokes of 100,000 points "[3,1]" (255 MiB, under
    # the hosts' file cap), strokes holding exactly as many numbers as a board may hold and two
    # more, and held back from them: strokes with pressures just under the budget, polygons at it,
    # and strokes at it swinging between two points a pixel apart.
    write_point_strokes(out, "points-445-strokes.json", 445 * 200_000)
    write_point_strokes(out, "points-at-budget.json", POINT_NUMBER_BUDGET)
    write_point_strokes(out, "points-past-budget.json", POINT_NUMBER_BUDGET + 2)
    write_point_strokes(out, "points-pressures-under-budget.json", POINT_NUMBER_BUDGET - 1, pressure="1")
    write_point_strokes(out, "points-polygons-at-budget.json", POINT_NUMBER_BUDGET, kind="polygon")
    write_point_strokes(out, "points-zigzag-at-budget.json", POINT_NUMBER_BUDGET, points=("[3,1]", "[4,2]"))

    # Dense scribbles: 50 and 500 freehand strokes of 10,000 points crossing one another inside
    # 400 x 300 (the 500 resample into more points than a thumbnail draws), 60 of tight loops,
    # and 50 wider ones whose pressure varies along them.
    write_board(out, "scribbles-50.json", [scribble(i, 10_000) for i in range(50)])
    write_board(out, "scribbles-500.json", [scribble(i, 10_000) for i in range(500)])
    write_board(out, "scribbles-loops-60.json", [looping_scribble(i, 10_000) for i in range(60)])
    write_board(out, "scribbles-pressures-50.json",
                [scribble(i, 10_000, pressures=True, strokeWidth=8) for i in range(50)])

    # An element list of 50 million zeros: far too many entries, each one tiny.
    with open(os.path.join(out, "zero-list-100mib.json"), "w") as f:
        f.write('{"version":1,"elements":[0')
        f.write(",0" * (50 * MIB - 1))
        f.write("]}")

    # 50 million zeros under an unknown key, which the reader must keep: inside the one valid
    # element, and beside the element list at the top.
    box = json.dumps(element("rectangle", "box", width=100, height=60), separators=(",", ":"))
    zeros = '"extra":[0' + ",0" * (50 * MIB - 1) + "]"
    with open(os.path.join(out, "element-extra-100mib.json"), "w") as f:
        f.write('{"version":1,"elements":[' + box[:-1] + "," + zeros + "}]}")
    with open(os.path.join(out, "top-extra-100mib.json"), "w") as f:
        f.write('{"version":1,"elements":[' + box + "]," + zeros + "}")

    # 5000 two-point rough arrows 2.8e7 long, corner to corner of the coordinate range.
    write_board(out, "rough-arrows.json",
                [element("arrow", "a%d" % i, x=-1e7, y=-1e7 + i, x2=1e7, y2=1e7 - i, roughness=2,
                         label="arrow %d" % i, endHeadStyle="triangleFilled") for i in range(5000)])

    # Labels and texts of one 10,000-character word in narrow boxes.
    word = "".join(chr(0x61 + (i * 7) % 26) for i in range(10_000))
    write_board(out, "long-words.json",
                [element("rectangle", "r%d" % i, x=i * 20, width=4 + i, height=30, label=word) for i in range(20)]
                + [element("text", "t%d" % i, y=100 + i * 40, content=word, fontSize=16,
                           fontFamily="sans-serif", width=8, height=20) for i in range(20)])

    # 2,500 boxes stacked at one place, 2,500 labelled elbow connectors among them.
    boxes = [element("rectangle", "b%d" % i, x=100, y=100, width=120, height=60, label="box %d" % i)
             for i in range(2500)]
    arrows = [element("arrow", "c%d" % i, x=100, y=100, x2=220, y2=160, startElementId="b%d" % i,
                      endElementId="b%d" % ((i * 7 + 1) % 2500), routing="elbow", label="link %d" % i)
              for i in range(2500)]
    write_board(out, "stacked-elbows.json", boxes + arrows)
    labelled_connectors(out)
    search_text_boards(out)

    # Nesting up to and past the parser's depth limit, inside an element and at the top.
    # The element sits three levels down, so 509 reaches the limit of 512 and 510 passes it.
    for depth in (509, 510, 100_000):
        with open(os.path.join(out, "nesting-%d.json" % depth), "w") as f:
            head = json.dumps(element("rectangle", "n", width=9, height=9, label="deep"),
                              separators=(",", ":"))[:-1]
            f.write('{"version":1,"elements":[' + head + ',"deep":' + "[" * depth + "]" * depth + "}]}")

    # Image data URLs of about 10 MB: decompression bombs, raw and inside SVG and stencils.
    huge_bomb = bomb_png(100_000, 7 * MIB)           # sides far past the pixel limit
    wide_bomb = bomb_png(16_000, 256 * 1024)         # 16000 x 16000: just inside the area limit
    # A well-formed small image carrying 7 MiB of noise in an unknown chunk before its end.
    padded = png(16, 16, 0, zlib.compress(bytes(17 * 16)))
    noise = os.urandom(7 * MIB)
    noisy = (padded[:-12] + struct.pack(">I", len(noise)) + b"noIS" + noise
             + struct.pack(">I", zlib.crc32(b"noIS" + noise)) + padded[-12:])
    svg_bomb = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                'width="100" height="100"><image width="100" height="100" xlink:href="'
                + data_url("image/png", huge_bomb) + '"/><image width="100" height="100" href="'
                + data_url("image/png", wide_bomb) + '"/></svg>')
    images = []
    for i, (name, data, mime) in enumerate([("huge", huge_bomb, "image/png"), ("wide", wide_bomb, "image/png"),
                                             ("noisy", noisy, "image/png"), ("svg", svg_bomb.encode(), "image/svg+xml")]):
        url = data_url(mime, data)
        images.append(element("image", "img-" + name, x=i * 120, width=100, height=100,
                              naturalWidth=100, naturalHeight=100, src=url))
    # Embedded stencils hold SVG only, and at most 64 Ki characters: bombs that fit.
    small_bomb = bomb_png(16_000, 30 * 1024)
    icon = ('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><image width="10" height="10" href="'
            + data_url("image/png", small_bomb) + '"/></svg>')
    for i in range(3):
        images.append(element("stencil", "st%d" % i, x=i * 120, y=150, width=64, height=64,
                              source={"kind": "embedded", "src": data_url("image/svg+xml", icon.encode()),
                                      "pack": "hostile", "name": "bomb"}))
    write_board(out, "image-bombs.json", images)

    # 200 image elements, each a 4000 x 4000 single-colour PNG.
    row = b"\x00" + b"\xc0\x30\x30" * 4000
    flat = data_url("image/png", png(4000, 4000, 2, zlib.compress(row * 4000, 9)))
    write_board(out, "flat-images.json",
                [element("image", "p%d" % i, x=(i % 20) * 50, y=(i // 20) * 50, width=48, height=48,
                         naturalWidth=4000, naturalHeight=4000,
                         src=flat) for i in range(200)])

    # SVG icons with entity expansion and external references.
    laughs = ('<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "lollollollollollollollollollol">'
              + "".join('<!ENTITY %s "%s">' % (chr(0x62 + k), ("&%s;" % chr(0x61 + k)) * 10) for k in range(9))
              + '<!ENTITY ext SYSTEM "file:///etc/passwd">]>'
              '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&j;&ext;</text></svg>')
    external = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                'width="10" height="10"><image xlink:href="file:///dev/zero" width="10" height="10"/>'
                '<image href="http://192.0.2.1/x.png" width="10" height="10"/>'
                '<use xlink:href="file:///etc/passwd#x"/><style>@import url(http://192.0.2.1/a.css);'
                'rect{fill:url(file:///dev/urandom)}</style><rect width="10" height="10"/>'
                '<xi:include xmlns:xi="http://www.w3.org/2001/XInclude" href="/dev/zero" parse="text"/></svg>')
    svgs = []
    for i, text in enumerate([laughs, external]):
        url = data_url("image/svg+xml", text.encode())
        svgs.append(element("image", "svg%d" % i, x=i * 20, width=10, height=10, naturalWidth=10,
                            naturalHeight=10, src=url))
        svgs.append(element("stencil", "icon%d" % i, x=i * 20, y=20, width=10, height=10,
                            source={"kind": "embedded", "src": url, "pack": "hostile", "name": "icon"}))
    write_board(out, "svg-entities.json", svgs)

    # 5,000 ellipses casting the widest shadow there is, on a grid, stacked in one place, and
    # stacked with sizes that all differ (so that no two shadows share a mask), and 5,000
    # shadowed elements of every kind.
    write_board(out, "shadows-ellipses.json",
                [element("ellipse", "e%d" % i, x=(i % 100) * 120, y=(i // 100) * 80, width=100, height=60,
                         fillColor="#a0c0e0", shadowBlur=1000) for i in range(5000)])
    write_board(out, "shadows-stacked.json",
                [element("ellipse", "e%d" % i, x=i % 7, y=i % 5, width=1000, height=600, fillColor="#a0c0e0",
                         shadowBlur=1000, shadowOffsetX=i % 9 - 4) for i in range(5000)])
    write_board(out, "shadows-distinct.json",
                [element("ellipse", "e%d" % i, x=i % 7, y=i % 5, width=1000 + i % 997, height=600 + i % 331,
                         fillColor="#a0c0e0", shadowBlur=1000, shadowOffsetX=i % 9 - 4) for i in range(5000)])
    write_board(out, "shadows-every-kind.json", shadowed_kinds(5000, 1000))

    # Wide shadows of wide strokes: 5,000 small ellipses with dotted rough outlines 1000 wide, each
    # casting the widest shadow, so that every shadow covers the whole picture and no two rough
    # outlines share a mask. And a mix held back from it: rectangles, lines and freehand strokes,
    # dashed, solid and dotted, smooth and rough, filled or not, under blurs from 60 to 1000 with
    # offsets large, negative and fractional.
    write_board(out, "wide-shadows-wide-strokes.json",
                [element("ellipse", "e%d" % i, x=(i % 70) * 30, y=(i // 70) * 30, width=25, height=25,
                         strokeWidth=1000, strokeStyle="dotted", roughness=2, shadowBlur=1000,
                         shadowColor="rgba(0,0,0,0.5)", shadowOffsetX=5, shadowOffsetY=5) for i in range(5000)])
    write_board(out, "wide-shadows-mixed-strokes.json", wide_shadowed_strokes(5000))

    # SVG images holding PNG images that are small files but must be decoded whole: one of
    # 16,384 x 16,384 pixels, three of them, and five of 6,000 x 6,000 that only pass one by one.
    big = data_url("image/png", one_bit_png(16_384))
    many = data_url("image/png", one_bit_png(6_000))
    svg_images = []
    for i, svg in enumerate([svg_with_images(big), svg_with_images(big), svg_with_images(big),
                             svg_with_images(*[many] * 5)]):
        svg_images.append(element("image", "v%d" % i, x=i * 120, width=100, height=100, naturalWidth=100,
                                  naturalHeight=100, src=data_url("image/svg+xml", svg.encode())))
    write_board(out, "svg-inner-images.json", svg_images)

    # SVG filter bombs of every primitive, layers and references: each SVG as an image element and
    # an embedded stencil on a board of its own, and all of them together on one board.
    bombs = svg_bombs()
    together = []
    for i, (name, svg) in enumerate(sorted(bombs.items())):
        write_board(out, "svg-bomb-%s.json" % name, svg_image_and_stencil(name, 0, svg))
        together += svg_image_and_stencil(name, i * 120, svg)
    write_board(out, "svg-bombs-all.json", together)

    # Forty distinct SVGs of 100,000 shapes, each reached through 5 x 10 <use> references.
    write_board(out, "svg-uses-40.json",
                [svg_image_and_stencil("u%d" % i, i * 120, bombs["uses-100k"].replace("</svg>", '<rect id="x%d"/></svg>' % i))[0]
                 for i in range(40)])

    # 250 distinct embedded icons of 60 KB (1,000 paths each), as stencils and as images.
    write_board(out, "icons-250.json", icon_grid(250))

    # 24 noise PNGs of 1650 x 1470 in data URLs of 9.7 million characters each (221 MiB of board).
    noise_images = []
    for i in range(24):
        rows = b"".join(b"\x00" + os.urandom(1650 * 3) for _ in range(1470))
        noise_images.append(element("image", "n%d" % i, x=(i % 6) * 110, y=(i // 6) * 110, width=100, height=100,
                                    naturalWidth=1650, naturalHeight=1470,
                                    src=data_url("image/png", png(1650, 1470, 2, zlib.compress(rows, 1)))))
    write_board(out, "noise-pngs.json", noise_images)

    # 300 boxes with a label of one 10,000-character word, 200 narrow texts of as many.
    write_board(out, "long-labels.json",
                [element("rectangle", "r%d" % i, x=(i % 20) * 130, y=(i // 20) * 80, width=120, height=60,
                         label=word) for i in range(300)]
                + [element("text", "t%d" % i, x=i * 14, y=1300, content=word, fontSize=16,
                           fontFamily="sans-serif", width=12, height=20) for i in range(200)])

    # Three dozen zigzag polygons of 100,000 points across the coordinate range, closed and open,
    # with round, mitred and bevelled corners.
    with open(os.path.join(out, "zigzag-polygons.json"), "w") as f:
        f.write('{"version":1,"elements":[')
        for i in range(36):
            corners = [{}, {"lineCap": "butt", "lineJoin": "miter"}, {"lineCap": "butt", "lineJoin": "bevel"}][i % 3]
            e = element("polygon", "z%d" % i, fillColor="#a0c0e0", closed=i % 2 == 0, strokeWidth=1000,
                        points=zigzag_points(100_000, 10_000_000, i), **corners)
            f.write(("," if i else "") + json.dumps(e, separators=(",", ":")))
        f.write("]}")

    # The same zigzags across a range a hundred times narrower, where consecutive passes no longer
    # meet on the renderer's grid: three of them, closed and open, filled without an outline.
    with open(os.path.join(out, "zigzag-fills-1e5.json"), "w") as f:
        f.write('{"version":1,"elements":[')
        for i in range(3):
            e = element("polygon", "z%d" % i, fillColor="#a0c0e0", strokeColor="transparent", closed=i % 2 == 0,
                        points=zigzag_points(100_000, 100_000, i))
            f.write(("," if i else "") + json.dumps(e, separators=(",", ":")))
        f.write("]}")

    # And as outlines about a pixel wide there, with round, mitred and bevelled corners.
    with open(os.path.join(out, "zigzag-outlines-1e5.json"), "w") as f:
        f.write('{"version":1,"elements":[')
        for i in range(3):
            corners = [{}, {"lineCap": "butt", "lineJoin": "miter"}, {"lineCap": "butt", "lineJoin": "bevel"}][i]
            e = element("polygon", "z%d" % i, closed=i % 2 == 0, strokeWidth=1000,
                        points=zigzag_points(100_000, 100_000, i), **corners)
            f.write(("," if i else "") + json.dumps(e, separators=(",", ":")))
        f.write("]}")

    # 5,000 texts 10 wide and 20 high, each of 10,000 characters of letters and spaces wrapping to
    # a line per letter, and variants: serif letters at another size and width, centred and
    # underlined; monospaced words of up to 40 letters, most wider than their box; Han and kana
    # without spaces, 4,000 to a block, cut into one character per line by the padding, in a
    # small sans-serif size.
    write_board(out, "tall-texts.json",
                tall_texts(5000, letters_and_spaces, width=10, height=20, fontSize=20, fontFamily="sans-serif"))
    write_board(out, "tall-texts-serif.json",
                tall_texts(5000, letters_and_spaces, width=16, height=30, fontSize=31, fontFamily="serif",
                           textAlign="center", underline=True))
    write_board(out, "tall-texts-words.json",
                tall_texts(5000, mixed_words, width=30, height=20, fontSize=14, fontFamily="monospace",
                           textAlign="right", strikethrough=True))
    write_board(out, "tall-texts-cjk.json",
                tall_texts(5000, cjk_run, width=12, height=12, fontSize=9, fontFamily="sans-serif", padding=1),
                ensure_ascii=False)
    # And 5,000 narrow boxes whose labels of letters and spaces wrap far past the box that clips them.
    write_board(out, "tall-labels.json",
                [element("rectangle", "r%d" % i, x=(i % 70) * 40, y=(i // 70) * 40, width=10, height=20,
                         label=letters_and_spaces(i)) for i in range(5000)])

    # Raster images that cost their decoder: a progressive JPEG of 883 scans, each walking a
    # million blocks; one of 64 scans, the most that is decoded; a progressive CMYK JPEG that needs
    # half a gigabyte of coefficients for 64 megapixels.
    eight_k = 8000
    write_board(out, "jpeg-883-scans.json", picture_grid(
        [data_url("image/jpeg", flat_progressive_jpeg(eight_k, eight_k, 1, many_scans(1, 13)))]))
    write_board(out, "jpeg-64-scans.json", picture_grid(
        [data_url("image/jpeg", flat_progressive_jpeg(eight_k, eight_k, 1, many_scans(1, 0)))]))
    cmyk_scans = [([1, 2, 3, 4], 0, 0, 0, 0)] + [([c], 1, 63, 0, 0) for c in range(1, 5)]
    # Colour at a quarter, as cameras write it: 192 MB of coefficients, within the decode limit.
    colour_scans = [([1, 2, 3], 0, 0, 0, 0)] + [([c], 1, 63, 0, 0) for c in range(1, 4)]
    write_board(out, "jpeg-progressive-colour.json", picture_grid(
        [data_url("image/jpeg", flat_progressive_jpeg(eight_k, eight_k, 3, colour_scans, luma_sampling=2))]))
    write_board(out, "jpeg-cmyk-progressive.json", picture_grid(
        [data_url("image/jpeg", flat_progressive_jpeg(eight_k, eight_k, 4, cmyk_scans))]))
    # And boards of 40 distinct ones of 64 scans, then of 10 (as photographs are written).
    ten_scans = [([1], 0, 0, 0, 0)] + [([1], k, min(k + 6, 63), 0, 0) for k in range(1, 64, 7)]
    write_board(out, "jpeg-64-scans-x40.json", picture_grid(
        [data_url("image/jpeg", flat_progressive_jpeg(eight_k, eight_k, 1, many_scans(1, 0), b"%d" % i))
         for i in range(40)]))
    write_board(out, "jpeg-10-scans-x40.json", picture_grid(
        [data_url("image/jpeg", flat_progressive_jpeg(eight_k, eight_k, 1, ten_scans, b"%d" % i)) for i in range(40)]))

    # Forty distinct small files of large pictures: PNGs of 16384 x 16384 (and interlaced ones of
    # 4000 x 4000, held whole), GIFs and WebPs of 8000 x 8000.
    def one_bit_variant(side, i, interlaced=False):
        def rows_of(width, height):
            return (b"\x00" + bytes([i]) + b"\xff" * ((width + 7) // 8 - 1)) * height
        rows = rows_of(side, side)
        if interlaced:  # the seven passes, each a smaller picture of its own
            passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
            rows = b"".join(rows_of((side - x + dx - 1) // dx, (side - y + dy - 1) // dy) for x, y, dx, dy in passes)
        header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 1 if interlaced else 0)
        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))
    write_board(out, "png-16384-x40.json", picture_grid(
        [data_url("image/png", one_bit_variant(16384, i)) for i in range(40)]))
    write_board(out, "png-interlaced-4000-x40.json", picture_grid(
        [data_url("image/png", one_bit_variant(4000, i, True)) for i in range(40)]))
    write_board(out, "gif-8000-x40.json", picture_grid(
        [data_url("image/gif", flat_gif(eight_k, eight_k, (i * 6, 120, 200))) for i in range(40)]))
    webp = lossless_webp(eight_k, eight_k, b"0")
    write_board(out, "webp-8000-x40.json", picture_grid(
        [data_url("image/webp", webp[:-2] + b"%02d" % i) for i in range(40)]))

    # 5,000 rotated shapes with shadows, and the same with one picture of 2 x 2 pixels: the
    # picture must not cost the board its bands.
    rotated = [element(["rectangle", "ellipse", "rhombus"][i % 3], "r%d" % i, x=i % 7, y=i % 5, width=1000 + i % 997,
                       height=600 + i % 331, rotation=i * 0.013, fillColor="#a0c0e0", shadowBlur=1000,
                       shadowOffsetX=i % 9 - 4) for i in range(5000)]
    write_board(out, "rotated-shadows.json", rotated)
    tiny = data_url("image/png", png(2, 2, 0, zlib.compress(b"\x00\x80\x80" * 2)))
    write_board(out, "rotated-shadows-picture.json", rotated[:-1] + picture_grid([tiny], natural=(2, 2)))

    text_boards(out)

    with open(os.path.join(out, "not-json.json"), "wb") as f:
        f.write(b"PK\x03\x04" + os.urandom(4096))

    fifo = os.path.join(out, "fifo.json")
    if os.path.exists(fifo):
        os.unlink(fifo)
    os.mkfifo(fifo)


# Text that costs its shaper, its font fallback or its glyph drawing: classes and variants held
# back from them. Every board is one of valid texts within the board's limits (5,000 elements,
# 10,000 UTF-16 units a text or label), written as UTF-8 unless it holds what only escapes can
# write. Each text is a window of one long tape, so that no two texts are the same.
BIDI_OPENERS = "\u202e\u202d\u202b\u202a\u2067\u2066\u2068"  # RLO LRO RLE LRE RLI LRI FSI
# Scripts that no font of a plain installation covers (each letter a box of its code point).
UNCOVERED = [(0x0F40, 0x0F6C), (0x1000, 0x102A), (0x1780, 0x17B3), (0x1820, 0x1877), (0xA984, 0xA9B2),
             (0x1B05, 0x1B33), (0x0C95, 0x0CB9), (0x11005, 0x11037), (0x16A40, 0x16A5E)]


def text_element(ident, content, x=0, y=0, **fields):
    base = dict(x=x, y=y, width=1_000_000, height=30, content=content, fontSize=20, fontFamily="sans-serif")
    base.update(fields)
    return element("text", ident, **base)


def grid_position(i, pitch=(120, 40), columns=70):
    return (i % columns) * pitch[0], (i // columns) * pitch[1]


def tape_texts(count, tape, length, step=1, make=None):
    """`count` windows of `length` characters of `tape`, starting `step` characters apart."""
    return [tape[(i * step) % (len(tape) - length):][:length] for i in range(count)]


def tape(pieces, length):
    """The pieces over and over, `length` pieces in all."""
    return "".join(pieces[k % len(pieces)] for k in range(length))


def text_board(out, name, contents, ensure_ascii=False, **fields):
    write_board(out, name, [text_element("t%d" % i, c, *grid_position(i), **fields) for i, c in enumerate(contents)],
                ensure_ascii=ensure_ascii)


# How many elements of each text class come within the text budget of a picture (at 256 and at
# 1024 pixels), close to it, as `bench_TextWork --work` counts them.
TEXT_AT_BUDGET = {
    "text-bidi-alternating.json": 21, "text-bidi-isolates-labels.json": 51, "text-bidi-unclosed.json": 27,
    "text-jamo-run.json": 17, "text-json-escapes.json": 238, "text-khmer-words.json": 35,
    "text-long-labels.json": 472, "text-long-lines-cjk.json": 17, "text-long-lines-emoji.json": 34,
    "text-long-lines.json": 473, "text-marks-333x29.json": 84, "text-marks-9999-2byte.json": 75,
    "text-marks-9999-3byte.json": 75, "text-marks-devanagari.json": 90, "text-mixed-hostile.json": 72,
    "text-no-font-1000.json": 241, "text-private-use-bmp.json": 24, "text-private-use-planes.json": 48,
    "text-shadows-stacked.json": 785, "text-shadows-wrapped.json": 22, "text-thai-wrapped.json": 526,
    "text-variation-selectors.json": 38,
}


def text_boards(out):
    n = 5000
    # Bidirectional storms: openers of every kind before every letter, none ever closed, so that
    # embedding runs far past its 125 levels; and Hebrew, Latin, Arabic and digits by turns, every
    # character a run of its own.
    letters = "ab\u05d0\u0627"
    storm = "".join(BIDI_OPENERS[k % 7] + letters[k % 4] for k in range(6000))
    text_board(out, "text-bidi-unclosed.json", tape_texts(n, storm, 10_000, step=2))
    turns = "".join([chr(0x05D0 + k % 27), chr(0x61 + k % 26), chr(0x0627 + k % 20), chr(0x30 + k % 10)][k % 4]
                    for k in range(16_000))
    text_board(out, "text-bidi-alternating.json", tape_texts(n, turns, 10_000))
    # Long clusters: 333 letters under 29 marks each; one letter under 9,999 marks of three and
    # of two bytes.
    stacks = "".join(chr(0x61 + k % 26) + "".join(chr(0x0300 + (k + m) % 0x70) for m in range(29)) for k in range(500))
    text_board(out, "text-marks-333x29.json", tape_texts(n, stacks, 333 * 30, step=30))
    marks3 = "".join(chr(0x20D0 + k % 0x21) for k in range(16_000))
    marks2 = "".join(chr(0x0300 + k % 0x70) for k in range(16_000))
    text_board(out, "text-marks-9999-3byte.json", ["a" + t for t in tape_texts(n, marks3, 9999)])
    text_board(out, "text-marks-9999-2byte.json", ["b" + t for t in tape_texts(n, marks2, 9999)])
    # Private use, of the basic plane and of planes 15 and 16 (two units a character there).
    text_board(out, "text-private-use-bmp.json",
               tape_texts(n, "".join(chr(0xE000 + k % 6400) for k in range(16_400)), 10_000, step=3))
    text_board(out, "text-private-use-planes.json",
               tape_texts(n, "".join(chr((0xF0000, 0x100000)[k % 2] + k * 13 % 65534) for k in range(30_000)), 5000,
                          step=5))
    # Strings of JSON escapes (unpaired surrogates, NUL and other controls, non-characters, line and
    # paragraph separators), six bytes a unit, as text content and as labels of boxes and
    # connectors.
    pool = ["\ud800", "\udfff", "\udbff", "\x00", "\x01", "\x1b", "\x7f", "\x85", "\ufffe", "\uffff", "\ufdd0",
            "\u2028", "\u2029", "\u200b", "\ufeff", "x"]
    escapes = tape_texts(n, tape(pool, 8000), 2400, step=7)
    board = []
    for i, content in enumerate(escapes):
        x, y = grid_position(i, (120, 80))
        board.append([text_element("t%d" % i, content, x, y),
                      element("rectangle", "r%d" % i, x=x, y=y, width=100, height=60, label=content),
                      element("arrow", "a%d" % i, x=x, y=y, x2=x + 100, y2=y + 60, label=content)][i % 3])
    write_board(out, "text-json-escapes.json", board)
    # Characters no font has, 1,000 a text.
    missing = "".join(chr(lo + (k * 17) % (hi - lo)) for k in range(8000) for lo, hi in [UNCOVERED[k % len(UNCOVERED)]])
    text_board(out, "text-no-font-1000.json", tape_texts(n, missing, 1000))
    # Unwrapped lines of 10,000 letters, as texts and as connector labels.
    line_tape = "".join(chr(0x61 + k * 7 % 26) for k in range(16_000))
    lines = tape_texts(n, line_tape, 10_000)
    text_board(out, "text-long-lines.json", lines)
    write_board(out, "text-long-labels.json",
                [element("arrow", "a%d" % i, x=x, y=y, x2=x + 100, y2=y + 60, label=line)
                 for i, line in enumerate(lines) for x, y in [grid_position(i, (120, 80))]])
    # 5,000 distinct texts stacked in one place, each casting the widest shadow, inked enough to
    # show over the whole picture.
    write_board(out, "text-shadows-stacked.json",
                [text_element("t%d" % i, "W%d" % i, x=i % 7, y=i % 5, width=3000, height=1200, fontSize=1000,
                              shadowBlur=1000, shadowColor="rgba(0,0,0,0.5)", shadowOffsetX=i % 9 - 4)
                 for i in range(n)])

    # Held back from the classes above: other controls and scripts, other mark counts, mixes.
    # Isolates and embeddings opened and closed at random, with marks of direction, the Arabic
    # letter mark and joiners, Syriac and Thaana among Latin and digits, as labels that boxes wrap.
    pieces = ["\u2066", "\u2069", "\u202b", "\u202c", "\u200e", "\u200f", "\u061c", "\u200d", "\u200c", "7", "q", " "]
    mix = "".join(pieces[k * k % len(pieces)] + chr(0x0710 + k % 30) + chr(0x0780 + k % 30) for k in range(6000))
    write_board(out, "text-bidi-isolates-labels.json",
                [element("rectangle", "r%d" % i, x=x, y=y, width=120, height=60, label=label)
                 for i, label in enumerate(tape_texts(n, mix, 10_000, step=3)) for x, y in [grid_position(i, (130, 80))]],
                ensure_ascii=False)
    # Clusters of other marks: 25 Devanagari signs and viramas on each of 384 letters; one letter
    # under 4,999 variation selectors of four bytes; 9,997 Hangul leading jamo, one cluster.
    devanagari = "".join("\u0915" + "".join(chr(0x0900 + (k + m) % 3) + "\u093f\u094d"[m % 2] for m in range(12))
                         for k in range(600))
    text_board(out, "text-marks-devanagari.json", tape_texts(n, devanagari, 25 * 384, step=25))
    selectors = "".join(chr(0xE0100 + k % 240) for k in range(9000))
    text_board(out, "text-variation-selectors.json", ["a" + t for t in tape_texts(n, selectors, 4999)])
    jamo = "".join(chr(0x1100 + k % 19) for k in range(16_000))
    text_board(out, "text-jamo-run.json", [t + "\u1161\u11a8" for t in tape_texts(n, jamo, 9997)])
    # A script no font covers written as people write it, words of a few letters in wrapped
    # blocks; and private use, tags, emoji joiners, an uncovered script, marks and overrides mixed.
    khmer = " ".join("".join(chr(0x1780 + (w * 7 + k * 3) % 0x33) for k in range(2 + w % 6)) for w in range(3000))
    text_board(out, "text-khmer-words.json", tape_texts(n, khmer, 6000, step=3), width=600, height=400, padding=4)
    hostile_mix = tape(["\ue001", "\U000e0041", "\U0001F469\u200d", "\u0f40", "\u0301", "\u202e"], 8000)
    text_board(out, "text-mixed-hostile.json", tape_texts(n, hostile_mix, 5000))
    # Unwrapped lines of Han and of emoji, drawn from fallback fonts.
    han = "".join(chr(0x4E00 + k * 17 % 20000) for k in range(16_000))
    text_board(out, "text-long-lines-cjk.json", tape_texts(n, han, 10_000))
    emoji = "".join(chr(0x1F300 + k % 700) for k in range(9000))
    text_board(out, "text-long-lines-emoji.json", tape_texts(n, emoji, 5000))
    # Stacked distinct shadows of box labels, and of texts of many lines each.
    write_board(out, "text-shadows-labels.json",
                [element("rectangle", "r%d" % i, x=i % 7, y=i % 5, width=300, height=200, label="label %d" % i,
                         shadowBlur=1000, shadowColor="rgba(0,0,0,0.5)") for i in range(n)])
    write_board(out, "text-shadows-wrapped.json",
                [text_element("t%d" % i, " ".join("w%d" % (i * 40 + k) for k in range(40)), x=i % 7, y=i % 5,
                              width=60, height=400, shadowBlur=400 + i % 600, shadowColor="rgba(0,0,0,0.5)")
                 for i in range(1000)])

    # Thai, whose lines break where a dictionary says its words end, wrapped in boxes of notes.
    thai = "".join(chr(0x0E01 + k * 7 % 46) for k in range(16_000))
    text_board(out, "text-thai-wrapped.json", tape_texts(1000, thai, 1800, step=3), width=240, height=120)


def seed_boards(out):
    """Small boards of the hostile pieces at fixed seeds, each drawn in a fraction of a second:
    scribbles heavy enough for the roads of heavy strokes, a zigzag polygon heavy enough for
    those of heavy fills, shadows of every kind, wide shadows of wide dashed strokes, rotated
    shadowed shapes and rough arrows far past the picture."""
    os.makedirs(out, exist_ok=True)
    write_board(out, "scribbles-2.json", [scribble(i, 4_500) for i in (7, 19)])
    write_board(out, "scribbles-loops-2.json", [looping_scribble(i, 5_000) for i in (3, 11)])
    write_board(out, "scribbles-pressures-1.json", [scribble(23, 4_500, pressures=True, strokeWidth=8)])
    write_board(out, "zigzag-polygon.json",
                [element("polygon", "z", closed=True, fillColor="#a0c0e0", points=zigzag_points(4_200, 3_000))])
    write_board(out, "shadows-every-kind-26.json", shadowed_kinds(26, 40))
    write_board(out, "wide-shadows-mixed-strokes-44.json", wide_shadowed_strokes(44))
    write_board(out, "rotated-shadows-9.json",
                [element(["rectangle", "ellipse", "rhombus"][i % 3], "r%d" % i, x=i * 37, y=i % 5 * 29,
                         width=300 + i * 41, height=200 + i * 13, rotation=i * 0.41, fillColor="#a0c0e0",
                         shadowBlur=60 + i * 20, shadowOffsetX=i % 9 - 4) for i in range(9)])
    write_board(out, "rough-arrows-40.json",
                [element("arrow", "a%d" % i, x=-1e5, y=-1e5 + i * 997, x2=1e5, y2=1e5 - i * 991, roughness=2,
                         label="arrow %d" % i, endHeadStyle="triangleFilled") for i in range(40)])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seed_boards(sys.argv[2])
    elif len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        sys.exit(__doc__)
