#pragma once
// The fuzz entries: one function per input format the engine reads from outside, each
// handing a buffer of arbitrary bytes to the engine's own loading code. The libFuzzer
// targets call them (fuzz/FuzzTarget.cpp), and so does the replay test of the ordinary
// suite, over the seed corpus and every input a fuzzer once crashed on.
//
//   krwfuzz::FindEntry("vnvar")->feed(bytes)   -> Verdict::Accepted or Verdict::Refused
//
// An entry never throws and leaves the engine ready for the next input: a crash, a hang or
// a sanitizer report is the only way it fails.

#include <cstdint>
#include <span>
#include <string_view>

namespace krwfuzz {

// What the engine made of the input: it loaded it (or, for text that always loads, handled
// it whole), or it refused it in the ordinary way (an error line, a false answer).
enum class Verdict
{
    Accepted,
    Refused,
};

struct Entry
{
    // The target's name, also the name of its corpus and regression folders.
    std::string_view name;
    Verdict (*feed)(std::span<const std::uint8_t> bytes);
};

// Every entry, in a fixed order.
std::span<const Entry> Entries();
// The entry of that name; null for an unknown name.
const Entry* FindEntry(std::string_view name);

// Tears down the engine pieces the entries set up (the replay test calls it at its end; a
// fuzzer never needs to). Safe to call when nothing is set up.
void ShutDown();

} // namespace krwfuzz
