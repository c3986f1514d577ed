#pragma once
// Every fuzz target defines this one entry point. Built for the fuzzer (make fuzz) it is driven
// by libFuzzer; in the ordinary build RegressionMain.cpp feeds it each file of the target's seed
// corpus, so make test replays every input that ever mattered.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
