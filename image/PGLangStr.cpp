/*
 * Fetches text by index into the caller's string and fills in up to three arguments at the markers
 * %S1, %S2 and %S3. Each Fmt variant runs the one below it and then replaces one more marker. The
 * PGText forms wrap these calls and return a new string instead of filling one in.
 */
#include "image/PGLangStr.h"

// Placeholder until the table lands: every record is empty.
std::uint8_t PGLanguage = 0;

namespace {
// Replaces only the first occurrence and always removes exactly 3 characters, the length of each
// marker passed here. For example, "Size %S1" with "10" becomes "Size 10". Text without the marker
// is left unchanged.
void Replace(std::string& text, const char* placeholder, const std::string& arg) {
    const auto pos = text.find(placeholder);
    if (pos != std::string::npos) text.replace(pos, 3, arg);
}
} // namespace

void PGLangStr(int, std::string& Text) {
    // The index is not used here. While PGLanguage is below PGLangColumns the result is empty, so
    // the later marker replacements find nothing to replace.
    if (PGLanguage < PGLangColumns) Text.clear();
}
void PGLangStrFmt(int Index, const std::string& S1, std::string& Text) {
    PGLangStr(Index, Text);
    Replace(Text, "%S1", S1);
}
void PGLangStrFmt2(int Index, const std::string& S1, const std::string& S2, std::string& Text) {
    PGLangStrFmt(Index, S1, Text);
    Replace(Text, "%S2", S2);
}
void PGLangStrFmt3(int Index, const std::string& S1, const std::string& S2, const std::string& S3, std::string& Text) {
    PGLangStrFmt2(Index, S1, S2, Text);
    Replace(Text, "%S3", S3);
}
std::string PGText(int Index) {
    std::string t;
    PGLangStr(Index, t);
    return t;
}
std::string PGTextFmt(int Index, const std::string& S1) {
    std::string t;
    PGLangStrFmt(Index, S1, t);
    return t;
}
std::string PGTextFmt2(int Index, const std::string& S1, const std::string& S2) {
    std::string t;
    PGLangStrFmt2(Index, S1, S2, t);
    return t;
}
std::string PGTextFmt3(int Index, const std::string& S1, const std::string& S2, const std::string& S3) {
    std::string t;
    PGLangStrFmt3(Index, S1, S2, S3, t);
    return t;
}
void PGLangStrCheckOrder() {}
