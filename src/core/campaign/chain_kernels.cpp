#include "core/campaign/chain_kernels.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace terna::campaign {

// Built with the core's own flags, like every file but the kernels: asking the processor must
// run on any processor.
ProcessorFeatures thisProcessor()
{
    ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    features.avx2 = __builtin_cpu_supports("avx2");
    features.avx512f = __builtin_cpu_supports("avx512f");
    features.avx512dq = __builtin_cpu_supports("avx512dq");
#endif
    return features;
}

// The chains each needs for its full speed, and the fewest worth a loop of their own, are what
// bench_campaign measures (CampaignOneCore). The portable loop runs its vectors one after
// another: four chains keep it as busy as more, and fewer take as long. The AVX2 and AVX-512 loops
// interleave two groups of one integer register each, sixteen and thirty-two chains, 6 to 8 %
// faster than one group, since their instructions, not one chain's divisions, bound them; with
// eight chains or fewer the latency of those divisions binds, and fewer take as long.
std::vector<ChainKernel> chainKernelsFor(const ProcessorFeatures &features)
{
    std::vector<ChainKernel> kernels;
    kernels.push_back({"portable", true, kernel::portableOneBit, kernel::portableLinear, 4, 4, kernel::portableGaussianOneBit,
                       kernel::portableGaussianLinear});
#ifdef TERNA_CHAIN_KERNEL_AVX2
    kernels.push_back({"avx2", features.avx2, kernel::avx2OneBit, kernel::avx2Linear, 16, 8, kernel::avx2GaussianOneBit,
                       kernel::avx2GaussianLinear});
#endif
#ifdef TERNA_CHAIN_KERNEL_AVX512
    // Every subset its file is built for.
    kernels.push_back({"avx512", features.avx512f && features.avx512dq, kernel::avx512OneBit, kernel::avx512Linear, 32, 8,
                       kernel::avx512GaussianOneBit, kernel::avx512GaussianLinear});
#endif
    (void)features;
    return kernels;
}

std::span<const ChainKernel> chainKernels()
{
    static const std::vector<ChainKernel> kernels = chainKernelsFor(thisProcessor());
    return kernels;
}

KernelChoice chooseChainKernel(std::span<const ChainKernel> kernels, const char *forced)
{
    KernelChoice choice;
    for (auto k = kernels.rbegin(); k != kernels.rend() && !choice.kernel; ++k) {
        if (k->runsHere)
            choice.kernel = &*k;
    }
    if (!choice.kernel && !kernels.empty())
        choice.kernel = &kernels.front();
    if (!forced || !*forced)
        return choice;
    const std::string_view name = forced;
    for (const ChainKernel &k : kernels) {
        if (k.name != name)
            continue;
        if (k.runsHere) {
            choice.kernel = &k;
            return choice;
        }
        choice.notice = "TERNA_CHAIN_KERNEL=" + std::string(name) + ": questo processore non ha le istruzioni del nucleo; uso " +
                        std::string(choice.kernel->name);
        return choice;
    }
    choice.notice = "TERNA_CHAIN_KERNEL=" + std::string(name) + ": nucleo sconosciuto; uso " + std::string(choice.kernel->name);
    return choice;
}

const ChainKernel &dispatchedChainKernel()
{
    static const ChainKernel &chosen = []() -> const ChainKernel & {
        const KernelChoice choice = chooseChainKernel(chainKernels(), std::getenv("TERNA_CHAIN_KERNEL"));
        if (!choice.notice.empty())
            std::fprintf(stderr, "%s\n", choice.notice.c_str());
        return *choice.kernel;
    }();
    return chosen;
}

const ChainKernel *findChainKernel(std::string_view name)
{
    for (const ChainKernel &k : chainKernels()) {
        if (k.name == name)
            return &k;
    }
    return nullptr;
}

} // namespace terna::campaign
