#pragma once
// The open and save dialogs for images: a file dialog with a panel on the right that previews
// the selected file (made by a worker thread) and shows up to four lines about it.
#include "image/PGraphic.h"
#include "imageui/PGFileDialogRules.h"
#include "platform/Message.h"
#include "platform/Thread.h"
#include "platform/Types.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QRect;
class QTimer;
class QWidget;
class TPreviewFileDialog;
class TPGOpenDialogHook;

enum TOpenOption : std::uint8_t {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
};

struct TOpenOptions {
    std::uint32_t Bits = 0;
    TOpenOptions() = default;
    TOpenOptions(std::initializer_list<TOpenOption> options) {
        for (TOpenOption o : options) Bits |= 1u << o;
    }
    bool Contains(TOpenOption o) const { return (Bits >> o) & 1u; }
    void Include(TOpenOption o) { Bits |= 1u << o; }
    void Exclude(TOpenOption o) { Bits &= ~(1u << o); }
    friend bool operator==(TOpenOptions, TOpenOptions) = default;
};

// The messages between the preview thread, the timer and the hook window.
constexpr int PGDialogMsgPreviewDone = 0x400;
constexpr int PGDialogMsgProgress = 0x401;
constexpr int PGDialogMsgStartPreview = 0x403;

// Loads a file and converts it for the screen, as the preview of the open and save dialogs.
class TCreateOpenSaveDialogPaintPGThread : public platform::Thread {
public:
    struct TRequest {
        std::string FileName;
        int MaxWidth = 0;
        int MaxHeight = 0;
        TStretchMode StretchMode = smPrecise;
        TPalette8BitSys24BitGraphic Palette24 = pOptimized252Sys16;
        TPalette8BitSys8BitGraphic Palette8 = pOptimized252Sys16;
        int ScreenBits = 24;
        std::uint64_t Generation = 0;
    };
    // The idle thread: does nothing when it runs.
    TCreateOpenSaveDialogPaintPGThread() = default;
    TCreateOpenSaveDialogPaintPGThread(platform::MessageTarget* target, TRequest request);
    // Stops the worker first, so an owner may simply free it.
    ~TCreateOpenSaveDialogPaintPGThread() override;

    // The preview of the request, for callers on the worker's own thread (tests).
    static std::unique_ptr<TPixelGraphic> MakePreview(const TRequest& request, const TPGProgressEvent& progress,
                                                      const std::function<bool()>& terminated,
                                                      int& step);

protected:
    void Execute() override;

private:
    bool doNothing_ = true;
    platform::MessageTarget* target_ = nullptr;
    TRequest request_;
};

class TPGOpenDialog : public QObject {
    Q_OBJECT

public:
    explicit TPGOpenDialog(QObject* owner = nullptr);
    ~TPGOpenDialog() override;

    // True when the user chose a file.
    virtual bool Execute();

    // ---- The class library's open-dialog properties ----
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    const std::vector<std::string>& Files() const { return files_; }
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& value) { filter_ = value; }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int value) { filterIndex_ = value; }
    const std::string& InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& value) { initialDir_ = value; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }

    // ---- Own properties ----
    TOpenOptions Options() const { return options_; }
    // ofShareAware is always on: a set without it is reported and corrected.
    void SetOptions(TOpenOptions value);
    bool UseDefaultFilter() const { return useDefaultFilter_; }
    void SetUseDefaultFilter(bool value) { useDefaultFilter_ = value; }
    TStretchMode StretchMode() const { return stretchMode_; }
    void SetStretchMode(TStretchMode value) { stretchMode_ = value; }
    TPalette8BitSys24BitGraphic Palette8BitSys24BitGraphic() const { return palette24_; }
    void SetPalette8BitSys24BitGraphic(TPalette8BitSys24BitGraphic value) { palette24_ = value; }
    TPalette8BitSys8BitGraphic Palette8BitSys8BitGraphic() const { return palette8_; }
    void SetPalette8BitSys8BitGraphic(TPalette8BitSys8BitGraphic value) { palette8_ = value; }
    bool ProgressClockVisible() const { return progressClockVisible_; }
    void SetProgressClockVisible(bool value) { progressClockVisible_ = value; }
    TColor ProgressClockBkColor() const { return progressClockBkColor_; }
    void SetProgressClockBkColor(TColor value) { progressClockBkColor_ = value; }
    TColor ProgressClockLineColor() const { return progressClockLineColor_; }
    void SetProgressClockLineColor(TColor value) { progressClockLineColor_ = value; }
    bool ShowInfo() const { return showInfo_; }
    void SetShowInfo(bool value) { showInfo_ = value; }

    // ---- Filter and format list ----
    // The lower-case extension of filter entry Index (1-based) or empty.
    virtual std::string GetFilterExtension(int Index);
    // The number of listed formats.
    virtual int GetFilterCount();
    virtual std::string BuildFilter();
    // The listed readers (open) or writers (save), sorted.
    virtual std::vector<TPGFormatEntry> GetFormatList();

    // ---- While the dialog runs (also for tests) ----
    TPreviewFileDialog* RunningDialog() const { return dialog_; }
    const TPixelGraphic* PreviewImage() const { return preview_.get(); }
    bool InfoValid() const { return infoValid_; }
    const TPGFileInfo& Info() const { return info_; }
    // Number of previews started (a thread made for a readable file).
    int PreviewsStarted() const { return previewsStarted_; }
    // The file path the dialog reports: the first selected file.
    std::string CurrentFilePath() const;

protected:
    // Runs the file dialog with the hook; save selects the platform's save dialog.
    bool RunDialog(bool save);
    bool save_ = false;

private:
    friend class TPGOpenDialogHook;
    // The hook notifications and messages.
    void InitDone();
    void SelChange();
    void TypeChange();
    void UpdateDefaultSuffix();
    void TimerFired();
    void StartPreview();
    void PreviewProgress(std::intptr_t wParam, int percent);
    void PreviewDone(std::uint64_t generation, std::unique_ptr<TPixelGraphic> image);
    void HookDestroyed();
    void StopPreviewThread();
    // Owner-drawn windows.
    void DrawPreview(QPainter& p, const QRect& client);
    void DrawInfo(QPainter& p, const QRect& client);

    std::string fileName_;
    std::vector<std::string> files_;
    std::string filter_;
    int filterIndex_ = 1;
    std::string initialDir_;
    std::string title_;
    TOpenOptions options_{ofHideReadOnly, ofShareAware};
    bool useDefaultFilter_ = true;
    TStretchMode stretchMode_ = smPrecise;
    TPalette8BitSys24BitGraphic palette24_ = pOptimized252Sys16;
    TPalette8BitSys8BitGraphic palette8_ = pOptimized252Sys16;
    bool progressClockVisible_ = true;
    TColor progressClockBkColor_;
    TColor progressClockLineColor_;
    bool showInfo_ = true;

    std::unique_ptr<TPixelGraphic> preview_;
    std::unique_ptr<TCreateOpenSaveDialogPaintPGThread> thread_;
    std::unique_ptr<platform::MessageTarget> target_;
    platform::GenerationCounter generation_;
    TPGFileInfo info_;
    bool infoValid_ = false;
    int previewsStarted_ = 0;
    // The progress clock shown in the preview window while it is made.
    bool clockShown_ = false;
    int clockStep_ = 1;
    int clockPercent_ = 0;
    QTimer* timer_;
    TPreviewFileDialog* dialog_ = nullptr;
    QPointer<TPGOpenDialogHook> hook_;
};

class TPGSaveDialog : public TPGOpenDialog {
    Q_OBJECT

public:
    explicit TPGSaveDialog(QObject* owner = nullptr);
    bool Execute() override;
    std::string GetFilterExtension(int Index) override;
    int GetFilterCount() override;
    std::string BuildFilter() override;
    std::vector<TPGFormatEntry> GetFormatList() override;
};
