// What the processor offers beyond the plain instruction set, for the code that has faster forms.
// The answers come from the C library's record, made once when the program was loaded: asking the
// processor itself (cpuid) leaves a virtual machine for several microseconds each time, and the
// compiler's own feature test asks it a dozen times at every start.
#pragma once

enum class ProcessorFeature { Ssse3, Sse41, Sha, Pclmul, Avx2, Avx512f, Avx512bw, Avx512vl, Avx512vbmi, Gfni };

// Whether the processor has the feature and the system keeps its registers (usable now).
bool ProcessorHas(ProcessorFeature feature);
