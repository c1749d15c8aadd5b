// Drag and drop with other programs through text/uri-list, between real processes under Xvfb.
#include "shell/NsShellList.h"
#include "shell/ShellStartup.h"
#include "shell/ShellDragDrop.h"

#include "platform/shell/DataFormats.h"
#include "platform/shell/ShellFolder.h"
#include "tests/common/XSession.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace platform::shell;

namespace {

QApplication* MakeApp() {
    // Static, since QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "qvtest-helper";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

void Place(QWidget& w, const char* title, int x) {
    w.setWindowTitle(title);
    // Every helper window gets the same size and top; only x differs, 40 for sources and 420 for
    // targets, so the two windows sit side by side.
    w.setGeometry(x, 60, 300, 200);
    w.show();
}

// The shell file list on a folder, as the browser shows it.
int DragSourceMain(const std::vector<std::string>& args) {
    std::unique_ptr<QApplication> app(MakeApp());
    ShellStartup startup;
    TNsShellList list;
    list.SetViewStyle(platform::vsReport);
    // The folder comes as the helper's first argument; at throws if it is missing.
    list.Folder().SetPath(args.at(0));
    Place(list, "qvtest shell drag source", 40);
    return app->exec();
}

// Another program that takes file URIs and prints them.
class UriTarget : public QWidget {
protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Only offers that carry text/uri-list are accepted, so a drop without file URIs never
        // reaches dropEvent.
        if (e->mimeData()->hasFormat("text/uri-list")) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        // Prints the list's bytes unchanged; the test looks for the CR LF-ended file URI in this
        // output.
        std::printf("received %s", e->mimeData()->data("text/uri-list").constData());
        std::fflush(stdout);
        e->acceptProposedAction();
        // Exits through a queued call, after the drop has been answered to the source.
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    }
};

int UriTargetMain(const std::vector<std::string>&) {
    std::unique_ptr<QApplication> app(MakeApp());
    UriTarget w;
    w.setAcceptDrops(true);
    Place(w, "qvtest uri target", 420);
    return app->exec();
}

// Another program that drags a file as text/uri-list only.
class UriSource : public QWidget {
public:
    explicit UriSource(std::string path) : path_(std::move(path)) {}

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        // Only text/uri-list is set, so the target has no other format to fall back on.
        data->setData("text/uri-list", BuildUriList({path_}));
        drag->setMimeData(data);
        // Offers a copy alone; the test checks that the source file remains afterwards.
        drag->exec(Qt::CopyAction);
    }

private:
    std::string path_;
};

int UriSourceMain(const std::vector<std::string>& args) {
    std::unique_ptr<QApplication> app(MakeApp());
    UriSource w(args.at(0));
    Place(w, "qvtest uri source", 40);
    return app->exec();
}

// A view whose background drops into a folder through the shell drop protocol.
class ShellTarget : public QAbstractScrollArea {
public:
    explicit ShellTarget(ShellFolderPtr folder)
        : folder_(std::move(folder)),
          handler_([this] { return this; },
                   [this](QPoint, std::uint32_t, bool) {
                       TNsDropChoice choice;
                       choice.target = CreateDropTarget(*folder_, ItemIdList::Empty(), this);
                       return choice;
                   },
                   nullptr) {
        // Drops land on the viewport, so it must accept them as well as the scroll area.
        viewport()->setAcceptDrops(true);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { handler_.DragEnter(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { handler_.DragMove(e); }
    void dragLeaveEvent(QDragLeaveEvent*) override { handler_.DragLeave(); }
    void dropEvent(QDropEvent* e) override {
        handler_.Drop(e);
        std::printf("dropped\n");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
    }

private:
    ShellFolderPtr folder_;
    TNsDropHandler handler_;
};

int ShellTargetMain(const std::vector<std::string>& args) {
    std::unique_ptr<QApplication> app(MakeApp());
    ItemIdList list;
    ShellFolderPtr folder;
    // Returns 3 when the path cannot be parsed or bound, before any window is shown.
    if (Failed(ParsePath(args.at(0), list)) || Failed(ShellFolder::Bind(list, folder))) return 3;
    ShellTarget w(folder);
    Place(w, "qvtest shell drop target", 420);
    return app->exec();
}

// Names the helpers that HelperCommand starts in the tests below.
const bool registered = qvtest::RegisterHelper("shell-drag-source", DragSourceMain) &&
                        qvtest::RegisterHelper("uri-target", UriTargetMain) && qvtest::RegisterHelper("uri-source", UriSourceMain) &&
                        qvtest::RegisterHelper("shell-drop-target", ShellTargetMain);

// The screen position of a window's client area (xwininfo's absolute corner; xdotool's geometry
// counts the frame in under some window managers).
QPoint ClientOrigin(const qvtest::XSession& x, qvtest::WindowId id) {
    const auto out = QString::fromStdString(x.Run({"/usr/bin/xwininfo", "-id", std::to_string(id)}).out);
    QPoint p;
    // Reads the two absolute upper-left lines of xwininfo's output; a missing line leaves that
    // coordinate at 0.
    for (const QString& line : out.split('\n')) {
        if (line.contains("Absolute upper-left X:")) p.setX(line.section(':', 1).trimmed().toInt());
        if (line.contains("Absolute upper-left Y:")) p.setY(line.section(':', 1).trimmed().toInt());
    }
    return p;
}

// Drags with the left button from a point of one window to another's centre.
void DragBetween(const qvtest::XSession& x, qvtest::WindowId from, qvtest::WindowId to, int fromDy) {
    const QPoint a = ClientOrigin(x, from), bo = ClientOrigin(x, to);
    const auto b = x.Geometry(to);
    // Starts 60 pixels into the source's client area at fromDy and ends at the target's centre: a
    // source client origin of (41, 80) with fromDy 30 begins at (101, 110).
    x.DragAndDrop(a.x() + 60, a.y() + fromDy, bo.x() + b.width / 2, bo.y() + b.height / 2);
}

} // namespace

TEST(DragDropX, ListDragReachesAnotherProgramAsUriList) {
    const std::string folder = (qvtest::TestDir() / "src").native();
    std::filesystem::create_directories(folder);
    // A name with a space, so the URI must come out percent-encoded as a%20b.png.
    std::ofstream(folder + "/a b.png") << "png";
    qvtest::XSession x;
    auto& source = x.Start(qvtest::HelperCommand("shell-drag-source", {folder}));
    auto& target = x.Start(qvtest::HelperCommand("uri-target"));
    const auto s = x.WaitForWindow("^qvtest shell drag source$");
    const auto t = x.WaitForWindow("^qvtest uri target$");
    ASSERT_NE(s, 0u) << source.Output();
    ASSERT_NE(t, 0u) << target.Output();
    DragBetween(x, s, t, 30); // the first row, below the header
    EXPECT_EQ(target.Wait(60000), 0) << target.Output();
    // text/uri-list lines end in CR LF, so the whole line is matched, CR LF included.
    EXPECT_NE(target.Output().find("received file://" + folder + "/a%20b.png\r\n"), std::string::npos) << target.Output();
    // A drag out is a copy: the file stays in the source folder.
    EXPECT_TRUE(std::filesystem::exists(folder + "/a b.png"));
}

TEST(DragDropX, UriListFromAnotherProgramIsCopiedIn) {
    const std::string src = (qvtest::TestDir() / "outside").native(), dst = (qvtest::TestDir() / "inside").native();
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(dst);
    std::ofstream(src + "/in.png") << "in";
    qvtest::XSession x;
    auto& source = x.Start(qvtest::HelperCommand("uri-source", {src + "/in.png"}));
    auto& target = x.Start(qvtest::HelperCommand("shell-drop-target", {dst}));
    const auto s = x.WaitForWindow("^qvtest uri source$");
    const auto t = x.WaitForWindow("^qvtest shell drop target$");
    ASSERT_NE(s, 0u) << source.Output();
    ASSERT_NE(t, 0u) << target.Output();
    // 40 pixels down lands inside the source widget, which starts a drag on any move made with the
    // left button held.
    DragBetween(x, s, t, 40);
    EXPECT_EQ(target.Wait(60000), 0) << target.Output();
    EXPECT_TRUE(std::filesystem::exists(dst + "/in.png"));
    EXPECT_TRUE(std::filesystem::exists(src + "/in.png")); // the other program allowed a copy only
}
