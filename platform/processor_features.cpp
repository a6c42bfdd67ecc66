// Processor features from the C library's record of them (glibc's <sys/platform/x86.h>).
#include "platform/processor_features.h"

// The header is C; clang, unlike gcc, knows no _Bool in C++.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

bool ProcessorHas(ProcessorFeature feature) {
  switch (feature) {
    case ProcessorFeature::Ssse3: return CPU_FEATURE_ACTIVE(SSSE3);
    case ProcessorFeature::Sse41: return CPU_FEATURE_ACTIVE(SSE4_1);
    case ProcessorFeature::Sha: return CPU_FEATURE_ACTIVE(SHA);
    case ProcessorFeature::Pclmul: return CPU_FEATURE_ACTIVE(PCLMULQDQ);
    case ProcessorFeature::Avx2: return CPU_FEATURE_ACTIVE(AVX2);
    case ProcessorFeature::Avx512f: return CPU_FEATURE_ACTIVE(AVX512F);
    case ProcessorFeature::Avx512bw: return CPU_FEATURE_ACTIVE(AVX512BW);
    case ProcessorFeature::Avx512vl: return CPU_FEATURE_ACTIVE(AVX512VL);
    case ProcessorFeature::Avx512vbmi: return CPU_FEATURE_ACTIVE(AVX512_VBMI);
    case ProcessorFeature::Gfni: return CPU_FEATURE_ACTIVE(GFNI);
  }
  return false;
}
