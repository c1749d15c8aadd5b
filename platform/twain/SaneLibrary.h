#pragma once
// libsane, loaded at run time: a machine without it still runs the program, with scanning off.
// $QV_SANE_LIBRARY names another library file (tests).
#include <sane/sane.h>

namespace twain {

struct TSaneLibrary {
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
    void (*exit)();
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool);
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
    void (*close)(SANE_Handle);
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int);
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*);
    SANE_Status (*start)(SANE_Handle);
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    void (*cancel)(SANE_Handle);
    SANE_Status (*set_io_mode)(SANE_Handle, SANE_Bool);
    SANE_Status (*get_select_fd)(SANE_Handle, SANE_Int*);
    SANE_String_Const (*strstatus)(SANE_Status);
};

// The library with all its entries, or null when it or one of them is missing. Loaded once.
const TSaneLibrary* SaneLibrary();
// Keeps the backend modules SANE has loaded so far in memory for the rest of the process, past
// the unloading at SANE's end.
void KeepSaneBackendsLoaded();

} // namespace twain
