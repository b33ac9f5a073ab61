/*
 * Joins two 32-bit draws of the random device into 64 bits and XORs the system clock's tick count
 * into them.
 */
#include "core/campaign/clock_seed.h"

#include <chrono>
#include <random>

namespace terna::campaign {

std::uint64_t seedFromClock()
{
    std::random_device device;
    const std::uint64_t random = (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
    return random ^ std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
}

} // namespace terna::campaign
