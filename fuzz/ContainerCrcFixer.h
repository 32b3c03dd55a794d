#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora {

// Recomputes, in place, the CRCs a container scan checks, so that mutated
// bytes get past them and reach the size and offset handling behind: the file
// header's, then along the chain from its start each link's, each group
// chunk's (its data CRC too when the data inflates), each header block's body
// and record array, and each payload's when it is stored as is or inflates.
// The walk follows the chain as the scan does and stops at the first chunk or
// size that does not fit, so any bytes are safe.
void FixContainerCrcs(std::span<uint8_t> bytes);

// libFuzzer's mutation followed by FixContainerCrcs, except for one mutant in
// eight, which keeps its CRCs as mutated so that the mismatch paths stay
// covered. For a harness's LLVMFuzzerCustomMutator.
size_t MutateWithFixedCrcs(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

}  // namespace velmora
