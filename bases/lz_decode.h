// Decoder of the LZ scheme that compresses base blocks: control bits from 16-bit words, literals,
// short matches (back 1..256) and long matches (back 1..8192), overlapping copies allowed.
#pragma once
#include <cstdint>

namespace zorbase {

// Called every sixth refill of the control word, so a long decode lets the front end breathe.
using LzYieldFn = void (*)(void* context);

// Decodes in[0..inSize) into out[0..outCapacity).
// Returns the number of bytes produced, or -1 when the stream is malformed: it reads past the end
// of the input, writes past outCapacity, or copies from before the start of the output.
int32_t LzDecode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outCapacity,
                 LzYieldFn yield = nullptr, void* yieldContext = nullptr);

// Removes (or applies: the operation is its own inverse) the position mask: byte i ^= (i & 0xFF).
void TogglePositionMask(uint8_t* data, uint32_t size);

}  // namespace zorbase
