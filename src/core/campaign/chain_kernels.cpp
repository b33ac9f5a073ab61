#include "core/campaign/chain_kernels.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace terna::campaign {

namespace {

// Built with the core's own flags, like every file but the kernels: asking the processor must
// run on any processor. The full speed of each (fullChains) is what bench_campaign measures:
// the portable and AVX2 loops run their vectors one after another, so eight chains keep them as
// busy as more; the AVX-512 loop needs its two groups of sixteen.
std::vector<ChainKernel> builtKernels()
{
    std::vector<ChainKernel> kernels;
    kernels.push_back({"portable", true, kernel::portableOneBit, kernel::portableLinear, 8, 4});
#if defined(TERNA_CHAIN_KERNEL_AVX2) || defined(TERNA_CHAIN_KERNEL_AVX512)
    __builtin_cpu_init();
#endif
#ifdef TERNA_CHAIN_KERNEL_AVX2
    kernels.push_back({"avx2", bool(__builtin_cpu_supports("avx2")), kernel::avx2OneBit, kernel::avx2Linear, 8, 8});
#endif
#ifdef TERNA_CHAIN_KERNEL_AVX512
    // The subsets its file is built for, each asked (the processor's word and the system's
    // saving of the wide registers both).
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    kernels.push_back({"avx512", avx512, kernel::avx512OneBit, kernel::avx512Linear, 32, 16});
#endif
    return kernels;
}

} // namespace

std::span<const ChainKernel> chainKernels()
{
    static const std::vector<ChainKernel> kernels = builtKernels();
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
