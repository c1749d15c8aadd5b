/*
 * Runs preview decoding on one worker thread fed through a single pending slot. Request takes a
 * new generation and either retargets the decode already running for the same path or replaces the
 * pending job; the worker moves that job into running_, checks the file and decodes with a stale
 * callback that abandons the job once its generation is outdated or the thread stops. Finished
 * results are posted only while current, and event() on the GUI thread checks again, records the
 * delivered generation that Busy compares with, and calls OnResult. The mutex guards pending_,
 * running_, shown_ and background_.
 */
#include "browser/PreviewLoader.h"

#include "image/MessageTable.h"
#include "image/gif/GIFException.h"
#include "platform/Exception.h"
#include "platform/Thread.h"
#include "platform/qt/PostMessage.h"

#include <QFile>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

// Generation can be rewritten by Request while this job is running, when the same path is asked
// for again.
struct TJob {
    QString Path;
    std::uint64_t Generation = 0;
    // Set once the decoder was told to stop: what it returns then is incomplete.
    bool Abandoned = false;
};

// The path goes through QFile::encodeName, so it is in the local 8-bit file name encoding.
std::filesystem::path LocalPath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

} // namespace

class TPreviewLoader::Worker : public platform::Thread {
public:
    Worker(QObject* receiver, TDecoder decoder) : receiver_(receiver), decoder_(std::move(decoder)) {}
    ~Worker() override { Stop(); }

    // Terminate is set under the mutex so that NextJob's wait cannot check its condition between
    // the flag and the notify and miss the wake-up; only then is the thread waited for.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            Terminate();
        }
        wake_.notify_all();
        WaitFor();
    }

    std::uint64_t Request(const QString& path) {
        std::uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            // Taken under the same lock that changes pending_ and running_, so the newest
            // generation always belongs to the job that answers it.
            generation = generations_.Next();
            if (running_ && !running_->Abandoned && running_->Path == path) {
                // The file being decoded is asked for again: that decode serves the newer request.
                running_->Generation = generation;
                // A different file still waiting is dropped: the running decode now answers the
                // newest request.
                pending_.reset();
            } else {
                pending_ = TJob {path, generation};
            }
        }
        wake_.notify_one();
        return generation;
    }

    bool IsCurrent(std::uint64_t generation) const { return generations_.IsCurrent(generation); }
    std::uint64_t Current() const { return generations_.Current(); }

    void SetShown(std::optional<TPreviewFileId> file) {
        std::lock_guard lock(mutex_);
        shown_ = std::move(file);
    }
    void SetBackGroundColor(TColor color) {
        std::lock_guard lock(mutex_);
        background_ = color;
    }

protected:
    void Execute() override {
        while (auto job = NextJob()) {
            std::unique_ptr<TPreviewResult> result = Work(*job);
            std::uint64_t generation;
            bool abandoned;
            {
                std::lock_guard lock(mutex_);
                generation = running_->Generation;
                abandoned = running_->Abandoned;
                running_.reset();
            }
            // Results of abandoned or outdated jobs are thrown away here; a request arriving after
            // the post is caught again in event().
            if (!abandoned && !Terminated() && IsCurrent(generation))
                platform::PostMessage(receiver_, kResultMessage, 0, std::move(result), generation);
        }
    }

private:
    // Waits for a request; none once the loader stops.
    std::optional<TJob> NextJob() {
        std::unique_lock lock(mutex_);
        // The condition guards against spurious wake-ups; a stop wins over a waiting job.
        wake_.wait(lock, [this] { return pending_ || Terminated(); });
        if (Terminated()) return std::nullopt;
        // running_ is set before the lock is released, so Request can see which file is being
        // decoded and retarget it; it stays set until Execute reads its final generation.
        running_ = std::move(pending_);
        pending_.reset();
        return running_;
    }

    bool Stale() {
        std::lock_guard lock(mutex_);
        // Abandoned never turns back to false, so once a decode is told to stop, Request will not
        // retarget that job and queues a new one instead.
        if (Terminated() || !IsCurrent(running_->Generation)) running_->Abandoned = true;
        return running_->Abandoned;
    }

    std::unique_ptr<TPreviewResult> Work(const TJob& job) {
        auto result = std::make_unique<TPreviewResult>();
        result->Path = job.Path;
        const std::filesystem::path file = LocalPath(job.Path);
        std::error_code ec;
        // Only regular files (links followed): opening a pipe or a device could block for ever.
        if (job.Path.isEmpty() || !std::filesystem::is_regular_file(file, ec)) {
            result->Kind = TPreviewResult::prNotAFile;
            return result;
        }
        // With ec, a failing size or time query yields the standard error values instead of an
        // exception; such an id can still compare equal to the shown one.
        result->File = {file, std::filesystem::file_size(file, ec), std::filesystem::last_write_time(file, ec)};
        TColor background;
        {
            std::lock_guard lock(mutex_);
            // Same path, size and modification time as the shown file: no decode. The background
            // is read under the same lock, so the decode uses one value throughout.
            if (shown_ && *shown_ == result->File) {
                result->Kind = TPreviewResult::prUnchanged;
                return result;
            }
            background = background_;
        }
        try {
            const auto stale = [this] { return Stale(); };
            // A supplied decoder gets no background colour; only DecodeFile uses it.
            result->Image = decoder_ ? decoder_(file, stale) : DecodeFile(file, stale, background);
            result->Kind = result->Image ? TPreviewResult::prImage : TPreviewResult::prFailed;
        } catch (const EPixelGraphic&) {
            result->Kind = TPreviewResult::prFailed;
        } catch (const platform::EStreamError&) {
            result->Kind = TPreviewResult::prFailed;
        } catch (const GIFException&) {
            // A broken GIF is as unreadable as any other broken picture: its reader passes the GIF
            // classes' own errors through.
            result->Kind = TPreviewResult::prFailed;
        } catch (...) {
            // The exception is kept, so the GUI thread can report or rethrow it from the result.
            result->Kind = TPreviewResult::prError;
            result->Error = std::current_exception();
        }
        return result;
    }

    QObject* receiver_;
    TDecoder decoder_;
    platform::GenerationCounter generations_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<TJob> pending_;
    std::optional<TJob> running_;
    std::optional<TPreviewFileId> shown_;
    TColor background_ = TColor(0);
};

TPreviewLoader::TPreviewLoader(QObject* parent, TDecoder decoder)
    : QObject(parent), worker_(std::make_unique<Worker>(this, std::move(decoder))) {
    worker_->Resume();
}

// The thread is stopped and joined in the destructor body, while the loader it posts to still
// exists as a whole.
TPreviewLoader::~TPreviewLoader() { worker_->Stop(); }

void TPreviewLoader::Request(const QString& path) { worker_->Request(path); }

void TPreviewLoader::SetShown(const TPreviewFileId& file) { worker_->SetShown(file); }

void TPreviewLoader::ClearShown() { worker_->SetShown(std::nullopt); }

void TPreviewLoader::SetBackGroundColor(TColor color) { worker_->SetBackGroundColor(color); }

// Compares the last delivered generation with the newest issued one: after requests 1 to 3 and
// delivery of 3 it is false. Unchanged and not-a-file results count as delivered too.
bool TPreviewLoader::Busy() const { return delivered_ != worker_->Current(); }

std::unique_ptr<TPixelGraphic> TPreviewLoader::DecodeFile(const std::filesystem::path& file,
                                                          const std::function<bool()>& stale, TColor background) {
    auto image = std::make_unique<TPixelGraphic>();
    // A warning box from this thread would wait for a GUI thread that may be waiting for us.
    image->SetReadWarningAction(pgwaIgnore);
    image->SetBackGroundColor(background);
    // The progress callback turns stale() into the library's abort flag. It captures stale by
    // reference, so it is cleared right after loading.
    image->OnProgress = [&stale](TPixelGraphic*, int, int, bool& abort) { abort = stale(); };
    image->LoadFromFile(file);
    image->OnProgress = nullptr;
    // A load cut short by a newer request, or one that left the image empty, yields null, which
    // Work reports as prFailed.
    if (stale() || image->GetEmpty()) return nullptr;
    return image;
}

bool TPreviewLoader::event(QEvent* event) {
    if (event->type() != platform::MessageEventType(kResultMessage)) return QObject::event(event);
    auto* message = static_cast<platform::MessageEvent*>(event);
    // A result overtaken by a newer request while queued is swallowed without reaching OnResult.
    if (!worker_->IsCurrent(message->Generation())) return true;
    std::unique_ptr<TPreviewResult> result = message->TakePayloadAs<TPreviewResult>();
    if (!result) return true;
    // Recorded before OnResult, so Busy reads false inside the callback unless the callback itself
    // makes a new request.
    delivered_ = message->Generation();
    if (OnResult) OnResult(*result);
    return true;
}
