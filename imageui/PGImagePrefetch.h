#pragma once
// The image a program was started with, read on a worker while the program builds its windows.
// The display control's first load takes the result instead of reading the file again, so the
// start-up work and the decoding overlap and the file is still decoded only once.
#include "image/PGraphic.h"

#include <QString>

#include <memory>

class TPGImagePrefetchThread;

class TPGImagePrefetch {
public:
    // Starts reading FileName (image index 0); an empty name starts nothing. One at a time per
    // process: a second prefetch while one is alive starts nothing either.
    explicit TPGImagePrefetch(const QString& FileName);
    // Stops the worker (a decode in progress is abandoned) and frees an image nobody took.
    ~TPGImagePrefetch();
    TPGImagePrefetch(const TPGImagePrefetch&) = delete;
    TPGImagePrefetch& operator=(const TPGImagePrefetch&) = delete;

    // Blocks until the worker is done, for callers that must order something after the read.
    void WaitForRead();

    // The first load of the process ends the prefetch. It gets the image read ahead when that
    // was FileName, the file is still the one read, the reading raised nothing (a warning
    // counts as failure: the caller's own load shows it under its warning action) and it used
    // this background colour. Otherwise null: the caller reads the file itself. Waits for the
    // worker when it has the file asked for; stops it otherwise.
    static std::unique_ptr<TPixelGraphic> Take(const QString& FileName, TColor BackGroundColor);

private:
    std::unique_ptr<TPGImagePrefetchThread> thread_;
};
