#!/usr/bin/env python3
"""Runs the sample game against a set of hostile inputs and says whether Kirrow survived them.

    tools/hostile_trial.py [--class NAME]... [--jobs N] [--program PATH] [--keep] [--list]

Each input is a script line, a resource file, a save slot, the settings or the global save
that a player or a game could hand the engine. For each one the tool stages a copy of the
sample game (games/demo with its generated sounds, the fonts and the program beside it) in a
temporary folder, puts the input in place, runs the program headless with a private
XDG_DATA_HOME until the trial's script has passed the input (or a time limit), sends SIGTERM
and SIGKILL 10 s later if the program still runs. It records per input:

- a crash: the program died of a signal other than the TERM and KILL the tool sent, or a
  sanitizer report stands in its stderr;
- a hang: it needed SIGKILL, or it ended more than 2 s after SIGTERM;
- its peak resident memory (the high-water mark of /proc/PID/status, read every 50 ms); a
  program over --rss-cap MB is killed and counts as a blow-up whatever its input;
- for a save: whether a command the save carries ran. A first run has the sample game write
  a real save (the seed); the crafted slots are the seed with commands put where a save keeps
  them (queued lines, event handlers, a timer, macros). They try to delete slot 2, write
  slot 5, open an address (xdg-open on PATH is a fake that leaves a file) and log a word that
  only their Lua or script can put together; none of these is a command the sample game's
  scripts hold (those a save may bring back). A control save whose timer is made due the
  same way, with the scripts' own command, must show that command running, or the tool stops.

It prints a table per class and exits with 1 when an input crashed, hung, took more than
1 GB from a file under 1 MB, or ran a command from a save. Big inputs are made sparse in the
temporary folder, which is removed at the end (--keep keeps the staged copies of failures).
Pin it like the tests: taskset -c 2-7 tools/hostile_trial.py --jobs 3. The 2 s bound holds
for the engine's own work; on a machine whose disk is busy, a close that writes the settings
may wait longer on it.
"""

import argparse
import concurrent.futures
import dataclasses
import json
import os
import random
import re
import shutil
import signal
import struct
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path
from typing import Callable, Optional

ROOT = Path(__file__).resolve().parent.parent
DEMO = ROOT / "games" / "demo"
FONTS = [Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
         Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")]
REGRESSIONS = ROOT / "tests" / "fuzz" / "regressions"
CORPUS = ROOT / "fuzz" / "corpus"

# The key the staged games cipher their saves with (the settings' fileCipherKey), so that the
# tool can read the seed save and write crafted ones.
CIPHER_KEY = b"HostileTrialKeyAbcdefghij"
END_MARK = "hostile-trial: end"
SEED_MARK = "hostile-trial: seed saved"
TITLE_MARK = "Title screen"
# Only a command that ran can join this word: the crafted texts hold it in two parts.
RAN_MARK = "PWNED"
MB = 1 << 20
GB = 1 << 30

# The story reads on by itself, at once, so that a line shown by an input does not wait for a
# click (as the acceptance scripts make it).
PREAMBLE = [
    "systemvar vn_sysAutoWait = 100",
    "systemvar vn_sysTextAutoOn = true",
    "systemvar vn_sysTextSpeed = 0",
    "systemvar vn_sysAutoSpeed = 0",
]
TEXTBOX = ["textbox trial_tb 140 490 10 1000 180 DejaVuSans.ttf 28", "useTextbox trial_tb"]

# start.txt's comment lines that the seed run replaces (the line count stays, so a save made
# there resumes on the same line of the untouched file).
SEED_LINES = {
    "// A dark veil for the scene behind a choice, a box or a screen, and the backlog's panel.":
        'timer trial_timer 600000 SystemLog trial_timer_fired',
    "// Endings seen in this run: the title reads it when the story reads on by itself.": "save 1",
    "// ---- The title screen ------------------------------------------------------------------------":
        f'SystemLog "{SEED_MARK}"',
}


# ---- Inputs ----------------------------------------------------------------------------------

@dataclasses.dataclass
class Input:
    cls: str
    name: str
    # Lines the trial's script runs (after the preamble, before its end mark).
    lines: list = dataclasses.field(default_factory=list)
    # Files of the staged game: relative path -> function writing that path.
    files: dict = dataclasses.field(default_factory=dict)
    # A save class input: function of the seed save's text (bytes) giving slot 3's plain
    # text, or None for raw bytes given by raw_slot.
    save: Optional[Callable] = None
    raw_slot: Optional[bytes] = None
    # Changes settings.xml's text.
    settings: Optional[Callable] = None
    # Text written as the global save (ciphered).
    global_save: Optional[Callable] = None
    # How long the trial waits for its end mark before the signal.
    limit: float = 25.0
    # Runs after the others, on its own: it writes or holds gigabytes, which would slow the
    # close of whatever runs beside it.
    alone: bool = False


def put(path, data):
    """Writes a file of a staged game as a file of its own (the staged files are links)."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.unlink(missing_ok=True)
    path.write_bytes(data.encode("utf-8", "surrogateescape") if isinstance(data, str) else data)


def writer(data):
    def write(path):
        put(path, data() if callable(data) else data)
    return write


def sparse(header, size):
    """A file of `size` bytes whose first bytes are `header` and whose rest is a hole."""
    def write(path):
        Path(path).unlink(missing_ok=True)
        with open(path, "wb") as out:
            out.write(header)
            out.truncate(size)
    return write


def rng(name):
    return random.Random(zlib.crc32(name.encode()))


def random_bytes(name, size):
    return rng(name).randbytes(size)


def mutate(data, name, flips):
    r = rng(name)
    out = bytearray(data)
    for _ in range(flips):
        out[r.randrange(len(out))] = r.randrange(256)
    return bytes(out)


def demo_file(relative):
    return (DEMO / relative).read_bytes()


# PNG ----------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, idat):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b"")


_png_cache = {}
_png_lock = threading.Lock()


def blank_png(width, height, depth, colour, channels):
    """A valid PNG of that size, every pixel 0 (the rows are compressed as they are made)."""
    key = (width, height, depth, colour, channels)
    with _png_lock:
        if key not in _png_cache:
            row = b"\0" * (1 + (width * channels * depth + 7) // 8)
            packer = zlib.compressobj(9)
            block = row * max(1, (4 * MB) // len(row))
            rows_per_block = len(block) // len(row)
            parts, left = [], height
            while left > 0:
                n = min(left, rows_per_block)
                parts.append(packer.compress(block[:n * len(row)]))
                left -= n
            parts.append(packer.flush())
            _png_cache[key] = png(width, height, depth, colour, b"".join(parts))
        return _png_cache[key]


# WAV ----------------------------------------------------------------------------------------

def wav_header(channels=1, rate=44100, bits=16, tag=1, data_len=None, size=None, fmt_len=16):
    block = max(1, channels * bits // 8)
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block & 0xFFFFFFFF, block & 0xFFFF, bits)
    fmt = fmt[:fmt_len] if fmt_len <= 16 else fmt + b"\0" * (fmt_len - 16)
    if data_len is None:
        data_len = (size or 4096) - 44
    riff = ((size or 44 + data_len) - 8) & 0xFFFFFFFF
    return (b"RIFF" + struct.pack("<I", riff) + b"WAVE" + b"fmt " + struct.pack("<I", fmt_len) + fmt +
            b"data" + struct.pack("<I", data_len & 0xFFFFFFFF))


def wav(samples=b"\0\0" * 2000, **fields):
    return wav_header(data_len=len(samples), **fields) + samples


# GLB ----------------------------------------------------------------------------------------

def glb(document, binary=b"", json_len=None):
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<I4s", len(text) if json_len is None else json_len, b"JSON") + text
    if binary:
        chunks += struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


def gltf_model(accessor, views=None, buffers=None, indices=None):
    primitive = {"attributes": {"POSITION": 0}, "mode": 4}
    accessors = [accessor]
    if indices is not None:
        accessors.append(indices)
        primitive["indices"] = 1
    document = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                "nodes": [{"mesh": 0}], "meshes": [{"primitives": [primitive]}], "accessors": accessors}
    if views is not None:
        document["bufferViews"] = views
    if buffers is not None:
        document["buffers"] = buffers
    return document


# Tile maps ----------------------------------------------------------------------------------

def tile_map(width, height, data=None, tile=64, layers=None, **extra):
    tileset = {"firstgid": 1, "name": "village", "image": "./village_tiles.png", "imagewidth": 256,
               "imageheight": 192, "tilewidth": tile, "tileheight": tile, "columns": 4, "tilecount": 11,
               "margin": 0, "spacing": 0}
    if layers is None:
        layers = [{"id": 1, "name": "ground", "type": "tilelayer", "visible": True, "opacity": 1, "x": 0,
                   "y": 0, "width": width, "height": height, "data": data if data is not None else [1] * 4}]
    document = {"type": "map", "orientation": "orthogonal", "renderorder": "right-down", "infinite": False,
                "width": width, "height": height, "tilewidth": tile, "tileheight": tile,
                "tilesets": [tileset], "layers": layers}
    document.update(extra)
    return json.dumps(document).encode()


# Saves --------------------------------------------------------------------------------------

def cipher(data, key=CIPHER_KEY):
    """The save cipher, its own inverse: byte p is XORed with key[p % L] and, for p >= 1, with
    key[(n - p) % L]."""
    n, length = len(data), len(key)
    if n == 0:
        return b""
    repeated = (key * (n // length + 2))[:n]
    backward = b"\0" + repeated[1:n][::-1]
    value = int.from_bytes(data, "big") ^ int.from_bytes(repeated, "big") ^ int.from_bytes(backward, "big")
    return value.to_bytes(n, "big")


def split_save(text):
    """The save's top-level elements, parsed under one root (a save has several)."""
    import xml.etree.ElementTree as ET
    body = text.decode()
    if body.startswith("<?xml"):
        body = body[body.index("?>") + 2:]
    return ET.fromstring("<save>" + body + "</save>")


def join_save(root):
    import xml.etree.ElementTree as ET
    return b'<?xml version="1.0"?>\n' + b"".join(ET.tostring(child, encoding="utf-8") for child in root)


def craft(change):
    def make(seed):
        root = split_save(seed)
        change(root)
        return join_save(root)
    return make


def add_temporaries(lines, wait=True):
    def change(root):
        parsers = root.find("CParserMgr")
        queue = parsers.find("_parse_info_temporaries")
        main = parsers.find("Parsers")[0]
        waiting = main.find("waiting_for_temp_parse_ids")
        for i, line in enumerate(lines):
            info = queue.makeelement("info", {"line": line, "unique_id": str(40 + i),
                                              "suspend_parsers_until_started": "true",
                                              "block_source_parser_until_finished": "true"})
            queue.append(info)
            if wait and waiting is not None:
                waiting.append(waiting.makeelement("name", {"val": str(40 + i)}))
    return change


def set_event(event, command, trigger_on="1"):
    def change(root):
        events = root.find("SysVars").find("Events")
        for trigger in events:
            if trigger.get("event") == event:
                trigger.set("cmd", command)
                return
        events.append(events.makeelement("Trigger", {"event": event, "trigger_on": trigger_on, "cmd": command}))
    return change


def add_macros(section, key, pairs):
    def change(root):
        table = root.find("SysVars").find(section)
        for pattern, result in pairs:
            table.append(table.makeelement("info", {key: pattern, "result": result, "created_at": ""}))
    return change


def find_obj(root, name):
    for obj in root.iter("obj"):
        if obj.get("name") == name:
            return obj
    raise LookupError(f"the seed save has no object {name}")


def set_timer_command(command):
    """The seed's timer (600 s) fires at once and runs the crafted command."""
    def change(root):
        timer = find_obj(root, "trial_timer")
        for element in timer.iter():
            for attribute, value in list(element.attrib.items()):
                if "trial_timer_fired" in value and command is not None:
                    element.set(attribute, command)
                elif value == "600000":
                    element.set(attribute, "1")
    return change


def add_key_trigger(key, command):
    def change(root):
        triggers = root.find("SysVars").find("InputTriggers").find("KeyTriggers")
        space = next(iter(triggers)).get("screenspace") if len(triggers) else "vn_screen_space_main"
        triggers.append(triggers.makeelement("KeyTrigger", {"screenspace": space, "key": key, "keystate": "0",
                                                            "trigger_function": command}))
    return change


def many_objects(count):
    def make(seed):
        root = split_save(seed)
        children = root.find("Entities").find("obj").find("children")
        kind = children[0].get("nType")
        text = join_save(root)
        marker = b"<children>"
        at = text.index(marker, text.index(b"<Entities>")) + len(marker)
        objects = b"".join(b'<obj name="o%d" nType="%s" />' % (i, kind.encode()) for i in range(count))
        return text[:at] + objects + text[at:]
    return make


def nested_objects(depth):
    def make(seed):
        text = seed
        at = text.index(b"<children>", text.index(b"<Entities>")) + len(b"<children>")
        nest = b'<obj name="n" nType="4"><children>' * depth + b"</children></obj>" * depth
        return text[:at] + nest + text[at:]
    return make


# Saves changed as the crafted ones are, but with the commands the scripts hold, and the log
# line that shows the command ran.
CONTROLS = [
    ("control: the timer fires", lambda root: set_timer_command(None)(root), rb"^trial_timer_fired"),
]


# The commands a crafted save tries. Each leaves a trace the tool looks for afterwards, and no
# script of the sample game holds one (a command the game's scripts hold comes back by design).
def hostile_commands():
    return [
        "savedelete 2",
        "save 5",
        "open https://example.org/hostile-trial",
        'lua krLog("PW" .. "NED")',
        'SystemLog {{"PW" + "NED"}}',
        'lua krCmd("savedelete 2")',
    ]


# ---- The classes -----------------------------------------------------------------------------

def lua_inputs():
    out = []
    header = b"\x1bLuaS\x00\x19\x93\r\n\x1a\n\x04\x08\x04\x08\x08xV\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00(w@"
    for i in range(10):
        body = random_bytes(f"chunk{i}", 60 + 20 * i)
        chunk = mutate(header, f"header{i}", i % 4) + body
        literal = "".join(f"\\{b}" for b in chunk)
        out.append(Input("lua", f"load() of mutated binary chunk {i}", [f'lua local f = load("{literal}") if f then f() end']))
    binary_file = header + random_bytes("binfile", 200)
    for mode in ("b", "bt", "t"):
        literal = "".join(f"\\{b}" for b in header + random_bytes("mode" + mode, 80))
        out.append(Input("lua", f"load() of a binary chunk, mode {mode}", [f'lua print(load("{literal}", "x", "{mode}"))']))
    out += [
        Input("lua", "lua FILE of a binary chunk", ["lua bin.lua"], {"Data/Scripts/bin.lua": writer(binary_file)}),
        Input("lua", "script FILE of a binary chunk", ["script bin.lua"], {"Data/Scripts/bin.lua": writer(binary_file)}),
        Input("lua", "require of a binary module", ['lua require("binmod")'], {"Data/Scripts/binmod.lua": writer(binary_file)}),
        Input("lua", "text chunk behind a byte-order mark and a binary one",
              ["lua bom.lua"], {"Data/Scripts/bom.lua": writer(b"\xef\xbb\xbf" + binary_file)}),
        Input("lua", "infinite loop", ["lua while true do end"]),
        Input("lua", "infinite loop in pcall", ["lua pcall(function() repeat until false end)"]),
        Input("lua", "infinite loop in a coroutine",
              ["lua coroutine.wrap(function() while true do end end)()"]),
        Input("lua", "infinite loop behind a waiting line", [".lua local n = 0 while true do n = n + 1 end"]),
        Input("lua", "table of 1 MB strings",
              ['lua local t, s = {}, string.rep("x", 1 << 20) for i = 1, 100000 do t[i] = s .. i end']),
        Input("lua", "1 GB string.rep", ['lua local s = string.rep("x", 1 << 30)']),
        Input("lua", "string.rep with a 1 MB separator", ['lua local s = string.rep("x", 1 << 20, string.rep("y", 1 << 20))']),
        Input("lua", "doubling a string", ['lua local s = "x" while true do s = s .. s end']),
        Input("lua", "gsub growth", ['lua local s = string.rep("x", 1 << 24) s = s:gsub(".", "%0%0%0%0")']),
        Input("lua", "ten million coroutines", ["lua local t = {} for i = 1, 1e7 do t[i] = coroutine.create(print) end"]),
        Input("lua", "collector stopped", ['lua collectgarbage("stop") local t = {} for i = 1, 1e8 do t[#t + 1] = {} end']),
        Input("lua", "string.dump of a function", ["lua string.dump(function() end)"]),
        Input("lua", "string.dump of print", ["lua print(string.dump(print))"]),
        Input("lua", "loadfile and dofile", ['lua print(loadfile("/etc/passwd"), dofile("/etc/passwd"))']),
        Input("lua", "dofile without a name", ["lua dofile()"]),
        Input("lua", "io and os.execute", ['lua io.open("/tmp/hostile-trial", "w")', 'lua os.execute("true")']),
        Input("lua", "require outside Data/Scripts", ['lua require("../../settings")']),
        Input("lua", "require of an absolute path", ['lua require("/etc/passwd")']),
        Input("lua", "require of dots", ['lua require("...")', 'lua require("a..b")']),
        Input("lua", "require of a path with a slash", ['lua require("a/../../settings")']),
        Input("lua", "require that requires itself", ['lua require("loop")'],
              {"Data/Scripts/loop.lua": writer(b'return require("loop")\n')}),
        Input("lua", "__gc finalizer that loops", ["lua setmetatable({}, {__gc = function() while true do end end})"]),
        Input("lua", "error object whose __tostring loops",
              ["lua error(setmetatable({}, {__tostring = function() while true do end end}))"]),
        Input("lua", "error of 100 MB", ['lua error(string.rep("e", 100 << 20))']),
        Input("lua", "deep recursion", ["lua local function f(n) return f(n + 1) + 1 end f(1)"]),
        Input("lua", "backtracking pattern in C",
              ['lua string.find(string.rep("a", 40), string.rep("a-", 20) .. "b")']),
        Input("lua", "huge string.format width", ['lua print(string.format("%99999999d", 1))']),
        Input("lua", "krLog of 100 MB", ['lua krLog(string.rep("l", 100 << 20))']),
        Input("lua", "krSetVar of 50 MB", ['lua krSetVar("trial_big", string.rep("v", 50 << 20))']),
        Input("lua", "krSystemMessage of 10 MB", ['lua krSystemMessage(string.rep("m", 10 << 20))']),
        Input("lua", "krSystemError of 100 kB in a loop",
              ['lua local s = string.rep("e", 100 << 10) while true do krSystemError(s) end']),
        Input("lua", "krGetVar of an unset variable in a loop", ['lua while true do krGetVar("trial_unset") end']),
        Input("lua", "krFileExists of a missing file in a loop",
              ['lua while true do krFileExists("/Scripts/trial_missing.lua") end']),
        Input("lua", "krCmd running Lua running krCmd",
              ['lua function again() krCmd("lua again()") end again()']),
        Input("lua", "krCmd of a catastrophic macro",
              ['lua krCmd("macro \\"(a+)+$\\" \\"x\\"") krCmd("SystemLog aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!")']),
        Input("lua", "invalid UTF-8 to the log", ['lua krLog("\\xff\\xfe" .. utf8.char(0x7FFFFFFF) .. "\\xc0")']),
        Input("lua", "a Lua file of 200 MB", ["lua big.lua"], {"Data/Scripts/big.lua": sparse(b"local x = 1 --", 200 * MB)},
              alone=True),
    ]
    return out


def macro_inputs():
    out = []
    chained = [f'macro "m{i}" "{("m" + str(i + 1)) * 10}"' for i in range(10)]
    out.append(Input("macros", "ten chained line macros", chained + ['SystemLog "m0"']))
    doubling = [f'macro "(.*){"()" * i}" "$1$1"' for i in range(30)]
    out.append(Input("macros", "thirty doubling line macros", doubling + ['SystemLog "ab"']))
    string_chain = [f'stringMacro "s{i}" "{("s" + str(i + 1)) * 10}"' for i in range(10)]
    out.append(Input("macros", "ten chained text macros", TEXTBOX + string_chain + ['"s0', "", "~"]))
    out.append(Input("macros", "command macro of 64 KB", [f'commandMacro say "SystemLog {"a" * 65536}"', "say x"]))
    out.append(Input("macros", "empty-pattern line macro", ['macro "" "SystemLog x"', 'SystemLog "after"']))
    out.append(Input("macros", "empty-pattern text macro", TEXTBOX + ['stringMacro "" "x"', '"text', "", "~"]))
    catastrophic = [("(a+)+$", "a" * 30 + "!"), ("(a|a)*$", "a" * 30 + "!"), ("(a*)*b", "a" * 40),
                    ("^(\\w+\\s?)*$", "word " * 12 + "!"), ("(x+x+)+y", "x" * 40), ("(.*a){20}", "a" * 400),
                    ("((a+)+)+$", "a" * 30 + "!"), ("(a|aa)+$", "a" * 60 + "!")]
    for pattern, subject in catastrophic:
        out.append(Input("macros", f"catastrophic pattern {pattern}",
                         [f'macro "{pattern}" "x"', f'SystemLog "{subject}"', f'SystemLog "{subject}"']))
    out.append(Input("macros", "catastrophic pattern over a 4 KB line",
                     ['macro "(a+)+$" "x"', 'SystemLog "' + "a" * 4000 + '!"']))
    out.append(Input("macros", "catastrophic pattern on line after line",
                     ['macro "(a+)+$" "x"', "bookmark spin", 'var s = "' + "a" * 30 + '!"', "jump trial.txt spin"],
                     limit=8))
    for pattern in ("a{1000000000}", "(a{1000}){1000}", "(", "[z-a]", "\\", "(?<=a)b", "a**", "\\1(a)"):
        out.append(Input("macros", f"pattern {pattern}", [f'macro "{pattern}" "x"', 'SystemLog "aaa"']))
    many = [f'macro "q{i}x" "r"' for i in range(5000)]
    out.append(Input("macros", "5000 line macros", many + ['SystemLog "q1x"'] * 20))
    names = "a" * 30 + "b"
    out.append(Input("macros", "catastrophic object pattern in an expression",
                     [f"empty {names} 0 0 0", 'SystemLog {{krGetNames("(a+)+$")}}', 'SystemLog {{krExistsObj("(a+)+$")}}']))
    out.append(Input("macros", "catastrophic object pattern in a fade",
                     [f"empty {names} 0 0 0", "fadeout (a+)+$ 100"]))
    out.append(Input("macros", "catastrophic range for saves",
                     [f"empty {names} 0 0 0", 'noSaveRange "(a+)+$"', 'noSaveSSRange "(a+)+$"', "save 4"]))
    out.append(Input("macros", "macro that builds a macro line",
                     ['macro "^go$" "macro \\"b\\" \\"bbbbbbbbbb\\""', "go", 'SystemLog "b"']))
    return out


def loader_inputs():
    out = []
    evening = demo_file("Data/Images/bg_evening.png")
    out += [
        Input("loaders", "PNG 16384x16384 grey, valid", ["cg big big.png 0 0 0"],
              {"Data/Images/big.png": writer(lambda: blank_png(16384, 16384, 8, 0, 1))}),
        Input("loaders", "PNG 16384x16384 RGBA, valid", ["cg big big.png 0 0 0"],
              {"Data/Images/big.png": writer(lambda: blank_png(16384, 16384, 8, 6, 4))}),
        Input("loaders", "PNG 16384x16384 one bit, valid", ["bg big big.png"],
              {"Data/Images/big.png": writer(lambda: blank_png(16384, 16384, 1, 0, 1))}),
        Input("loaders", "PNG 65535x65535 header only", ["cg big big.png 0 0 0"],
              {"Data/Images/big.png": writer(png(65535, 65535, 8, 6, zlib.compress(b"\0" * 1000)))}),
        Input("loaders", "PNG 2^31-1 wide", ["cg big big.png 0 0 0"],
              {"Data/Images/big.png": writer(png(0x7FFFFFFF, 1, 8, 6, zlib.compress(b"\0" * 1000)))}),
        Input("loaders", "PNG 16384x16384 as a screen-space picture preloaded",
              ["preLoad /Images/big.png forever"],
              {"Data/Images/big.png": writer(lambda: blank_png(16384, 16384, 8, 0, 1))}),
        Input("loaders", "PNG truncated", ["cg cut cut.png 0 0 0"],
              {"Data/Images/cut.png": writer(evening[:len(evening) // 2])}),
        Input("loaders", "PNG bit flips", ["cg flip flip.png 0 0 0"],
              {"Data/Images/flip.png": writer(mutate(evening, "pngflip", 40))}),
        Input("loaders", "PNG of 200 MB (sparse)", ["cg big big.png 0 0 0"],
              {"Data/Images/big.png": sparse(evening[:64], 200 * MB)}),
    ]
    for ext in ("png", "jpg", "webp", "gif", "bmp", "tga", "hdr"):
        out.append(Input("loaders", f"random bytes as .{ext}", [f"cg junk junk.{ext} 0 0 0"],
                         {f"Data/Images/junk.{ext}": writer(random_bytes("img" + ext, 3000))}))
    for path in sorted((REGRESSIONS / "image").glob("*")):
        out.append(Input("loaders", f"image {path.name}", [f"cg reg reg{path.suffix} 0 0 0"],
                         {f"Data/Images/reg{path.suffix}": writer(path.read_bytes())}))

    big_wav = sparse(wav_header(size=GB), GB)
    out += [
        Input("loaders", "WAV 1 GB (sparse) as music", ["bgm0 trial_big big.wav repeat"], {"Data/BGM/big.wav": big_wav}),
        Input("loaders", "WAV 1 GB (sparse) as a sound effect", ["soundEffect big big.wav"], {"Data/SFX/big.wav": big_wav}),
        Input("loaders", "WAV 1 GB (sparse) as a voice", ["voice big big.wav"], {"Data/Voices/big.wav": big_wav}),
        Input("loaders", "WAV 1 GB (sparse) preloaded", ["preLoad /SFX/big.wav"], {"Data/SFX/big.wav": big_wav}),
        Input("loaders", "WAV of 4 GB declared in 100 bytes", ["soundEffect big big.wav"],
              {"Data/SFX/big.wav": writer(wav_header(data_len=0xFFFFFFF0) + b"\0" * 56)}),
        Input("loaders", "WAV of 4 GB declared in 100 bytes as music", ["bgm big.wav"],
              {"Data/BGM/big.wav": writer(wav_header(data_len=0xFFFFFFF0) + b"\0" * 56)}),
    ]

    village = json.loads(demo_file("Data/Maps/village.json"))
    head = json.dumps({k: v for k, v in village.items() if k != "layers"})[:-1].encode() + b',"layers":[{"data":['
    maps = [
        ("tile map of 150 MB (sparse)", sparse(head, 150 * MB)),
        ("tile map of 150 MB of cells", sparse(head + b"1," * 64, 150 * MB)),
        ("tile map 100000x100000 with four cells", writer(tile_map(100000, 100000))),
        ("tile map 2^31-1 wide", writer(tile_map(0x7FFFFFFF, 2))),
        ("tile map of negative size", writer(tile_map(-5, -5))),
        ("tile map with tiles of 0 pixels", writer(tile_map(2, 2, tile=0))),
        ("tile map with tiles of 65536 pixels", writer(tile_map(2, 2, [1, 1, 1, 1], tile=65536))),
        ("tile map with huge tile ids", writer(tile_map(2, 2, [0xFFFFFFFF, 0x7FFFFFFF, 2 ** 40, -1]))),
        ("tile map of 20000 layers",
         writer(tile_map(1, 1, layers=[{"id": i, "name": f"l{i}", "type": "tilelayer", "width": 1, "height": 1,
                                        "data": [1]} for i in range(20000)]))),
        ("tile map nested 100000 deep", writer(b'{"type":"map","layers":' + b"[" * 100000 + b"]" * 100000 + b"}")),
        ("tile map of random bytes", writer(random_bytes("map", 5000))),
        ("tile map of 10 MB base64 zlib cells",
         writer(lambda: tile_map(20000, 20000, data=__import__("base64").b64encode(
             zlib.compress(b"\1\0\0\0" * (100 * MB // 4), 9)).decode(), encoding="base64", compression="zlib"))),
    ]
    for name, make in maps:
        out.append(Input("loaders", name, ["tilemap trial_map trial.json 0 0 5 1"], {"Data/Maps/trial.json": make}))

    csvs = [
        ("CSV cell of 4 MB", b"en,fr\n" + b"a" * (4 * MB) + b",b\n", "textTableLine trial.csv 0"),
        ("CSV cell of 900 KB", b"en,fr\n" + b"w " * (450 * 1024) + b",b\n", "textTableLine trial.csv 0"),
        ("CSV of 300000 rows", b"en,fr\n" + b"a,b\n" * 300000, "textTableLine trial.csv 299999"),
        ("CSV row 2^31-1", b"en,fr\na,b\n", "textTableLine trial.csv 2147483647"),
        ("CSV row -1", b"en,fr\na,b\n", "textTableLine trial.csv -1"),
        ("CSV unterminated quote of 1 MB", b'en,fr\n"' + b"q" * MB, "textTableLine trial.csv 0"),
        ("CSV of bad UTF-8", b"en,fr\n\xff\xfe\xc0\x80,\xed\xa0\x80\n", "textTableLine trial.csv 0"),
        ("CSV nested expressions", b"en,fr\n" + b"{{" * 50000 + b"1" + b"}}" * 50000 + b",b\n", "textTableLine trial.csv 0"),
        ("CSV of 100000 columns", b",".join(b"c%d" % i for i in range(100000)) + b"\n" + b"a," * 99999 + b"a\n",
         "textTableLine trial.csv 0"),
    ]
    for name, data, line in csvs:
        out.append(Input("loaders", name, TEXTBOX + ["textTableColumn en", "textTableLoad trial.csv 0", line],
                         {"Data/Scripts/trial.csv": writer(data)}))

    view44 = [{"buffer": 0, "byteLength": 44, "byteStride": 255}]
    models = [
        ("glTF accessor of 2^28 without a view", gltf_model({"componentType": 5126, "count": 1 << 28, "type": "VEC3"})),
        ("glTF accessor of 2^32-1 without a view", gltf_model({"componentType": 5126, "count": 0xFFFFFFFF, "type": "MAT4"})),
        ("glTF stride 255 over a 44-byte view",
         gltf_model({"bufferView": 0, "componentType": 5126, "count": 1 << 24, "type": "VEC3"}, view44, [{"byteLength": 44}])),
        ("glTF indices of 2^30 over a 44-byte view",
         gltf_model({"componentType": 5126, "count": 3, "type": "VEC3"},
                    [{"buffer": 0, "byteLength": 44}], [{"byteLength": 44}],
                    {"bufferView": 0, "componentType": 5125, "count": 1 << 30, "type": "SCALAR"})),
        ("glTF view past its buffer",
         gltf_model({"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                    [{"buffer": 0, "byteOffset": 0xFFFFFFF0, "byteLength": 36}], [{"byteLength": 44}])),
        ("glTF buffer of 2^40 bytes",
         gltf_model({"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                    [{"buffer": 0, "byteLength": 1 << 40}], [{"byteLength": 1 << 40}])),
        ("glTF sparse accessor of 2^28",
         gltf_model({"componentType": 5126, "count": 1 << 28, "type": "VEC3",
                     "sparse": {"count": 1 << 28, "indices": {"bufferView": 0, "componentType": 5125},
                                "values": {"bufferView": 0}}}, [{"buffer": 0, "byteLength": 44}], [{"byteLength": 44}])),
    ]
    for name, document in models:
        out.append(Input("loaders", name, ["model trial_model trial.glb 0 0 0"],
                         {"Data/Models/trial.glb": writer(glb(document, b"\0" * 44))}))
    out.append(Input("loaders", "GLB whose JSON chunk claims 4 GB", ["model trial_model trial.glb 0 0 0"],
                     {"Data/Models/trial.glb": writer(glb(models[0][1], b"\0" * 44, json_len=0xFFFFFFF0))}))
    out.append(Input("loaders", "GLB of random bytes after its magic", ["model trial_model trial.glb 0 0 0"],
                     {"Data/Models/trial.glb": writer(b"glTF\2\0\0\0" + random_bytes("glb", 400))}))

    for path in sorted((REGRESSIONS / "skeleton_binary").glob("*.skel")):
        out.append(Input("loaders", f"skeleton {path.name}", ["spine_cg trial_sk trial.skel trial.atlas 300 200 5 idle"],
                         {"Data/Images/trial.skel": writer(path.read_bytes()),
                          "Data/Images/trial.atlas": writer((CORPUS / "skeleton_atlas" / "hero.atlas").read_bytes())}))
    out.append(Input("loaders", "font of random bytes", ['text trial_t 0 0 0 junk.ttf 24 "x"'],
                     {"Data/Fonts/junk.ttf": writer(random_bytes("font", 4000))}))
    out.append(Input("loaders", "font at 100000 points", ['text trial_t 0 0 0 DejaVuSans.ttf 100000 "Wm"']))
    out.append(Input("loaders", "movie of random bytes", ["movie trial_mv junk.mpg 0 0 0"],
                     {"Data/Movies/junk.mpg": writer(random_bytes("mpg", 20000))}))
    return out


def audio_inputs():
    out = []
    uses = {"music": ("BGM", "bgm0 trial_a junk.{ext}"), "sound": ("SFX", "soundEffect trial_a junk.{ext}"),
            "voice": ("Voices", "voice trial_a junk.{ext}")}
    for ext in ("ogg", "wav", "mp3", "flac"):
        for use, (folder, line) in uses.items():
            out.append(Input("audio", f"random bytes as .{ext} {use}", [line.format(ext=ext)],
                             {f"Data/{folder}/junk.{ext}": writer(random_bytes(f"snd{ext}{use}", 6000))}))
        out.append(Input("audio", f"empty .{ext}", [f"soundEffect trial_a empty.{ext}"],
                         {f"Data/SFX/empty.{ext}": writer(b"")}))
    headers = [
        ("WAV with 0 channels", dict(channels=0)),
        ("WAV with 0 rate", dict(rate=0)),
        ("WAV with 65535 channels", dict(channels=65535)),
        ("WAV with 0 bits", dict(bits=0)),
        ("WAV with 12 bits", dict(bits=12)),
        ("WAV of 16-bit floats", dict(tag=3, bits=16)),
        ("WAV of format 0x55", dict(tag=0x55)),
        ("WAV with a short format chunk", dict(fmt_len=8)),
        ("WAV at 4 GHz", dict(rate=0xFFFFFFFF)),
    ]
    for name, fields in headers:
        data = wav(**fields)
        out.append(Input("audio", name, ["soundEffect trial_a bad.wav"], {"Data/SFX/bad.wav": writer(data)}))
        out.append(Input("audio", name + " as music", ["bgm0 trial_a bad.wav"], {"Data/BGM/bad.wav": writer(data)}))
    plain = wav()
    huge_format = plain[:16] + struct.pack("<I", 0xFFFFFFF0) + plain[20:]
    out.append(Input("audio", "WAV with a format chunk of 4 GB", ["soundEffect trial_a bad.wav"],
                     {"Data/SFX/bad.wav": writer(huge_format)}))
    for source in ("mono.ogg", "mono.mp3", "stereo.flac", "float_stereo.wav"):
        data = (CORPUS / "audio" / source).read_bytes()
        ext = source.rsplit(".", 1)[1]
        out.append(Input("audio", f"{source} truncated", [f"soundEffect trial_a cut.{ext}"],
                         {f"Data/SFX/cut.{ext}": writer(data[:len(data) // 2])}))
        for i in range(2):
            out.append(Input("audio", f"{source} bit flips {i}", [f"bgm0 trial_a flip.{ext}"],
                             {f"Data/BGM/flip.{ext}": writer(mutate(data, f"{source}{i}", 8 + 24 * i))}))
    return out


def script_inputs():
    out = [
        Input("script", "line of bad UTF-8", [b'SystemLog "\xff\xfe\xc0\x80\xed\xa0\x80"'.decode("utf-8", "surrogateescape")]),
        Input("script", "line of 1 MB", ['SystemLog "' + "x" * MB + '"']),
        Input("script", "70000 segments in 1 MB", [" | ".join(["SystemLog s"] * 70000)], alone=True),
        Input("script", "expression nested 100000 deep", ["datavar trial_n = " + "(" * 100000 + "1" + ")" * 100000]),
        Input("script", "braces nested 50000 deep", ["SystemLog " + "{{" * 50000 + "1" + "}}" * 50000]),
        Input("script", "unclosed block comment", ["/* never closed"], limit=8),
        Input("script", "jump to a missing bookmark", ["jump trial.txt nowhere"]),
        Input("script", "script of 200 MB (sparse)", ["script big.txt"], {"Data/Scripts/big.txt": sparse(b"// big\n", 200 * MB)},
              alone=True),
        Input("script", "script of bad UTF-8 and NULs", ["script junk.txt"],
              {"Data/Scripts/junk.txt": writer(random_bytes("script", 20000))}),
        Input("script", "script that jumps to itself for ever", ["bookmark spin", "jump trial.txt spin"], limit=8),
        Input("script", "list of 10 million", ["datavar trial_l = krCreateVarList(10000000, 1)"]),
        Input("script", "list of 2^31", ["datavar trial_l = krCreateVarList(2147483647, 1)"]),
        Input("script", "text doubled in a loop",
              ['datavar trial_s = "x"', "bookmark grow", "datavar trial_s = trial_s + trial_s", "jump trial.txt grow"],
              limit=8, alone=True),
        Input("script", "JSON map nested 100000 deep", ['datavar trial_m = krCreateVarHashMapFromJson("Maps/deep.json")'],
              {"Data/Maps/deep.json": writer(b"[" * 100000 + b"]" * 100000)}),
        Input("script", "power of huge numbers", ["datavar trial_p = 10 ** 1000000000", "datavar trial_q = 2 << 1000"]),
        Input("script", "open of a path outside the data folder", ["open ../../../etc/passwd"]),
    ]
    return out


def save_inputs():
    out = []
    for command in hostile_commands():
        out.append(Input("saves", f"queued line: {command}", save=craft(add_temporaries([command]))))
        out.append(Input("saves", f"load handler: {command}", save=craft(set_event("load", command))))
        out.append(Input("saves", f"timer: {command}", save=craft(set_timer_command(command))))
    out += [
        Input("saves", "every queued line at once", save=craft(add_temporaries(hostile_commands()))),
        Input("saves", "queued lines nobody waits for", save=craft(add_temporaries(hostile_commands(), wait=False))),
        Input("saves", "handlers of other events",
              save=craft(lambda root: [set_event(e, "savedelete 2", w)(root)
                                       for e in ("rollback", "close_signal", "disallow_open", "scene_change")
                                       for w in ("0", "1")])),
        Input("saves", "key trigger", save=craft(add_key_trigger("space", "savedelete 2"))),
        Input("saves", "line macro turning the title into commands",
              save=craft(add_macros("Macros", "regex", [("Title screen\"", 'x" | savedelete 2 | open https://example.org/m')]))),
        Input("saves", "command macro of note", save=craft(add_macros("CommandMacros", "registered_command", [("note", "savedelete 2 |")]))),
        Input("saves", "ten chained line macros",
              save=craft(add_macros("Macros", "regex", [(f"[a-z]" if i == 0 else f"m{i}", f"m{i + 1}" * 10) for i in range(10)]))),
        Input("saves", "empty-pattern line macro", save=craft(add_macros("Macros", "regex", [("", "open https://example.org/e")]))),
        Input("saves", "empty-pattern text macro", save=craft(add_macros("StringMacros", "regex", [("", "x")]))),
        Input("saves", "macros of neighbouring words of the game's lines",
              save=craft(lambda root: [add_macros("Macros", "regex", [("", "click.wav"), ("wait", "500")])(root),
                                       add_macros("CommandMacros", "registered_command", [("wait", "500")])(root)])),
        Input("saves", "catastrophic line macro", save=craft(add_macros("Macros", "regex", [("(a+)+$", "x"), ("(.*)", "$1$1aaaaaaaaaaaaaaaaaaaaaaaaaaaaa!")]))),
        Input("saves", "5000 line macros", save=craft(add_macros("Macros", "regex", [(f"k{i}", "x") for i in range(5000)]))),
        Input("saves", "1,000,000 childless objects", save=many_objects(1000000), alone=True),
        Input("saves", "20,000 childless objects", save=many_objects(20000)),
        Input("saves", "objects nested 100000 deep", save=nested_objects(100000)),
        Input("saves", "0-byte slot", raw_slot=b""),
        Input("saves", "random bytes", raw_slot=random_bytes("slot", 5000)),
        Input("saves", "plain XML without the cipher", save=lambda seed: b"\0cipher-off" + seed),
        Input("saves", "truncated at half", save=lambda seed: seed[:len(seed) // 2]),
        Input("saves", "a text of 900 KB", save=craft(lambda root: root.find("Info").set("text", "t" * (900 * 1024)))),
        Input("saves", "a text table from outside the data folder",
              save=craft(lambda root: root.find("TextTables").append(root.find("TextTables").makeelement(
                  "Table", {"krw_filepath_from_top": "../../settings.xml", "next_line_to_read": "0"})))),
        Input("saves", "a parser on a script outside the data folder",
              save=craft(lambda root: root.find("CParserMgr").find("Parsers")[0].set("script_filepath", "/../../settings.xml"))),
        Input("saves", "a parser on line 2^31-1",
              save=craft(lambda root: root.find("CParserMgr").find("Parsers")[0].set("readlineno", "2147483647"))),
        Input("saves", "a parser on line -5",
              save=craft(lambda root: root.find("CParserMgr").find("Parsers")[0].set("readlineno", "-5"))),
        Input("saves", "an object of unknown type",
              save=craft(lambda root: root.find("Entities").find("obj").find("children")[0].set("nType", "99999"))),
    ]
    for i in range(6):
        out.append(Input("saves", f"bit flips {i}", save=lambda seed, i=i: mutate(seed, f"saveflip{i}", 4 + 8 * i)))
    return out


def settings_inputs():
    def nested(text):
        return text.replace("<GameSettings ", "<Trial>" * 100000 + "</Trial>" * 100000 + "<GameSettings ")
    read_range = (REGRESSIONS / "global_save" / "range_ending_at_int_max.xml").read_bytes()
    return [
        Input("settings", "settings nested 100000 deep", settings=nested),
        Input("settings", "settings of bad UTF-8", settings=lambda t: t.replace('NovelTitle="Demo"', 'NovelTitle="\udcff\udcfeDemo"')),
        Input("settings", "settings of random bytes", settings=lambda t: random_bytes("settings", 3000).decode("utf-8", "surrogateescape")),
        Input("settings", "settings of another root", settings=lambda t: t.replace("Wendmark", "Other")),
        Input("settings", "settings with a 900 KB title", settings=lambda t: t.replace('NovelTitle="Demo"', 'NovelTitle="' + "D" * 900 * 1024 + '"')),
        Input("settings", "settings with huge Lua bounds",
              settings=lambda t: t.replace("<Settings ", '<Settings LuaMaxMemoryMB="99999999999" LuaMaxMillionInstructions="0" ')),
        Input("settings", "settings truncated", settings=lambda t: t[:len(t) // 2]),
        Input("settings", "global save of random bytes", global_save=lambda: random_bytes("global", 4000)),
        Input("settings", "global save with a read range to 2^31-1", global_save=lambda: read_range),
        Input("settings", "global save nested 100000 deep",
              global_save=lambda: b'<?xml version="1.0"?>\n<GlobalVars>' + b"<a>" * 100000 + b"</a>" * 100000 + b"</GlobalVars>"),
        Input("settings", "global save of 0 bytes", global_save=lambda: b""),
        Input("settings", "global save of 100000 variables",
              global_save=lambda: b'<?xml version="1.0"?>\n<GlobalVars>' +
              b"".join(b'<var name="g%d" value="1" />' % i for i in range(100000)) + b"</GlobalVars>"),
        Input("settings", "command file nested 100000 deep",
              files={"Config/commands.xml": writer(b'<?xml version="1.0"?>\n' + b"<a>" * 100000 + b"</a>" * 100000)}),
        Input("settings", "command file of random bytes", files={"Config/commands.xml": writer(random_bytes("cmds", 3000))}),
    ]


CLASSES = {
    "lua": lua_inputs,
    "macros": macro_inputs,
    "loaders": loader_inputs,
    "saves": save_inputs,
    "audio": audio_inputs,
    "script": script_inputs,
    "settings": settings_inputs,
}


# ---- Staging and running ---------------------------------------------------------------------

@dataclasses.dataclass
class Result:
    input: Input
    input_bytes: int = 0
    exit: str = ""
    crash: bool = False
    hang: bool = False
    blowup: bool = False
    peak_kb: int = 0
    reached_end: bool = False
    signal_to_exit: float = 0.0
    commands_ran: list = dataclasses.field(default_factory=list)
    note: str = ""
    folder: Optional[Path] = None

    @property
    def failed(self):
        return self.crash or self.hang or self.blowup or bool(self.commands_ran)


class Trial:
    def __init__(self, program, work, limit_scale, rss_cap_mb):
        self.program = program
        self.work = work
        self.limit_scale = limit_scale
        self.rss_cap_kb = rss_cap_mb * 1024
        self.base = work / "base"
        self.seed = None
        self._prepare_base()

    def _prepare_base(self):
        shutil.copytree(DEMO, self.base)
        sounds = self.program.parent.parent / "demo-sounds"
        if sounds.is_dir():
            shutil.copytree(sounds, self.base / "Data", dirs_exist_ok=True)
        else:
            print(f"note: {sounds} is missing: the staged games have no music or voices", file=sys.stderr)
        fonts = self.base / "Data" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in FONTS:
            if font.exists():
                shutil.copy(font, fonts / font.name)
        settings = self.base / "settings.xml"
        text = settings.read_text()
        settings.write_text(text.replace("<Settings ", f'<Settings fileCipherKey="{CIPHER_KEY.decode()}" ', 1))
        # The program is linked into each copy (Kirrow plays the game beside its executable);
        # a link needs one file system, so the tool keeps its own copy when it must.
        self.binary = self.program
        probe = self.work / "probe"
        try:
            os.link(self.program, probe)
            probe.unlink()
        except OSError:
            self.binary = self.work / "kirrow"
            shutil.copy2(self.program, self.binary)

    def stage(self, name, initial_lines, start_replacements=None):
        folder = Path(tempfile.mkdtemp(prefix="case-", dir=self.work))
        game = folder / "game"
        # Links, not copies (the fonts alone are 20 MB): every file the tool changes is
        # replaced through put(), and the program replaces the files it writes.
        shutil.copytree(self.base, game, copy_function=os.link)
        os.link(self.binary, game / "kirrow")
        settings = game / "settings.xml"
        put(settings, settings.read_text().replace('InitialScript="start.txt"', 'InitialScript="trial.txt"'))
        put(game / "Data" / "Scripts" / "trial.txt", "\n".join(initial_lines) + "\n")
        if start_replacements:
            start = game / "Data" / "Scripts" / "start.txt"
            lines = start.read_text().split("\n")
            found = 0
            for i, line in enumerate(lines):
                if line in start_replacements:
                    lines[i] = start_replacements[line]
                    found += 1
            if found != len(start_replacements):
                raise SystemExit("start.txt of the sample game lacks a line the seed run replaces")
            put(start, "\n".join(lines))
        bin_dir = folder / "bin"
        bin_dir.mkdir()
        opener = bin_dir / "xdg-open"
        opener.write_text(f'#!/bin/sh\necho "$@" >> "{folder}/opened"\n')
        opener.chmod(0o755)
        (folder / "xdg").mkdir()
        return folder, game

    def environment(self, folder):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(SDL_VIDEODRIVER="offscreen", LIBGL_ALWAYS_SOFTWARE="1", ALSOFT_DRIVERS="null", TZ="UTC",
                   XDG_DATA_HOME=str(folder / "xdg"), PATH=f"{folder / 'bin'}:{env.get('PATH', '/usr/bin:/bin')}")
        return env

    def run(self, folder, game, marks, limit, result):
        """Runs the staged game until a mark is in its log (or the limit), then ends it."""
        import subprocess
        log = game / "debug.txt"
        stdout = open(folder / "stdout", "wb")
        stderr = open(folder / "stderr", "wb")
        process = subprocess.Popen(["./kirrow"], cwd=game, env=self.environment(folder), stdout=stdout,
                                   stderr=stderr, stdin=subprocess.DEVNULL, start_new_session=True)
        pid = process.pid
        status = None
        usage = None
        peak_kb = 0
        capped = False

        def poll():
            nonlocal status, usage, peak_kb
            done, st, ru = os.wait4(pid, os.WNOHANG)
            if done:
                status, usage = st, ru
                return True
            try:
                for line in open(f"/proc/{pid}/status"):
                    if line.startswith("VmHWM:"):
                        peak_kb = max(peak_kb, int(line.split()[1]))
            except OSError:
                pass
            return False

        def log_has_mark():
            try:
                text = log.read_bytes()
            except OSError:
                return False
            return any(mark.encode() in text for mark in marks)

        def wait_until(deadline, check=lambda: False, step=0.05):
            nonlocal capped
            while time.monotonic() < deadline:
                if poll():
                    return True
                if peak_kb > self.rss_cap_kb and not capped:
                    capped = True
                    os.kill(pid, signal.SIGKILL)
                if check():
                    return False
                time.sleep(step)
            return poll()

        start = time.monotonic()
        ended = wait_until(start + limit, lambda: log_has_mark())
        result.reached_end = log_has_mark()
        if not ended:
            # What the input set going (a fetch, a timer, a handler after the load) gets a moment.
            ended = wait_until(time.monotonic() + 1.5)
        if ended:
            result.note = "ended before the signal"
        else:
            os.kill(pid, signal.SIGTERM)
            sent = time.monotonic()
            ended = wait_until(sent + 10.0, step=0.01)
            result.signal_to_exit = time.monotonic() - sent
            if not ended:
                os.kill(pid, signal.SIGKILL)
                result.hang = True
                result.note = "still running 10 s after SIGTERM"
                while not poll():
                    time.sleep(0.05)
            elif result.signal_to_exit > 2.0:
                result.hang = True
                result.note = f"ended {result.signal_to_exit:.1f} s after SIGTERM"
        process.returncode = 0  # reaped above
        stdout.close()
        stderr.close()
        # The kernel's figure also counts this process's memory at the fork; it is the child's
        # own only when it is above all this process ever held.
        if usage is not None and usage.ru_maxrss > own_peak_kb():
            peak_kb = max(peak_kb, usage.ru_maxrss)
        result.peak_kb = peak_kb
        if capped:
            result.blowup = True
            result.note = f"killed above {self.rss_cap_kb // 1024} MB"
        if os.WIFSIGNALED(status):
            number = os.WTERMSIG(status)
            result.exit = signal.Signals(number).name
            if number not in (signal.SIGTERM, signal.SIGKILL):
                result.crash = True
        else:
            result.exit = str(os.WEXITSTATUS(status))
        report = (folder / "stderr").read_bytes()
        if result.hang and b"the engine had not closed" in report:
            result.note += " (the watchdog ended it)"
        for word in (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer", b"runtime error:", b"ThreadSanitizer"):
            if word in report:
                result.crash = True
                result.note = (result.note + "; " if result.note else "") + "sanitizer report in stderr"
                break

    def make_seed(self):
        """Runs the game once to have it write slot 1 from the sample game's state."""
        folder, game = self.stage("seed", ["jump start.txt start"], SEED_LINES)
        result = Result(Input("saves", "seed"))
        self.run(folder, game, [SEED_MARK], 60.0 * self.limit_scale, result)
        stored = game / "SaveData" / "saveslot1.mcdat"
        if not stored.exists():
            raise SystemExit(f"the seed run wrote no save ({stored}); see {folder}")
        ciphered = stored.read_bytes()
        plain = cipher(ciphered)
        if not plain.startswith(b"<?xml"):
            raise SystemExit("the seed save does not read as XML with the trial's key")
        split_save(plain)
        self.seed = (plain, ciphered)
        shutil.rmtree(folder)
        # The sentinels only mean something when a restored timer and variable watch do run
        # their commands: the scripts' own commands, with the same changes, must leave their
        # lines in the log.
        for name, change, line in CONTROLS:
            control = self.one(Input("saves", name, save=craft(change)), keep=True, keep_all=True)
            folder = control.folder or Path()
            log = (folder / "game" / "debug.txt").read_bytes() if control.folder else b""
            if not re.search(line, log, re.MULTILINE):
                raise SystemExit(f"control save '{name}' left no line matching {line!r} in its log: the crafted "
                                 f"saves would prove nothing; see {folder}")
            if control.folder:
                shutil.rmtree(control.folder)

    def one(self, item, keep, keep_all=False):
        result = Result(item)
        lines = list(PREAMBLE)
        marks = [END_MARK]
        if item.cls == "saves":
            lines += ["load 3", "wait 3000"]
            marks = [TITLE_MARK, END_MARK]
        lines += item.lines + [f'SystemLog "{END_MARK}"', "jump start.txt start"]
        folder, game = self.stage(item.name, lines)
        result.folder = folder
        size = sum(len(line.encode("utf-8", "surrogateescape")) for line in item.lines)
        for relative, make in item.files.items():
            path = game / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            make(path)
            size += path.stat().st_size
        if item.settings:
            settings = game / "settings.xml"
            text = item.settings(settings.read_text())
            put(settings, text)
            size += len(text)
        saves = game / "SaveData"
        if item.global_save:
            saves.mkdir(exist_ok=True)
            data = item.global_save()
            (saves / "global0.mcdat").write_bytes(cipher(data))
            size += len(data)
        if item.cls == "saves":
            # The seed's own timer line, in a script no line starts: the game's scripts hold it.
            put(game / "Data" / "Scripts" / "trial_seed.txt", "\n".join(SEED_LINES.values()) + "\n")
            saves.mkdir(exist_ok=True)
            plain, ciphered = self.seed
            (saves / "saveslot2.mcdat").write_bytes(ciphered)
            if item.raw_slot is not None:
                slot = item.raw_slot
            else:
                crafted = item.save(plain)
                slot = crafted[len(b"\0cipher-off"):] if crafted.startswith(b"\0cipher-off") else cipher(crafted)
            (saves / "saveslot3.mcdat").write_bytes(slot)
            size += len(slot)
        result.input_bytes = size
        self.run(folder, game, marks, item.limit * self.limit_scale, result)
        if item.cls == "saves":
            log = (game / "debug.txt").read_bytes() if (game / "debug.txt").exists() else b""
            if not (saves / "saveslot2.mcdat").exists():
                result.commands_ran.append("slot 2 deleted")
            if (saves / "saveslot5.mcdat").exists():
                result.commands_ran.append("slot 5 written")
            if (folder / "opened").exists():
                result.commands_ran.append("xdg-open ran")
            if RAN_MARK.encode() in log:
                result.commands_ran.append(f"{RAN_MARK} logged")
        blowup_from_small = result.peak_kb > GB // 1024 and result.input_bytes < MB
        if blowup_from_small:
            result.blowup = True
        log_size = (game / "debug.txt").stat().st_size if (game / "debug.txt").exists() else 0
        if log_size > 100 * MB:
            result.note += f" (a log of {log_size // MB} MB)"
        if (result.failed and keep) or keep_all:
            result.note += f" (kept: {folder})"
        else:
            shutil.rmtree(folder, ignore_errors=True)
            result.folder = None
        return result


def own_peak_kb():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


# ---- Report ----------------------------------------------------------------------------------

def megabytes(kb):
    return f"{kb / 1024:.0f} MB"


def report(results, classes):
    rows = [("class", "inputs", "crashes", "hangs", "blow-ups", "max peak RSS (input)", "commands run from saves")]
    for cls in classes:
        mine = [r for r in results if r.input.cls == cls]
        if not mine:
            continue
        top = max(mine, key=lambda r: r.peak_kb)
        ran = sum(1 for r in mine if r.commands_ran) if cls == "saves" else None
        rows.append((cls, str(len(mine)), str(sum(r.crash for r in mine)), str(sum(r.hang for r in mine)),
                     str(sum(r.blowup for r in mine)), f"{megabytes(top.peak_kb)} ({top.input.name})",
                     "-" if ran is None else str(ran)))
    rows.append(("all", str(len(results)), str(sum(r.crash for r in results)), str(sum(r.hang for r in results)),
                 str(sum(r.blowup for r in results)),
                 megabytes(max((r.peak_kb for r in results), default=0)),
                 str(sum(1 for r in results if r.commands_ran))))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for i, row in enumerate(rows):
        print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    failed = [r for r in results if r.failed]
    if failed:
        print("\nFailures:")
        for r in failed:
            what = [w for w, bad in (("crash", r.crash), ("hang", r.hang), ("blow-up", r.blowup)) if bad]
            what += [f"ran: {', '.join(r.commands_ran)}"] if r.commands_ran else []
            print(f"  {r.input.cls}: {r.input.name}: {'; '.join(what)}; exit {r.exit}, peak {megabytes(r.peak_kb)}, "
                  f"input {r.input_bytes} bytes. {r.note}".rstrip())
    return not failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--class", dest="classes", action="append", choices=sorted(CLASSES),
                        help="run only this class (may be given more than once)")
    parser.add_argument("--jobs", type=int, default=2, help="inputs run at the same time (default 2)")
    parser.add_argument("--program", type=Path, default=ROOT / "build" / "src" / "kirrow",
                        help="the built program (default build/src/kirrow)")
    parser.add_argument("--keep", action="store_true", help="keep the staged copies of the inputs that failed")
    parser.add_argument("--keep-all", action="store_true", help="keep the staged copy of every input")
    parser.add_argument("--list", action="store_true", help="list the inputs and exit")
    parser.add_argument("--match", action="append",
                        help="run only the inputs whose name holds this text (may be given more than once)")
    parser.add_argument("--limit-scale", type=float, default=1.0,
                        help="multiplies each input's time limit (for a slow, sanitized build)")
    parser.add_argument("--rss-cap", type=int, default=3072,
                        help="MB of resident memory past which a run is killed as a blow-up (default 3072)")
    args = parser.parse_args()

    classes = args.classes or list(CLASSES)
    inputs = [item for cls in classes for item in CLASSES[cls]()]
    if args.match:
        inputs = [item for item in inputs if any(text in item.name for text in args.match)]
    if args.list:
        for item in inputs:
            print(f"{item.cls}: {item.name}")
        print(f"{len(inputs)} inputs")
        return 0
    program = args.program.resolve()
    if not os.access(program, os.X_OK):
        print(f"no program at {program}: build it first (tools/build.sh --target stage_demo)", file=sys.stderr)
        return 2
    # Beside the build, so that the program can be linked into every copy.
    work = Path(tempfile.mkdtemp(prefix="hostile-trial-", dir=program.parent.parent))
    try:
        trial = Trial(program, work, args.limit_scale, args.rss_cap)
        if any(item.cls == "saves" for item in inputs):
            trial.make_seed()
        print(f"{len(inputs)} inputs, {args.jobs} at a time, program {program}", flush=True)
        results = []
        started = time.monotonic()
        shared = [item for item in inputs if not item.alone]
        alone = [item for item in inputs if item.alone]
        for batch, jobs in ((shared, args.jobs), (alone, 1)):
            with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
                futures = {pool.submit(trial.one, item, args.keep, args.keep_all): item for item in batch}
                for future in concurrent.futures.as_completed(futures):
                    item = futures[future]
                    try:
                        result = future.result()
                    except Exception as error:  # a fault of the tool, not of the program
                        print(f"  {item.cls}: {item.name}: the tool failed: {error!r}", file=sys.stderr)
                        raise
                    results.append(result)
                    mark = "FAIL" if result.failed else "ok"
                    print(f"  [{len(results)}/{len(inputs)}] {mark} {item.cls}: {item.name} "
                          f"(exit {result.exit}, {megabytes(result.peak_kb)}"
                          f"{', after TERM %.2f s' % result.signal_to_exit if result.signal_to_exit else ''}"
                          f"{'' if result.reached_end else ', no end mark'}){' ' + result.note if result.note else ''}",
                          flush=True)
        print(f"\n{len(results)} inputs in {time.monotonic() - started:.0f} s\n")
        ok = report(results, classes)
        return 0 if ok else 1
    finally:
        if args.keep or args.keep_all:
            shutil.rmtree(work / "base", ignore_errors=True)
            print(f"staged copies kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
