// One reader through the pixel image's loading entry point; the build names the extension
// (QV_FUZZ_EXTENSION), which picks readers without a signature.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvfuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    qvfuzz::LoadAndDescribe(Data, Size, QV_FUZZ_EXTENSION);
    return 0;
}
