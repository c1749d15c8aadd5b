// The "GIF Image" clipboard data: the stream as image/gif plus the first frame as an image.
#include "image/gif/GIFImage.h"
#include "image/qt/GifClipboard.h"

#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

TEST(GifClipboard, StreamAndImageRoundTrip) {
    TGIFImage gif;
    TGIFBitmap bmp(3, 2, TGIFPixelFormat::pf8bit);
    bmp.SetPalette({{10, 20, 30}, {200, 100, 50}});
    bmp.ScanLine(1)[2] = 1;
    gif.Assign(bmp);
    gif.Add(bmp); // two frames: only the stream keeps both
    QMimeData data;
    SaveGIFToMimeData(gif, data);
    EXPECT_TRUE(data.hasFormat("image/gif"));
    ASSERT_TRUE(data.hasImage());
    const QImage img = qvariant_cast<QImage>(data.imageData());
    EXPECT_EQ(img.pixel(2, 1), qRgb(200, 100, 50));
    EXPECT_EQ(img.pixel(0, 0), qRgb(10, 20, 30));

    TGIFImage back;
    ASSERT_TRUE(LoadGIFFromMimeData(back, data));
    EXPECT_EQ(back.Images().size(), 2u);
    EXPECT_EQ(back.Images()[0]->Data(), gif.Images()[0]->Data());

    QMimeData onlyImage;
    onlyImage.setImageData(img);
    TGIFImage fromImage;
    ASSERT_TRUE(LoadGIFFromMimeData(fromImage, onlyImage));
    ASSERT_EQ(fromImage.Images().size(), 1u);
    EXPECT_EQ(fromImage.GetWidth(), 3);
    QMimeData empty;
    EXPECT_FALSE(LoadGIFFromMimeData(fromImage, empty));
}

} // namespace
