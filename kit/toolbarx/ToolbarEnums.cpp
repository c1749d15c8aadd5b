// The meta-object of the toolbar kit's enumerations.
#include "kit/toolbarx/ToolbarEnums.h"

#include "moc_ToolbarEnums.cpp"
