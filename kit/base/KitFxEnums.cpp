// The meta-object of the kit's 3D text, label and styler enumerations.
#include "kit/base/KitFxEnums.h"

#include "moc_KitFxEnums.cpp"
