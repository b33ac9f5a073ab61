#include "core/campaign/chain_kernels.h"

#include <vector>

namespace terna::campaign {

namespace {

// Built with the core's own flags, like every file but the kernels: asking the processor must
// run on any processor.
std::vector<ChainKernel> builtKernels()
{
    std::vector<ChainKernel> kernels;
    kernels.push_back({"portable", true, kernel::portableOneBit, kernel::portableLinear, kernel::portableGaussianOneBit,
                       kernel::portableGaussianLinear});
#ifdef TERNA_CHAIN_KERNEL_AVX2
    __builtin_cpu_init();
    kernels.push_back({"avx2", bool(__builtin_cpu_supports("avx2")), kernel::avx2OneBit, kernel::avx2Linear,
                       kernel::avx2GaussianOneBit, kernel::avx2GaussianLinear});
#endif
    return kernels;
}

} // namespace

std::span<const ChainKernel> chainKernels()
{
    static const std::vector<ChainKernel> kernels = builtKernels();
    return kernels;
}

const ChainKernel &dispatchedChainKernel()
{
    static const ChainKernel &chosen = []() -> const ChainKernel & {
        const std::span<const ChainKernel> kernels = chainKernels();
        for (auto k = kernels.rbegin(); k != kernels.rend(); ++k) {
            if (k->runsHere)
                return *k;
        }
        return kernels.front();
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
