#pragma once
// The "GIF Image" clipboard format on Linux: the whole GIF stream as MIME image/gif, offered
// together with the composed first frame as an ordinary image.
class QMimeData;
class TGIFImage;

inline constexpr const char* GIFClipboardFormatName = "GIF Image";
inline constexpr const char* GIFClipboardMimeType = "image/gif";

void SaveGIFToMimeData(TGIFImage& Image, QMimeData& Data);
// Takes image/gif when present, else an image (as the only frame); false when neither is there.
bool LoadGIFFromMimeData(TGIFImage& Image, const QMimeData& Data);

void SaveGIFToClipboard(TGIFImage& Image);
bool LoadGIFFromClipboard(TGIFImage& Image);
