#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace terna::campaign {

// The most chains one loop interleaves: two groups of sixteen, the widest kernel's two registers
// of generators, so that its instructions issue as fast as the core takes them.
inline constexpr int kLanes = 32;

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
// from the same source, two draws a sample. A kernel may run the lanes past `chains` too, up
// to its vectors' width; their values are never read.
using ChainBlock = void (*)(ChainLanes &lanes, double length, int chains);

// One way of running the block, from one file of its own (chain_kernel_<name>.cpp) built with
// the flags of its instruction set.
struct ChainKernel {
    std::string_view name;
    bool runsHere = false; // whether this processor has the instructions it needs
    ChainBlock oneBit = nullptr;
    ChainBlock linear = nullptr;
    // The fewest chains a loop needs to run at this kernel's full speed: a campaign's items hold
    // that many. And the fewest worth a loop of their own, since a loop of fewer takes as long: a
    // campaign's thread hands half its chains to an idle one only if both halves keep as many.
    int fullChains = kLanes;
    int fewestChains = 1;
    // The one-bit and the linear block with Gaussian inputs.
    ChainBlock gaussianOneBit = nullptr;
    ChainBlock gaussianLinear = nullptr;
};

// The instruction sets a kernel may need, as a processor (and its system, which must save the
// wide registers) offers them.
struct ProcessorFeatures {
    bool avx2 = false;
    bool avx512f = false;
    bool avx512dq = false;
};

// This processor's, asked once.
ProcessorFeatures thisProcessor();

// Every kernel the build holds, narrowest first, each marked with whether a processor of these
// features runs it.
std::vector<ChainKernel> chainKernelsFor(const ProcessorFeatures &features);

// The same for this processor, built once.
std::span<const ChainKernel> chainKernels();

// The kernel runChains uses, chosen on the first call: the widest this processor runs, or the
// one named by the environment variable TERNA_CHAIN_KERNEL (portable, avx2, avx512), read then,
// so that a test can run a whole campaign on each path. A name this build lacks, or whose
// instructions this processor lacks, is never dispatched: the widest kernel runs instead, and
// one line on standard error says so.
const ChainKernel &dispatchedChainKernel();

// The choice dispatchedChainKernel makes, apart from the processor and the environment: the
// kernel named by forced (null or empty for none) if the table holds it and it runs here,
// otherwise the widest that runs here; notice says why a forced name was not taken.
struct KernelChoice {
    const ChainKernel *kernel = nullptr;
    std::string notice;
};
KernelChoice chooseChainKernel(std::span<const ChainKernel> kernels, const char *forced);

// The kernel of that name, or null.
const ChainKernel *findChainKernel(std::string_view name);

// The kernels' blocks, each defined in its kernel's file.
namespace kernel {
void portableOneBit(ChainLanes &lanes, double length, int chains);
void portableLinear(ChainLanes &lanes, double length, int chains);
void avx2OneBit(ChainLanes &lanes, double length, int chains);
void avx2Linear(ChainLanes &lanes, double length, int chains);
void avx512OneBit(ChainLanes &lanes, double length, int chains);
void avx512Linear(ChainLanes &lanes, double length, int chains);
void avx512GaussianOneBit(ChainLanes &lanes, double length, int chains);
void avx512GaussianLinear(ChainLanes &lanes, double length, int chains);
void portableGaussianOneBit(ChainLanes &lanes, double length, int chains);
void portableGaussianLinear(ChainLanes &lanes, double length, int chains);
void avx2GaussianOneBit(ChainLanes &lanes, double length, int chains);
void avx2GaussianLinear(ChainLanes &lanes, double length, int chains);
} // namespace kernel

} // namespace terna::campaign
