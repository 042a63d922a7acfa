#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the answer log of a made-up student to stdout, for the README's picture of the report.

Two weeks of treble practice, forty questions a day: the notes above the staff are read slowly and
taken for their neighbours, middle C and the notes below it are shaky, the rest are known, and the
student gets quicker as the days go. The same log every time.
"""
import random

PITCHES = ["F3", "G3", "A3", "B3", "C4", "D4", "E4", "F4", "G4", "A4",
           "B4", "C5", "D5", "E5", "F5", "G5", "A5", "B5", "C6"]
LETTERS = "ABCDEFG"
# How often each note is right at the first key, and its usual seconds.
SKILL = {"A5": (0.45, 4.0), "B5": (0.4, 4.5), "C6": (0.55, 3.5), "C4": (0.7, 2.5), "B3": (0.65, 3.0),
         "A3": (0.75, 2.8), "G3": (0.8, 2.6), "F3": (0.85, 2.4)}

rng = random.Random(19)
print("when,quiz,time_limit,note,answer,keys,seconds,outcome", end="\r\n")
for day in range(14):
    quicker = 1.0 - day * 0.03
    for question in range(40):
        pitch = rng.choice(PITCHES)
        letter = pitch[0]
        right, seconds = SKILL.get(pitch, (0.97, 1.4))
        seconds = max(0.4, rng.gauss(seconds * quicker, 0.4))
        minute = question // 2
        when = "2026-12-%02dT18:%02d:%02dZ" % (11 + day, minute, (question % 2) * 30)
        if rng.random() < right:
            keys, outcome = letter, "right"
        else:
            # Taken for the letter a step up or down, sometimes twice.
            step = LETTERS[(LETTERS.index(letter) + rng.choice([1, -1])) % 7]
            if rng.random() < 0.8:
                keys, outcome = step + letter, "right"
            else:
                other = LETTERS[(LETTERS.index(letter) + 2) % 7]
                keys, outcome = step + other + step, "revealed"
            seconds += 1.5
        if seconds > 10:
            keys, outcome, seconds = "", "timeout", 10.0
        print("%s,treble,1000,%s,%s,%s,%.2f,%s" % (when, pitch, letter, keys, seconds, outcome), end="\r\n")
