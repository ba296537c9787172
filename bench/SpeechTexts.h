#pragma once

// The words that the speech corpus speaks: prose of our own (the kind of
// thing said on a telephone line) followed by the licence texts that every
// Debian system carries.

#include <string>
#include <vector>

namespace tonehark::bench {

// All the words, in a fixed order; the same on every Debian 12 machine.
const std::vector<std::string>& TextPool();

// `count` words of the pool from word `first` on (wrapping round), joined
// by spaces.
std::string PoolText(std::size_t first, std::size_t count);

}  // namespace tonehark::bench
