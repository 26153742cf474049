#!/usr/bin/env python3
"""Synthesises the sample game's sounds as 16-bit mono WAV files, with nothing but the
standard library: three pieces of music that loop without a seam (the title, the evening
street, the room), a short click for the buttons and one voiced line (a hummed phrase of
five syllables). Every sample follows from the code alone, so a rerun writes the same bytes:

    tools/make_demo_sounds.py games/demo/Data

writes BGM/title.wav, BGM/street.wav, BGM/room.wav, SFX/click.wav and Voices/mira_1.wav
under the folder given (the build writes them into the staged game).
"""
import math
import os
import struct
import sys
import wave

RATE = 11025


def note(semitones_from_a4):
    return 440.0 * 2.0 ** (semitones_from_a4 / 12.0)


def envelope(t, length, attack=0.02, release=0.25):
    """Soft attack, exponential decay, and a short fade at the note's end."""
    if t < attack:
        return t / attack
    level = math.exp(-3.0 * (t - attack) / length)
    left = length - t
    return level * (left / release if left < release else 1.0)


def add_tone(buffer, start, length, freq, gain, harmonics=(1.0, 0.35, 0.12)):
    """Adds a note to the buffer, wrapping past its end so that the music loops cleanly."""
    first = int(start * RATE)
    count = int(length * RATE)
    size = len(buffer)
    for i in range(count):
        t = i / RATE
        value = 0.0
        for k, weight in enumerate(harmonics, start=1):
            value += weight * math.sin(2.0 * math.pi * freq * k * t)
        buffer[(first + i) % size] += gain * envelope(t, length) * value


def music(chords, beat, pattern, melody, bass_gain=0.22, arp_gain=0.12, lead_gain=0.16):
    """A loop of four bars: each chord (a list of semitones from A4) held by the bass and
    broken into an arpeggio, with a lead line of (bar, beat, semitone, beats) on top."""
    bar = beat * len(pattern)
    buffer = [0.0] * int(bar * len(chords) * RATE)
    for b, chord in enumerate(chords):
        start = b * bar
        add_tone(buffer, start, bar, note(chord[0] - 24), bass_gain, harmonics=(1.0, 0.2))
        for step, index in enumerate(pattern):
            add_tone(buffer, start + step * beat, beat * 2.5, note(chord[index % len(chord)] + 12 * (index // 3)),
                     arp_gain)
    for b, at, semitone, beats in melody:
        add_tone(buffer, b * bar + at * beat, beats * beat, note(semitone), lead_gain, harmonics=(1.0, 0.5, 0.25, 0.1))
    return buffer


def click():
    """A short tick: a high tone falling fast, with a touch of noise at its start."""
    length = 0.06
    buffer = []
    seed = 12345
    for i in range(int(length * RATE)):
        t = i / RATE
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (seed / 0x7FFFFFFF * 2.0 - 1.0) * max(0.0, 1.0 - t / 0.01)
        tone = math.sin(2.0 * math.pi * (2400.0 - 20000.0 * t) * t)
        buffer.append(0.6 * math.exp(-t / 0.015) * tone + 0.25 * noise)
    return buffer


def voice():
    """A hummed phrase: a buzzing voice at a speaking pitch through two vowel resonances,
    one syllable after the other with a rising and falling pitch."""
    # (vowel's first and second resonance in Hz, length in s, pitch in Hz)
    syllables = [((700, 1200), 0.22, 210), ((400, 2000), 0.18, 230), ((600, 1000), 0.26, 220),
                 ((300, 2300), 0.18, 250), ((650, 1100), 0.40, 190)]
    buffer = []
    phase = 0.0
    for (f1, f2), length, pitch in syllables:
        count = int(length * RATE)
        for i in range(count):
            t = i / RATE
            glide = pitch * (1.0 + 0.05 * math.sin(math.pi * t / length))
            phase += glide / RATE
            value = 0.0
            # Harmonics of the pitch, each weighted by how close it lies to a resonance.
            for k in range(1, int(3000 / glide)):
                f = k * glide
                weight = math.exp(-((f - f1) / 180.0) ** 2) + 0.6 * math.exp(-((f - f2) / 250.0) ** 2) + 0.05 / k
                value += weight * math.sin(2.0 * math.pi * k * phase)
            shape = math.sin(math.pi * t / length) ** 0.5
            buffer.append(0.25 * shape * value)
        buffer.extend([0.0] * int(0.04 * RATE))
    return buffer


def write_wav(path, samples):
    # Each file is brought to the same peak, 80 % of the full scale.
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.8 * 32767 / peak
    frames = b"".join(struct.pack("<h", round(s * scale)) for s in samples)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


# Chords as semitones from A4: A minor, F, C, G and their relatives.
A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR = [0, 3, 7], [-4, 0, 3], [3, 7, 10], [-2, 2, 5]
D_MINOR, E_MINOR = [-7, -4, 0], [-5, -2, 2]

PIECES = {
    # The title: slow and open, a line that rises and comes back.
    "BGM/title.wav": lambda: music([A_MINOR, F_MAJOR, C_MAJOR, G_MAJOR], 0.5, [0, 1, 2, 1],
                                   [(0, 0, 12, 2), (0, 2, 15, 2), (1, 0, 12, 4), (2, 0, 10, 2), (2, 2, 15, 2),
                                    (3, 0, 14, 4)]),
    # The evening street: quicker steps, a brighter line.
    "BGM/street.wav": lambda: music([C_MAJOR, A_MINOR, D_MINOR, G_MAJOR], 0.3, [0, 2, 1, 2, 0, 2, 1, 2],
                                    [(0, 0, 15, 3), (0, 4, 19, 4), (1, 0, 15, 6), (2, 0, 12, 3), (2, 4, 10, 4),
                                     (3, 0, 14, 8)]),
    # The room: a music box, high and quiet, without a bass of its own.
    "BGM/room.wav": lambda: music([F_MAJOR, C_MAJOR, E_MINOR, A_MINOR], 0.4, [0, 1, 2, 3, 2, 1],
                                  [(0, 0, 24, 2), (1, 0, 22, 2), (2, 0, 19, 2), (3, 0, 24, 3)], bass_gain=0.08),
    "SFX/click.wav": click,
    "Voices/mira_1.wav": voice,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, make in PIECES.items():
        write_wav(os.path.join(out, name), make())


if __name__ == "__main__":
    main()
