#include "imageui/PGImagePrefetch.h"

#include "platform/Thread.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>

namespace {

// What tells one file from its replacement: a rename over it, or a write into it.
struct TFileIdentity {
    dev_t Device;
    ino_t Inode;
    off_t Size;
    timespec Modified;

    bool operator==(const TFileIdentity& o) const {
        return Device == o.Device && Inode == o.Inode && Size == o.Size && Modified.tv_sec == o.Modified.tv_sec &&
               Modified.tv_nsec == o.Modified.tv_nsec;
    }
};

std::optional<TFileIdentity> IdentifyFile(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return TFileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The colour the worker's image clears to: the display control's default.
constexpr TColor kPrefetchBackground = TColor(0);

std::mutex prefetchMutex;
TPGImagePrefetch* activePrefetch = nullptr;

} // namespace

class TPGImagePrefetchThread : public platform::Thread {
public:
    explicit TPGImagePrefetchThread(QString name) : name_(std::move(name)), file_(name_.toStdString()) {}
    ~TPGImagePrefetchThread() override {
        Terminate();
        WaitFor();
    }

    const QString& Name() const { return name_; }

    // After WaitFor: the image, when the file read is still there unchanged.
    std::unique_ptr<TPixelGraphic> TakeResult() {
        if (!image_ || !identity_ || !(IdentifyFile(file_) == identity_)) return nullptr;
        image_->OnProgress = nullptr;
        return std::move(image_);
    }

protected:
    void Execute() override {
        try {
            const std::optional<TFileIdentity> before = IdentifyFile(file_);
            if (!before) return;
            auto image = std::make_unique<TPixelGraphic>();
            // No message box may open off the GUI thread: a warning fails here instead.
            image->SetReadWarningAction(pgwaRaise);
            image->SetBackGroundColor(kPrefetchBackground);
            image->OnProgress = [this](TPixelGraphic*, int, int, bool& abort) { abort = Terminated(); };
            image->LoadFromFileIndex(file_, 0);
            if (Terminated() || !(IdentifyFile(file_) == before)) return;
            identity_ = before;
            image_ = std::move(image);
        } catch (...) {
            // The caller's own load reads the file again and reports what went wrong.
        }
    }

private:
    const QString name_;
    const std::filesystem::path file_;
    std::unique_ptr<TPixelGraphic> image_;
    std::optional<TFileIdentity> identity_;
};

TPGImagePrefetch::TPGImagePrefetch(const QString& FileName) {
    if (FileName.isEmpty()) return;
    const std::lock_guard lock(prefetchMutex);
    if (activePrefetch) return;
    activePrefetch = this;
    thread_ = std::make_unique<TPGImagePrefetchThread>(FileName);
    thread_->Resume();
}

TPGImagePrefetch::~TPGImagePrefetch() {
    const std::lock_guard lock(prefetchMutex);
    if (activePrefetch == this) activePrefetch = nullptr;
    thread_.reset();
}

void TPGImagePrefetch::WaitForRead() {
    const std::lock_guard lock(prefetchMutex);
    if (thread_) thread_->WaitFor();
}

std::unique_ptr<TPixelGraphic> TPGImagePrefetch::Take(const QString& FileName, TColor BackGroundColor) {
    std::unique_ptr<TPGImagePrefetchThread> thread;
    {
        const std::lock_guard lock(prefetchMutex);
        if (!activePrefetch) return nullptr;
        thread = std::move(activePrefetch->thread_);
    }
    if (!thread || thread->Name() != FileName || BackGroundColor != kPrefetchBackground) return nullptr;
    thread->WaitFor();
    return thread->TakeResult();
}
