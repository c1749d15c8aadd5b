// The open and save dialogs driven as a user would: a folder of fixtures, files selected in the
// list, the preview and information that follow, the extension rules of the save dialog.
#include "imageui/PGOpenDialog.h"

#include "image/FileFormatReaderWriter.h"
#include "imageui/PreviewFileDialog.h"
#include "platform/MessageBox.h"
#include "tests/common/TestSupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;

void MakeBmp(const fs::path& file, int width, int height) {
    TPixelGraphic g;
    g.SetFormat(width, height, pf24Bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) g.SetPixel(x, y, ColorValue(RGB(x * 255 / width, y * 255 / height, 128)));
    g.SaveToFile(file);
}

// A folder with two bitmaps of different sizes.
fs::path Fixtures() {
    // create_directories does nothing when the folder exists, so every test can call Fixtures
    // again.
    const fs::path dir = qvtest::TestDir() / "pictures";
    fs::create_directories(dir);
    MakeBmp(dir / "a.bmp", 64, 48);
    MakeBmp(dir / "b.bmp", 30, 20);
    return dir;
}

// Finds the file list by its Qt object name; returns null when the dialog has no such child.
QListView* ListView(TPreviewFileDialog& d) { return d.FileDialog()->findChild<QListView*>("listView"); }

// The list can fill after the dialog appears, so this polls up to 5000 ms until the root holds at
// least rows entries.
bool WaitForListing(TPreviewFileDialog& d, int rows) {
    return QTest::qWaitFor(
        [&] {
            QListView* list = ListView(d);
            return list && list->model()->rowCount(list->rootIndex()) >= rows;
        },
        5000);
}

// Selects the named files in the list as a click and ctrl-clicks would.
void SelectInList(TPreviewFileDialog& d, const std::vector<std::string>& names) {
    QListView* list = ListView(d);
    QItemSelectionModel* sel = list->selectionModel();
    bool first = true;
    for (const std::string& name : names) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString().toStdString() != name) continue;
            // The first match replaces any selection and later matches add to it; names not found
            // in the list are skipped.
            sel->select(index, (first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                                   QItemSelectionModel::Rows);
            first = false;
        }
    }
}

// Runs body on the dialog once it is up; body ends it (accept or reject).
bool RunWith(TPGOpenDialog& dialog, std::function<void(TPreviewFileDialog&)> body) {
    // A zero-delay timer fires only once Execute has entered its modal loop, which is why the body
    // runs from here.
    QTimer::singleShot(0, [&] {
        const bool up = QTest::qWaitFor([&] { return dialog.RunningDialog() && dialog.RunningDialog()->isVisible(); });
        EXPECT_TRUE(up);
        // A dialog that never became visible skips the body, and the failed EXPECT reports it.
        if (up) body(*dialog.RunningDialog());
        // A body that stopped at a failed assertion still ends the dialog.
        if (dialog.RunningDialog() && dialog.RunningDialog()->isVisible()) dialog.RunningDialog()->reject();
    });
    // Returns whether the dialog was accepted; the lambda's references stay valid because Execute
    // does not return before it runs.
    return dialog.Execute();
}

TEST(DialogOpenSave, SelectedFileGetsInformationAndPreview) {
    const fs::path dir = Fixtures();
    TPGOpenDialog dialog;
    dialog.SetInitialDir(dir.string());
    const bool ok = RunWith(dialog, [&](TPreviewFileDialog& d) {
        ASSERT_TRUE(WaitForListing(d, 2));
        SelectInList(d, {"a.bmp"});
        // FilePath follows the list selection without an accept.
        EXPECT_EQ(d.FilePath(), (dir / "a.bmp").string());
        // The preview loads in the background, so the test waits up to five seconds for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.PreviewImage() != nullptr; }, 5000));
        EXPECT_TRUE(dialog.InfoValid());
        EXPECT_EQ(dialog.Info().Description, "Bitmap");
        EXPECT_EQ(dialog.Info().Width, 64);
        EXPECT_EQ(dialog.Info().Height, 48);
        EXPECT_EQ(dialog.Info().BitCount, 24);
        EXPECT_EQ(dialog.PreviewImage()->GetWidth(), 64);
        EXPECT_EQ(dialog.PreviewImage()->GetHeight(), 48);

        // Another selection drops the shown preview at once.
        SelectInList(d, {"b.bmp"});
        // The old preview and information go before the new file's preview arrives, so a stale
        // image is never shown for the new name.
        EXPECT_EQ(dialog.PreviewImage(), nullptr);
        EXPECT_FALSE(dialog.InfoValid());
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.PreviewImage() != nullptr; }, 5000));
        EXPECT_EQ(dialog.PreviewImage()->GetWidth(), 30);
        d.reject();
    });
    EXPECT_FALSE(ok);
    // Closing the window also frees the preview.
    EXPECT_EQ(dialog.PreviewImage(), nullptr); // freed with the window
}

TEST(DialogOpenSave, QuickSelectionsStartOnePreviewAfterTheLast) {
    const fs::path dir = Fixtures();
    TPGOpenDialog dialog;
    dialog.SetInitialDir(dir.string());
    RunWith(dialog, [&](TPreviewFileDialog& d) {
        ASSERT_TRUE(WaitForListing(d, 2));
        SelectInList(d, {"a.bmp"});
        SelectInList(d, {"b.bmp"});
        SelectInList(d, {"a.bmp"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.PreviewImage() != nullptr; }, 5000));
        // The extra 300 ms would let any preview started late for an earlier selection be counted.
        QTest::qWait(300);
        // Three quick selections must start only one preview, and it must be for the last one,
        // a.bmp.
        EXPECT_EQ(dialog.PreviewsStarted(), 1);
        EXPECT_EQ(dialog.PreviewImage()->GetWidth(), 64);
        d.reject();
    });
}

TEST(DialogOpenSave, SeveralSelectedFilesPreviewTheFirstAndAreAllReturned) {
    const fs::path dir = Fixtures();
    TPGOpenDialog dialog;
    dialog.SetInitialDir(dir.string());
    TOpenOptions options = dialog.Options();
    options.Include(ofAllowMultiSelect);
    dialog.SetOptions(options);
    std::string first;
    const bool ok = RunWith(dialog, [&](TPreviewFileDialog& d) {
        ASSERT_TRUE(WaitForListing(d, 2));
        SelectInList(d, {"b.bmp", "a.bmp"});
        ASSERT_EQ(d.SelectedFiles().size(), 2u);
        first = d.SelectedFiles().front();
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.PreviewImage() != nullptr; }, 5000));
        // Which file SelectedFiles lists first is not fixed here, so the width expected follows
        // whichever it is.
        EXPECT_EQ(dialog.PreviewImage()->GetWidth(), first == (dir / "a.bmp").string() ? 64 : 30);
        // Accepting through the meta-object goes through QFileDialog's own accept handling, as
        // pressing the button would.
        QMetaObject::invokeMethod(d.FileDialog(), "accept");
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(dialog.Files().size(), 2u);
    // FileName is the first of the returned files.
    EXPECT_EQ(dialog.FileName(), dialog.Files().front());
}

TEST(DialogOpenSave, OptionsWithoutShareAwareAreReportedAndCorrected) {
    std::vector<std::string> shown;
    // The hook records each message box text and answers OK, so no real box blocks the test.
    const auto previous = platform::SetMessageBoxHook([&](const std::string& text, const std::string&, platform::MsgBoxButtons) {
        shown.push_back(text);
        return platform::MsgBoxResult::OK;
    });
    TPGOpenDialog dialog;
    EXPECT_EQ(dialog.Options(), (TOpenOptions{ofHideReadOnly, ofShareAware}));
    dialog.SetOptions(TOpenOptions{ofAllowMultiSelect});
    // Options lacking ofShareAware get it added back, and the message is shown once.
    EXPECT_EQ(dialog.Options(), (TOpenOptions{ofAllowMultiSelect, ofShareAware}));
    dialog.SetOptions(TOpenOptions{ofShareAware});
    // Restores the hook that was in place before, so later tests see their normal message boxes.
    platform::SetMessageBoxHook(previous);
    // Setting options that already include ofShareAware shows nothing, so only one message is
    // counted.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "TPGOpenDialog.Options and TPGSaveDialog.Options must include ofShareAware!");
}

TEST(DialogOpenSave, OpenFilterComesFromTheListedReaders) {
    TPGOpenDialog dialog;
    const std::string filter = dialog.BuildFilter();
    // The filter is '|'-separated description and pattern pairs, starting with a combined entry of
    // every reader's patterns.
    EXPECT_EQ(filter.rfind("Image files|*.bmp; *.dib; ", 0), 0u) << filter;
    EXPECT_NE(filter.find("|BMP - Bitmap|*.bmp|"), std::string::npos);
    EXPECT_EQ(filter.substr(filter.size() - 14), "|All files|*.*");
    // Filter indices count from 1: entry 1 is the combined one with no single extension, and entry
    // 2 is the bitmap entry.
    EXPECT_EQ(dialog.GetFilterExtension(2), "bmp");
    EXPECT_EQ(dialog.GetFilterExtension(1), "");
}

TEST(DialogOpenSave, SaveAppendsTheTypesExtensionOnlyWhenAccepted) {
    const fs::path dir = Fixtures();
    TPGSaveDialog dialog;
    dialog.SetFileName((dir / "photo").string());
    EXPECT_FALSE(RunWith(dialog, [](TPreviewFileDialog& d) { d.reject(); }));
    // A rejected dialog leaves the name as given, without an extension.
    EXPECT_EQ(dialog.FileName(), (dir / "photo").string());

    const bool ok = RunWith(dialog, [](TPreviewFileDialog& d) { QMetaObject::invokeMethod(d.FileDialog(), "accept"); });
    ASSERT_TRUE(ok);
    // On accept, the extension of the selected filter is appended to the typed name.
    EXPECT_EQ(dialog.FileName(), (dir / "photo").string() + "." + dialog.GetFilterExtension(dialog.FilterIndex()));
}

TEST(DialogOpenSave, ChoosingAnotherTypeChangesTheNamesExtension) {
    TPGSaveDialog probe;
    const auto writers = probe.GetFormatList();
    // Changing type needs at least two writers to choose between.
    if (writers.size() < 2) GTEST_SKIP() << "needs two listed writers";
    const fs::path dir = Fixtures();
    TPGSaveDialog dialog;
    dialog.SetFileName((dir / "photo").string());
    RunWith(dialog, [&](TPreviewFileDialog& d) {
        auto* combo = d.FileDialog()->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(1);
        // Setting the index alone does not emit activated, so the signals a user's choice would
        // send are emitted by hand.
        emit combo->activated(1);
        emit combo->textActivated(combo->itemText(1)); // what QFileDialog turns into filterSelected
        EXPECT_EQ(d.FileNameText(), "photo." + writers[1].Extension);
        // A name already carrying another type's extension must have it replaced, not have a
        // second one appended.
        d.SetFileNameText("photo.bmp");
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        emit combo->textActivated(combo->itemText(1)); // what QFileDialog turns into filterSelected
        EXPECT_EQ(d.FileNameText(), "photo." + writers[1].Extension);
        d.reject();
    });
}

} // namespace
