#pragma once

#include <cstdint>

namespace terna::campaign {

// A campaign's seed when none is given, in the window or on the command line: the clock's
// count since the epoch mixed with 64 bits of the system's random device, so that two campaigns
// started at the same tick of the clock (two scripts, a script and the window) differ too.
std::uint64_t seedFromClock();

} // namespace terna::campaign
