#pragma once
// Shared by the fuzz targets: library settings for fuzzing and the load-and-describe round
// that every reader target runs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvfuzz {

// The pixel store limit while fuzzing: large enough for every seed, small enough that
// libFuzzer's malloc and RSS limits flag any allocation that bypasses it.
constexpr std::int64_t MaxImageBytes = std::int64_t(16) << 20;

// Lowers the library's size limit; called once from LLVMFuzzerInitialize.
void Setup();

// Describes and loads Data as the given extension's format, through the same calls the
// programs make. The library's own errors are expected; anything else escapes to libFuzzer.
void LoadAndDescribe(const std::uint8_t* Data, std::size_t Size, const std::string& Extension);

// Reads every byte of the loaded pixel store so that a store smaller than its stated size shows.
std::uint32_t TouchPixels(const std::uint8_t* Bits, std::int64_t Count);

} // namespace qvfuzz
