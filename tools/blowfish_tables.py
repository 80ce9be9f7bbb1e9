#!/usr/bin/env python3
"""Prints the cipher's initial P-array and S-boxes: the hexadecimal digits of
pi's fraction, 8 digits per 32-bit word, computed here with Machin's formula
so the table in engine/storage/blowfish.cpp can be checked independently."""


def arctan_inverse(x, one):
    total = term = one // x
    n, sign = 1, -1
    while term:
        term //= x * x
        n += 2
        total += sign * (term // n)
        sign = -sign
    return total


def pi_words(count):
    guard = 64
    one = 1 << (count * 32 + guard)
    pi = 4 * (4 * arctan_inverse(5, one) - arctan_inverse(239, one))
    digits = format((pi - 3 * one) >> guard, "x").rjust(count * 8, "0")
    return [digits[i * 8:(i + 1) * 8].upper() for i in range(count)]


def emit(name, words):
    print(f"  // {name}")
    for i in range(0, len(words), 6):
        print("  " + " ".join(f"0x{w}," for w in words[i:i + 6]))


if __name__ == "__main__":
    words = pi_words(18 + 4 * 256)
    emit("P-array", words[:18])
    for box in range(4):
        emit(f"S-box {box}", words[18 + box * 256:18 + (box + 1) * 256])
