#pragma once
// The operations of `qvimg op`: each parses and checks its arguments up front and returns the
// work to do on a loaded image (empty when the name or the arguments are wrong). The work
// either changes the image in place or replaces it with a new one, as the editor does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TPixelGraphic;

namespace qvimg {
using Operation = std::function<void(std::unique_ptr<TPixelGraphic>& Image)>;
// Errors a filter's set-up raises (a radius too large) pass on as exceptions.
Operation ParseOperation(const std::string& Name, const std::vector<std::string>& Args);
const char* OperationUsage();
}  // namespace qvimg
