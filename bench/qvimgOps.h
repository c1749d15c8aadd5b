#pragma once
// The operations of `qvimg op`: each parses its arguments up front and returns the work to do
// on a loaded image (empty when the name or the arguments are wrong).
#include <functional>
#include <string>
#include <vector>

class TPixelGraphic;

namespace qvimg {
using Operation = std::function<void(TPixelGraphic&)>;
Operation ParseOperation(const std::string& Name, const std::vector<std::string>& Args);
const char* OperationUsage();
}  // namespace qvimg
