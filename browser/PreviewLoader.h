#pragma once
// TPreviewLoader: decodes the preview's files on one worker thread, so that stepping through a
// folder never waits for a decoder on the GUI thread. The newest request wins: a pending one is
// replaced, a running decode of another file is abandoned, and results of older requests are
// dropped unseen. Results come back on the GUI thread through OnResult.
#include "image/PGraphic.h"
#include "platform/Message.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

// What tells a file's contents apart cheaply: its path, size and modification time.
struct TPreviewFileId {
    std::filesystem::path Path;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Modified {};
    bool operator==(const TPreviewFileId&) const = default;
};

class TPreviewResult : public platform::MessagePayload {
public:
    enum TKind {
        prImage,     // decoded: Image holds it
        prUnchanged, // the file shown already, unchanged on disk
        prNotAFile,  // missing, a folder, a device or a pipe
        prFailed,    // the file could not be read or decoded (no message for these)
        prError,     // anything else: Error holds it
    };
    TKind Kind = prFailed;
    QString Path;
    TPreviewFileId File;
    std::unique_ptr<TPixelGraphic> Image;
    std::exception_ptr Error;
};

class TPreviewLoader : public QObject {
    Q_OBJECT
public:
    // Decodes one file; stale() turns true once a newer request makes the work useless, and the
    // decoder should then stop early (what it returns is dropped).
    using TDecoder = std::function<std::unique_ptr<TPixelGraphic>(const std::filesystem::path& file,
                                                                  const std::function<bool()>& stale)>;
    // The message the worker posts its results with.
    static constexpr int kResultMessage = 0x400;

    // Without a decoder, files are read by the image library with read warnings ignored.
    explicit TPreviewLoader(QObject* parent = nullptr, TDecoder decoder = {});
    // Stops the worker and waits for it.
    ~TPreviewLoader() override;

    // Asks for path's preview; any older request becomes stale.
    void Request(const QString& path);
    // The file the preview shows now, which a request answers as unchanged without decoding.
    void SetShown(const TPreviewFileId& file);
    void ClearShown();
    // The background colour decoded images get.
    void SetBackGroundColor(TColor color);
    // A request is waiting or being worked on.
    bool Busy() const;

    // Each result of the newest request, on the GUI thread.
    std::function<void(TPreviewResult& result)> OnResult;

    // The image library's decoding of a file for a preview.
    static std::unique_ptr<TPixelGraphic> DecodeFile(const std::filesystem::path& file,
                                                     const std::function<bool()>& stale, TColor background);

protected:
    bool event(QEvent* event) override;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
    std::uint64_t delivered_ = 0;
};
