/*
 * Accesses the options of one open SANE device through the library's function table, using option
 * numbers that Find resolves from names. Option 0 holds the option count, and each option's
 * descriptor gives the type, size and constraint that the typed getters and setters check before
 * calling control_option. Buffers are sized from the descriptor, and the number helpers convert
 * SANE_Fixed values to and from doubles.
 */
#include "platform/twain/SaneDevice.h"

#include <cmath>
#include <cstring>

namespace twain {

int TSaneDevice::Count() const {
    SANE_Word n = 0;
    // A failed read yields 0, so Find then searches nothing and returns -1.
    return lib_.control_option(handle_, 0, SANE_ACTION_GET_VALUE, &n, nullptr) == SANE_STATUS_GOOD ? n : 0;
}

int TSaneDevice::Find(const char* name) const {
    const int n = Count();
    // Starts at 1 because option 0 is the count itself. The first option with a matching name
    // decides the result: if it is inactive the answer is -1, and later options of the same name
    // are not looked at.
    for (int i = 1; i < n; ++i) {
        const SANE_Option_Descriptor* d = Descriptor(i);
        if (d && d->name && std::strcmp(d->name, name) == 0) return Active(i) ? i : -1;
    }
    return -1;
}

bool TSaneDevice::Active(int index) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    return d && SANE_OPTION_IS_ACTIVE(d->cap);
}

SANE_Status TSaneDevice::GetWord(int index, SANE_Word& value) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!d || d->size < SANE_Int(sizeof(SANE_Word)) || d->type == SANE_TYPE_STRING) return SANE_STATUS_INVAL;
    // The backend writes every element of the option, so the buffer holds all of them plus one
    // spare word; only the first is returned. For a size of 12 bytes that is 3 words, and the
    // buffer has 4.
    std::vector<SANE_Word> buf(std::size_t(d->size) / sizeof(SANE_Word) + 1);
    const SANE_Status s = lib_.control_option(handle_, index, SANE_ACTION_GET_VALUE, buf.data(), nullptr);
    // value is set even when the status is not SANE_STATUS_GOOD.
    value = buf[0];
    return s;
}

SANE_Status TSaneDevice::SetWord(int index, SANE_Word value, SANE_Int* info) {
    return lib_.control_option(handle_, index, SANE_ACTION_SET_VALUE, &value, info);
}

SANE_Status TSaneDevice::GetString(int index, std::string& value) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0) return SANE_STATUS_INVAL;
    // One byte beyond the option's size stays '\0', so the result ends even if the backend fills
    // every byte.
    std::vector<char> buf(std::size_t(d->size) + 1, '\0');
    const SANE_Status s = lib_.control_option(handle_, index, SANE_ACTION_GET_VALUE, buf.data(), nullptr);
    value = buf.data();
    return s;
}

SANE_Status TSaneDevice::SetString(int index, const std::string& value, SANE_Int* info) {
    const SANE_Option_Descriptor* d = Descriptor(index);
    // A terminator must fit, so an option of size 8 accepts at most 7 characters. The zeroed
    // buffer supplies the terminator and pads the rest.
    if (!d || d->type != SANE_TYPE_STRING || SANE_Int(value.size()) >= d->size) return SANE_STATUS_INVAL;
    std::vector<char> buf(std::size_t(d->size), '\0');
    std::memcpy(buf.data(), value.data(), value.size());
    return lib_.control_option(handle_, index, SANE_ACTION_SET_VALUE, buf.data(), info);
}

SANE_Status TSaneDevice::Press(int index, SANE_Int* info) {
    // Button options take no value, hence the null pointer.
    return lib_.control_option(handle_, index, SANE_ACTION_SET_VALUE, nullptr, info);
}

bool TSaneDevice::GetNumber(int index, double& value) const {
    const SANE_Option_Descriptor* d = Descriptor(index);
    SANE_Word w = 0;
    if (!d || GetWord(index, w) != SANE_STATUS_GOOD) return false;
    // SANE_TYPE_FIXED words are fixed-point and unfixed to a double; Int and Bool words are taken
    // as they are.
    value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
    return true;
}

SANE_Status TSaneDevice::SetNumber(int index, double value, SANE_Int* info) {
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (!d) return SANE_STATUS_INVAL;
    // Non-fixed values are rounded to the nearest integer, so 2.5 becomes 3 and 2.4 becomes 2.
    return SetWord(index, d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value)), info);
}

std::vector<std::string> TSaneDevice::StringList(int index) const {
    std::vector<std::string> out;
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (d && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out.emplace_back(*s);
    return out;
}

std::vector<SANE_Word> TSaneDevice::WordList(int index) const {
    std::vector<SANE_Word> out;
    const SANE_Option_Descriptor* d = Descriptor(index);
    if (d && d->constraint_type == SANE_CONSTRAINT_WORD_LIST)
        for (int i = 1; i <= d->constraint.word_list[0]; ++i) out.push_back(d->constraint.word_list[i]);
    return out;
}

} // namespace twain
