#pragma once
// A file dialog that can host a panel: Qt's own (non-native) file dialog embedded on the left and
// a caller's panel on the right. Linux file choosers cannot take a preview panel, so this stands
// in for the explorer-style dialog with a hook: it reports init done, selection change and type
// change, answers the current file and folder paths and sets the file name text.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QFileDialog;

class TPreviewFileDialog : public QDialog {
    Q_OBJECT

public:
    enum TMode { dmOpen, dmSave };
    TPreviewFileDialog(TMode mode, QWidget* parent = nullptr);

    // The panel goes to the right of the file list; the dialog takes ownership.
    void SetPanel(QWidget* panel);
    QFileDialog* FileDialog() const { return files_; }

    // "description|masks|..." (masks joined by ";"); index is 1-based.
    void SetFilter(const std::string& filter, int index);
    int FilterIndex() const;
    void SetMultiSelect(bool on);
    void SetFileMustExist(bool on);
    void SetOverwritePrompt(bool on);
    void SetInitialDir(const std::string& folder);
    void SetFileNameText(const std::string& text);
    std::string FileNameText() const;

    // The first selected (or typed) file with its folder; empty when there is none.
    std::string FilePath() const;
    std::string FolderPath() const;
    // Every chosen file, as the dialog returns them after OK.
    std::vector<std::string> SelectedFiles() const;

    // A size in dialog units in pixels of this dialog's font.
    QSize DialogUnits(int x, int y) const;
    QPoint DialogUnitsPoint(int x, int y) const;

    // The hook notifications.
    std::function<void()> OnInitDone;
    std::function<void()> OnSelChange;
    std::function<void()> OnTypeChange;
    // Sent once when the dialog's window goes away.
    std::function<void()> OnDestroy;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Notify(const std::function<void()>& f) {
        if (f) f();
    }

    QFileDialog* files_;
    QWidget* panel_ = nullptr;
    std::vector<std::string> masks_;
    bool initDone_ = false;
    bool destroyed_ = false;
};
