#include "qvimgOps.h"

namespace qvimg {

Operation ParseOperation(const std::string&, const std::vector<std::string>&) { return {}; }

const char* OperationUsage() { return ""; }

}  // namespace qvimg
