// A stand-in for libsane, loaded through $QV_SANE_LIBRARY: no devices, and a record of every call
// the program makes, so that tests see how often SANE starts, looks for devices and ends.
#include <sane/sane.h>

#include <string>

namespace {
std::string gCalls;
void (*gWhileLooking)() = nullptr;

void Record(const char* name) { gCalls.append(name).append("\n"); }

// Calls that need a device, which never opens here.
SANE_Status Refuse(const char* name) {
    Record(name);
    return SANE_STATUS_UNSUPPORTED;
}
} // namespace

extern "C" {

// The calls so far, one name a line.
const char* recording_sane_calls() { return gCalls.c_str(); }
// Runs inside every sane_get_devices, while the program waits for the answer.
void recording_sane_while_looking(void (*f)()) { gWhileLooking = f; }

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
    Record("init");
    if (version) *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

void sane_exit() { Record("exit"); }

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
    Record("get_devices");
    if (gWhileLooking) gWhileLooking();
    static const SANE_Device* none[] = {nullptr};
    *list = none;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const, SANE_Handle*) { return Refuse("open"); }
void sane_close(SANE_Handle) { Record("close"); }
const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int) {
    Record("get_option_descriptor");
    return nullptr;
}
SANE_Status sane_control_option(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) { return Refuse("control_option"); }
SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters*) { return Refuse("get_parameters"); }
SANE_Status sane_start(SANE_Handle) { return Refuse("start"); }
SANE_Status sane_read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) { return Refuse("read"); }
void sane_cancel(SANE_Handle) { Record("cancel"); }
SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool) { return Refuse("set_io_mode"); }
SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int*) { return Refuse("get_select_fd"); }
SANE_String_Const sane_strstatus(SANE_Status) {
    Record("strstatus");
    return "error";
}

} // extern "C"
