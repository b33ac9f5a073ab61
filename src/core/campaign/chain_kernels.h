#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace terna::campaign {

// How many chains one loop interleaves: enough independent divisions to keep the divider busy.
inline constexpr int kLanes = 16;

// The chains of one loop side by side, lane j of every array one chain: what a kernel reads and
// leaves for the loop around it. Plain arrays, so that every kernel's file, whatever its
// instruction set, sees one layout.
struct ChainLanes {
    // xoshiro128+ of each chain.
    alignas(64) std::uint32_t s0[kLanes];
    alignas(64) std::uint32_t s1[kLanes];
    alignas(64) std::uint32_t s2[kLanes];
    alignas(64) std::uint32_t s3[kLanes];
    alignas(64) double ampiezza[kLanes];
    alignas(64) double somma[kLanes];   // the one-bit correlator's leaky sum
    alignas(64) double linear[kLanes]; // the linear correlator's
};

// One block of samples (one step) of the first `chains` lanes at least: campione, coincidenza
// and updatedSum as the live step computes them, each lane exactly what runLoneChain computes
// for its chain; the linear kind adds the linear sum from the same two inputs. The Gaussian
// kinds draw the inputs' signal and noises as normals of the same variance (gaussian_draw.h)
// from the same source, three draws a sample. A kernel may run the lanes past `chains` too, up
// to its vectors' width; their values are never read.
using ChainBlock = void (*)(ChainLanes &lanes, double length, int chains);

// One way of running the block, from one file of its own (chain_kernel_<name>.cpp) built with
// the flags of its instruction set.
struct ChainKernel {
    std::string_view name;
    bool runsHere = false; // whether this processor has the instructions it needs
    ChainBlock oneBit = nullptr;
    ChainBlock linear = nullptr;
    // The same two with Gaussian inputs.
    ChainBlock gaussianOneBit = nullptr;
    ChainBlock gaussianLinear = nullptr;
};

// Every kernel the build holds, narrowest first, each asked once whether this processor runs it.
std::span<const ChainKernel> chainKernels();

// The kernel runChains uses: the widest this processor runs, chosen on the first call.
const ChainKernel &dispatchedChainKernel();

// The kernel of that name, or null.
const ChainKernel *findChainKernel(std::string_view name);

// The kernels' blocks, each defined in its kernel's file.
namespace kernel {
void portableOneBit(ChainLanes &lanes, double length, int chains);
void portableLinear(ChainLanes &lanes, double length, int chains);
void avx2OneBit(ChainLanes &lanes, double length, int chains);
void avx2Linear(ChainLanes &lanes, double length, int chains);
void portableGaussianOneBit(ChainLanes &lanes, double length, int chains);
void portableGaussianLinear(ChainLanes &lanes, double length, int chains);
void avx2GaussianOneBit(ChainLanes &lanes, double length, int chains);
void avx2GaussianLinear(ChainLanes &lanes, double length, int chains);
} // namespace kernel

} // namespace terna::campaign
