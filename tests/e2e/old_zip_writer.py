#!/usr/bin/env python3
"""Writes ZIP archives whose entries are packed the way PKZIP 1.x packed them: shrunk (method 1, LZW of
9 to 13 bits with partial clearing) or imploded (method 6, a 4 or 8 KB sliding dictionary with two or
three Shannon-Fano trees). No tool in the distribution writes these methods any more, so the tests make
their archives with this writer and have unzip prove every one of them valid before they are scanned.

    old_zip_writer.py OUT.zip METHOD:FILE ...

METHOD is shrink, implode4k2, implode4k3, implode8k2 or implode8k3 (dictionary size, number of trees).
"""
import struct
import sys
import zlib


class BitWriter:
    """Bits in the order these methods read them: the lowest bit of each byte first."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, width):
        self.acc |= value << self.count
        self.count += width
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def put_code(self, code, width):
        """A tree code, its first bit the highest of the code."""
        for i in range(width - 1, -1, -1):
            self.put((code >> i) & 1, 1)

    def bytes(self):
        if self.count:
            self.out.append(self.acc & 0xFF)
            self.acc = self.count = 0
        return bytes(self.out)


# ---- shrink ---------------------------------------------------------------------------------------

FIRST_FREE = 257
CODES = 8192


def shrink(data):
    """LZW with the code size raised by the control sequence 256,1 when a code needs a wider field and
    the leaves of the tree cleared by 256,2 when the table is full."""
    bits = BitWriter()
    width = 9
    table = {}                      # (prefix code, byte) -> code
    prefix = [None] * CODES         # code -> its (prefix code, byte), None when free
    free = FIRST_FREE

    def emit(code):
        nonlocal width
        while code >= (1 << width):
            bits.put(256, width)
            bits.put(1, width)
            width += 1
        bits.put(code, width)

    def next_free(start):
        while start < CODES and prefix[start] is not None:
            start += 1
        return start

    def partial_clear():
        parents = {p for p in prefix[FIRST_FREE:] if p is not None}
        parents = {p[0] for p in parents}
        for code in range(FIRST_FREE, CODES):
            if prefix[code] is not None and code not in parents:
                del table[prefix[code]]
                prefix[code] = None

    if not data:
        return b""
    current = data[0]
    for byte in data[1:]:
        key = (current, byte)
        if key in table:
            current = table[key]
            continue
        emit(current)
        if free >= CODES:
            bits.put(256, width)
            bits.put(2, width)
            partial_clear()
            free = next_free(FIRST_FREE)
        # The entry the reader adds when it meets the next code: what was written and the byte after it.
        if free < CODES:
            table[key] = free
            prefix[free] = key
            free = next_free(free + 1)
        current = byte
    emit(current)
    return bits.bytes()


# ---- implode --------------------------------------------------------------------------------------

def code_lengths(freq, limit=16):
    """Huffman code lengths for every symbol (each at least one bit, none above the limit)."""
    freq = [f + 1 for f in freq]
    while True:
        import heapq
        heap = [(f, i, (i,)) for i, f in enumerate(freq)]
        heapq.heapify(heap)
        lengths = [0] * len(freq)
        serial = len(freq)
        while len(heap) > 1:
            fa, _, a = heapq.heappop(heap)
            fb, _, b = heapq.heappop(heap)
            for s in a + b:
                lengths[s] += 1
            heapq.heappush(heap, (fa + fb, serial, a + b))
            serial += 1
        if max(lengths) <= limit:
            return lengths
        freq = [f // 2 + 1 for f in freq]


def tree_description(lengths):
    """The tree as stored: runs of equal lengths, a byte each (count - 1, length - 1), behind a count byte."""
    runs = []
    for length in lengths:
        if runs and runs[-1][0] == length and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([length, 1])
    body = bytes(((count - 1) << 4) | (length - 1) for length, count in runs)
    return bytes([len(body) - 1]) + body


def shannon_fano_codes(lengths):
    """Codes as the reader builds them: lengths sorted (stably), codes counted up from the longest."""
    order = sorted(range(len(lengths)), key=lambda s: lengths[s])
    codes = [0] * len(lengths)
    code = increment = last = 0
    for s in reversed(order):
        code += increment
        if lengths[s] != last:
            last = lengths[s]
            increment = 1 << (16 - last)
        codes[s] = code >> (16 - lengths[s])
    return codes


def implode(data, big, literal_tree):
    window = 8192 if big else 4096
    low_bits = 7 if big else 6
    min_match = 3 if literal_tree else 2
    max_match = min_match + 63 + 255
    tokens = []
    heads = {}
    at = 0
    while at < len(data):
        best_length = best_distance = 0
        key = data[at:at + min_match]
        if len(key) == min_match:
            for start in reversed(heads.get(key, [])[-64:]):
                if at - start > window:
                    break
                length = 0
                while length < max_match and at + length < len(data) and data[start + length] == data[at + length]:
                    length += 1
                if length > best_length:
                    best_length, best_distance = length, at - start
        step = best_length if best_length >= min_match else 1
        if step == 1:
            tokens.append(("literal", data[at]))
        else:
            tokens.append(("match", best_distance, best_length))
        for k in range(at, at + step):
            heads.setdefault(data[k:k + min_match], []).append(k)
        at += step

    literal_freq, length_freq, distance_freq = [0] * 256, [0] * 64, [0] * 64
    for t in tokens:
        if t[0] == "literal":
            literal_freq[t[1]] += 1
        else:
            distance_freq[(t[1] - 1) >> low_bits] += 1
            length_freq[min(t[2] - min_match, 63)] += 1
    out = bytearray()
    trees = []
    for freq in ([literal_freq] if literal_tree else []) + [length_freq, distance_freq]:
        lengths = code_lengths(freq)
        out += tree_description(lengths)
        trees.append((shannon_fano_codes(lengths), lengths))
    literal_code = trees[0] if literal_tree else None
    length_code, distance_code = trees[-2], trees[-1]

    bits = BitWriter()
    for t in tokens:
        if t[0] == "literal":
            bits.put(1, 1)
            if literal_code:
                bits.put_code(literal_code[0][t[1]], literal_code[1][t[1]])
            else:
                bits.put(t[1], 8)
        else:
            distance, length = t[1] - 1, t[2] - min_match
            bits.put(0, 1)
            bits.put(distance & ((1 << low_bits) - 1), low_bits)
            high = distance >> low_bits
            bits.put_code(distance_code[0][high], distance_code[1][high])
            symbol = min(length, 63)
            bits.put_code(length_code[0][symbol], length_code[1][symbol])
            if symbol == 63:
                bits.put(length - 63, 8)
    return bytes(out) + bits.bytes()


# ---- the archive ----------------------------------------------------------------------------------

def pack(method, data):
    """Returns: (method number, general purpose flags, packed data)."""
    if method == "shrink":
        return 1, 0, shrink(data)
    if method.startswith("implode"):
        big, literal_tree = method[7:9] == "8k", method.endswith("3")
        return 6, (2 if big else 0) | (4 if literal_tree else 0), implode(data, big, literal_tree)
    raise SystemExit("unknown method " + method)


def write_zip(path, members):
    body = bytearray()
    directory = bytearray()
    for method, name in members:
        with open(name, "rb") as f:
            data = f.read()
        number, flags, packed = pack(method, data)
        crc = zlib.crc32(data) & 0xFFFFFFFF
        encoded = name.encode()
        offset = len(body)
        fields = struct.pack("<HHHHHIIIHH", 10, flags, number, 0x6000, 0x2621, crc, len(packed), len(data),
                             len(encoded), 0)
        body += b"PK\3\4" + fields + encoded + packed
        directory += (b"PK\1\2" + struct.pack("<H", 10) + fields + struct.pack("<HHHII", 0, 0, 0, 0, offset) +
                      encoded)
    end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, len(members), len(members), len(directory), len(body), 0)
    with open(path, "wb") as f:
        f.write(bytes(body) + bytes(directory) + end)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    write_zip(sys.argv[1], [arg.split(":", 1) for arg in sys.argv[2:]])
