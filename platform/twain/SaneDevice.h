#pragma once
// An open SANE device and its options, by name or by number.
#include "platform/twain/SaneLibrary.h"

#include <string>
#include <vector>

namespace twain {

class TSaneDevice {
public:
    TSaneDevice(const TSaneLibrary& lib, SANE_Handle handle) : lib_(lib), handle_(handle) {}

    const TSaneLibrary& Lib() const { return lib_; }
    SANE_Handle Handle() const { return handle_; }

    // Option 0 holds the number of options.
    int Count() const;
    const SANE_Option_Descriptor* Descriptor(int index) const { return lib_.get_option_descriptor(handle_, index); }
    // The option of that name; -1 when the device has none or it is inactive.
    int Find(const char* name) const;
    bool Active(int index) const;

    // Word options (Bool, Int, Fixed) of one element; the raw word.
    SANE_Status GetWord(int index, SANE_Word& value) const;
    SANE_Status SetWord(int index, SANE_Word value, SANE_Int* info = nullptr);
    SANE_Status GetString(int index, std::string& value) const;
    SANE_Status SetString(int index, const std::string& value, SANE_Int* info = nullptr);
    SANE_Status Press(int index, SANE_Int* info = nullptr);
    // A number option's value in its own units (Fixed converted).
    bool GetNumber(int index, double& value) const;
    SANE_Status SetNumber(int index, double value, SANE_Int* info = nullptr);
    // The texts of a string-list option (empty for other constraints).
    std::vector<std::string> StringList(int index) const;
    // The words of a word-list option.
    std::vector<SANE_Word> WordList(int index) const;

private:
    const TSaneLibrary& lib_;
    SANE_Handle handle_;
};

} // namespace twain
