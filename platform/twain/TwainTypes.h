/*
 * Declares the TWAIN structures, codes and entry-point type that pass through DSM_Entry, packed on
 * 2-byte boundaries as the standard lays them out. A capability reaches its container through a
 * TW_HANDLE whose block holds a TW_ONEVALUE, TW_RANGE or TW_ENUMERATION, as ConType says. FIX32
 * numbers are signed 16.16 fixed point, with helpers that turn them into doubles and into the
 * 32-bit item fields of those containers.
 */
#pragma once
// The TWAIN structures and constants the acquisition code speaks, with the standard's values
// (there is no twain.h on Debian). Handles are our own memory blocks (TwainAlloc/TwainFree).
#include <cstddef>
#include <cstdint>

namespace twain {

using TW_INT8 = std::int8_t;
using TW_INT16 = std::int16_t;
using TW_INT32 = std::int32_t;
using TW_UINT8 = std::uint8_t;
using TW_UINT16 = std::uint16_t;
using TW_UINT32 = std::uint32_t;
using TW_BOOL = std::uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_STR32 = char[34];

#pragma pack(push, 2)
// The value is Whole + Frac/65536, with Whole the floor, so -1.5 is Whole -2 and Frac 32768.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};
struct TW_VERSION {
    TW_UINT16 MajorNum, MinorNum, Language, Country;
    TW_STR32 Info;
};
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor, ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer, ProductFamily, ProductName;
};
struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};
// Item carries any item type in 32 bits; a FIX32 goes in through Fix32Bits and comes out through
// Fix32FromBits.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
};
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue, MaxValue, StepSize, DefaultValue, CurrentValue;
};
// ItemList[1] stands for NumItems items of ItemType laid out after the header, so a container
// block is larger than sizeof(TW_ENUMERATION), and both indexes count items into that list.
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems, CurrentIndex, DefaultIndex;
    TW_UINT8 ItemList[1];
};
struct TW_IMAGEINFO {
    TW_FIX32 XResolution, YResolution;
    TW_INT32 ImageWidth, ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};
struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 EOJ;
};
struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};
// pEvent is the application's event handed in with MSG_PROCESSEVENT, and TWMessage carries back a
// source's message such as MSG_XFERREADY.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};
struct TW_FRAME {
    TW_FIX32 Left, Top, Right, Bottom;
};
struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber, PageNumber, FrameNumber;
};
#pragma pack(pop)

using DSMENTRYPROC = TW_UINT16 (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                   TW_UINT16 msg, TW_MEMREF data);

// Data groups, argument types and messages.
constexpr TW_UINT32 DG_CONTROL = 1, DG_IMAGE = 2;
constexpr TW_UINT16 DAT_CAPABILITY = 1, DAT_EVENT = 2, DAT_IDENTITY = 3, DAT_PARENT = 4, DAT_PENDINGXFERS = 5,
                    DAT_STATUS = 8, DAT_USERINTERFACE = 9, DAT_IMAGEINFO = 0x0101, DAT_IMAGELAYOUT = 0x0102,
                    DAT_IMAGENATIVEXFER = 0x0104;
// The high byte groups the messages: 0x3xx for the manager, 0x4xx for sources and 0x5xx for the
// user interface.
constexpr TW_UINT16 MSG_GET = 1, MSG_GETCURRENT = 2, MSG_GETDEFAULT = 3, MSG_GETFIRST = 4, MSG_GETNEXT = 5,
                    MSG_SET = 6, MSG_RESET = 7, MSG_XFERREADY = 0x101, MSG_CLOSEDSREQ = 0x102,
                    MSG_OPENDSM = 0x301, MSG_CLOSEDSM = 0x302, MSG_OPENDS = 0x401, MSG_CLOSEDS = 0x402,
                    MSG_USERSELECT = 0x403, MSG_DISABLEDS = 0x501, MSG_ENABLEDS = 0x502,
                    MSG_PROCESSEVENT = 0x601, MSG_ENDXFER = 0x701;
// Return and condition codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
                    TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7;
constexpr TW_UINT16 TWCC_SUCCESS = 0, TWCC_BUMMER = 1, TWCC_LOWMEMORY = 2, TWCC_NODS = 3, TWCC_MAXCONNECTIONS = 4,
                    TWCC_OPERATIONERROR = 5, TWCC_BADCAP = 6, TWCC_BADPROTOCOL = 9, TWCC_BADVALUE = 10,
                    TWCC_SEQERROR = 11;
// Containers and item types.
constexpr TW_UINT16 TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6;
// Item widths in bytes, from the typedefs above, are 1, 2, 4, 1, 2 and 4, then 2 for BOOL and 4
// for FIX32.
constexpr TW_UINT16 TWTY_INT8 = 0, TWTY_INT16 = 1, TWTY_INT32 = 2, TWTY_UINT8 = 3, TWTY_UINT16 = 4,
                    TWTY_UINT32 = 5, TWTY_BOOL = 6, TWTY_FIX32 = 7;
// Capabilities.
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001, CAP_INDICATORS = 0x100b, ICAP_PIXELTYPE = 0x0101, ICAP_UNITS = 0x0102,
                    ICAP_LIGHTPATH = 0x111e, ICAP_ORIENTATION = 0x1110, ICAP_XRESOLUTION = 0x1118,
                    ICAP_YRESOLUTION = 0x1119, ICAP_PIXELFLAVOR = 0x111f, ICAP_BITDEPTH = 0x112b,
                    ICAP_BITDEPTHREDUCTION = 0x112c;
// Capability values.
constexpr TW_UINT16 TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3;
constexpr TW_UINT16 TWUN_INCHES = 0, TWUN_CENTIMETERS = 1, TWUN_PICAS = 2, TWUN_POINTS = 3, TWUN_TWIPS = 4,
                    TWUN_PIXELS = 5;
constexpr TW_UINT16 TWBR_THRESHOLD = 0, TWBR_HALFTONE = 1, TWBR_CUSTHALFTONE = 2, TWBR_DIFFUSION = 3;
constexpr TW_UINT16 TWLP_REFLECTIVE = 0, TWLP_TRANSMISSIVE = 1;
// Chocolate means that zero is the darkest value; vanilla means that zero is the lightest.
constexpr TW_UINT16 TWPF_CHOCOLATE = 0, TWPF_VANILLA = 1;

// FIX32 from and to a number.
inline double Fix32ToDouble(TW_FIX32 f) { return f.Whole + f.Frac / 65536.0; }
TW_FIX32 DoubleToFix32(double v);
// Whole goes in the low half and Frac in the high half. Whole is cast through uint16 so that a
// negative value does not sign-extend over Frac, and 1.5 packs to 0x80000001.
inline TW_UINT32 Fix32Bits(TW_FIX32 f) { return TW_UINT32(std::uint16_t(f.Whole)) | (TW_UINT32(f.Frac) << 16); }
inline TW_FIX32 Fix32FromBits(TW_UINT32 v) { return {TW_INT16(v & 0xFFFF), TW_UINT16(v >> 16)}; }

// The memory blocks behind TW_HANDLE: containers and transferred images.
TW_HANDLE TwainAlloc(std::size_t size);
// TwainSize and TwainLock return 0 and null for a null handle, and the locked pointer stays valid
// until TwainFree, with no unlock step.
void TwainFree(TW_HANDLE handle);
std::size_t TwainSize(TW_HANDLE handle);
void* TwainLock(TW_HANDLE handle);

} // namespace twain
