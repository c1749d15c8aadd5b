// Acquisition: the component's triplets against a recording source manager, and whole scans
// through SANE's test backend, each in a process of its own (SANE reads its configuration once
// per process): the source list, capabilities, colour and grey scans equal to scanimage's, the
// dialog's layout, the options dialog, a cancel mid-scan, the answers without a device or
// without libsane, and SANE's one start and one end, against a stand-in that records the calls.
#include "viewer/ScannerAcquisition.h"
#include "viewer/AcquireDialog.h"

#include "platform/qt/Application.h"
#include "platform/twain/SourceDialogs.h"
#include "platform/twain/SourceManager.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QLabel>
#include "kit/framed/FrDialogButtons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace twain;

namespace {

// ---- A recording source manager for the triplet order ----

struct TCall {
    // One triplet as the recording manager received it. cap and itemType are filled only for a
    // capability MSG_SET.
    TW_UINT32 dg = 0;
    TW_UINT16 dat = 0, msg = 0;
    TW_UINT16 cap = 0, itemType = 0;
    // Holds the capability's one value, the identity Id asked for at MSG_OPENDS, or the raw bits
    // of the layout's Bottom at MSG_SET.
    TW_UINT32 item = 0;
    // True when a destination identity was passed, that is, when the call was meant for a source
    // rather than for the manager.
    bool toSource = false;
    std::string productName;
};

// Globals, because RecordingEntry is a plain function pointer with no context of its own.
// RecordingConnection clears the list.
std::vector<TCall> gCalls;
// ShowUI of the last MSG_ENABLEDS.
TW_UINT16 gEnableShowUI = 0;
// The condition code answered to DAT_STATUS. Tests that change it set it back to TWCC_SUCCESS for
// later tests in the same process.
TW_UINT16 gStatus = TWCC_SUCCESS;

// Always answers TWRC_SUCCESS and records every call except DAT_STATUS, which returns before the
// push. Status queries therefore never appear in gCalls.
TW_UINT16 RecordingEntry(TW_IDENTITY*, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    TCall c;
    c.dg = dg;
    c.dat = dat;
    c.msg = msg;
    c.toSource = dest != nullptr;
    if (dat == DAT_CAPABILITY && msg == MSG_SET) {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        // The capability's value sits in a container handle that has to be locked before it can be
        // read as a TW_ONEVALUE.
        auto* one = static_cast<TW_ONEVALUE*>(TwainLock(cap->hContainer));
        c.cap = cap->Cap;
        c.itemType = one->ItemType;
        c.item = one->Item;
    }
    if (dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        auto* id = static_cast<TW_IDENTITY*>(data);
        c.productName = id->ProductName;
        c.item = id->Id;
        // The requested Id is recorded first, and the identity then gets a fixed one, as a manager
        // would assign.
        id->Id = 7;
    }
    if (dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) gEnableShowUI = static_cast<TW_USERINTERFACE*>(data)->ShowUI;
    if (dat == DAT_STATUS) {
        static_cast<TW_STATUS*>(data)->ConditionCode = gStatus;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_IMAGELAYOUT && msg == MSG_GETDEFAULT) {
        auto* l = static_cast<TW_IMAGELAYOUT*>(data);
        // In Fix32 terms the default frame's right is 3 + 0x8000 / 65536 = 3.5 and its bottom is 4
        // + 0x4000 / 65536 = 4.25.
        l->Frame = {{0, 0}, {0, 0}, {3, 0x8000}, {4, 0x4000}};
    }
    // The bottom is kept as raw bits so that the test can check its whole and fraction parts
    // separately.
    if (dat == DAT_IMAGELAYOUT && msg == MSG_SET) c.item = Fix32Bits(static_cast<TW_IMAGELAYOUT*>(data)->Frame.Bottom);
    gCalls.push_back(c);
    return TWRC_SUCCESS;
}

// Clears the record and builds a connection that sends every triplet to RecordingEntry, with an
// empty application identity.
TTwain RecordingConnection() {
    gCalls.clear();
    TW_IDENTITY app{};
    return TTwain(&RecordingEntry, nullptr, nullptr, app);
}

// Every wanted value differs from its default, so each one is negotiated. The resolutions go out
// between unit settings, and a transfer count of -1 is sent as the INT16 bits 0xFFFF.
TEST(TTwain, AcquireWithoutInterfaceNegotiatesInTheStandardOrder) {
    TTwain t = RecordingConnection();
    t.Wanted.XRes = 300;
    t.Wanted.YRes = 200;
    t.Wanted.Units = etwuCentimeters;
    t.Wanted.XFerCount = -1;
    t.Wanted.Indicators = indHidden;
    t.Wanted.PixelType = ptGray;
    t.Wanted.BitDepth = bd8;
    t.Wanted.BDReduction = bdrHalftone;
    t.Wanted.Orientation = orLandscape;
    t.Wanted.LightPath = lpTransmissive;
    // The layout default read with MSG_GETDEFAULT passes through ScannerLayout before it is sent
    // back with MSG_SET.
    t.OnLayout = [](QObject*, TW_IMAGELAYOUT* l) { ScannerLayout(*l); };
    t.Acquire(false);
    struct TExpected {
        TW_UINT16 dat, msg, cap, type;
        TW_UINT32 item;
    };
    const TExpected expected[] = {
        {DAT_PARENT, MSG_OPENDSM, 0, 0, 0},
        {DAT_IDENTITY, MSG_OPENDS, 0, 0, 0},
        {DAT_CAPABILITY, MSG_SET, ICAP_XRESOLUTION, TWTY_FIX32, 300},
        {DAT_CAPABILITY, MSG_SET, ICAP_UNITS, TWTY_UINT16, TWUN_INCHES},
        {DAT_CAPABILITY, MSG_SET, ICAP_YRESOLUTION, TWTY_FIX32, 200},
        {DAT_CAPABILITY, MSG_SET, ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS},
        {DAT_CAPABILITY, MSG_SET, ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS},
        {DAT_IMAGELAYOUT, MSG_GETDEFAULT, 0, 0, 0},
        {DAT_IMAGELAYOUT, MSG_SET, 0, 0, 1}, // bottom 4.25 -> 4 div 3 = 1, no fraction
        {DAT_CAPABILITY, MSG_SET, CAP_XFERCOUNT, TWTY_INT16, 0xFFFF},
        {DAT_CAPABILITY, MSG_SET, CAP_INDICATORS, TWTY_BOOL, 0},
        {DAT_CAPABILITY, MSG_SET, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY},
        {DAT_CAPABILITY, MSG_SET, ICAP_BITDEPTH, TWTY_UINT16, 8},
        {DAT_CAPABILITY, MSG_SET, ICAP_BITDEPTHREDUCTION, TWTY_UINT16, TWBR_HALFTONE},
        {DAT_CAPABILITY, MSG_SET, ICAP_ORIENTATION, TWTY_UINT16, 3},
        {DAT_CAPABILITY, MSG_SET, ICAP_LIGHTPATH, TWTY_UINT16, TWLP_TRANSMISSIVE},
        {DAT_USERINTERFACE, MSG_ENABLEDS, 0, 0, 0},
    };
    ASSERT_EQ(gCalls.size(), std::size(expected));
    for (std::size_t i = 0; i < gCalls.size(); ++i) {
        EXPECT_EQ(gCalls[i].dat, expected[i].dat) << i;
        EXPECT_EQ(gCalls[i].msg, expected[i].msg) << i;
        EXPECT_EQ(gCalls[i].cap, expected[i].cap) << i;
        EXPECT_EQ(gCalls[i].itemType, expected[i].type) << i;
        // Fix32 items are compared by their whole part only.
        const TW_UINT32 item = gCalls[i].itemType == TWTY_FIX32 ? TW_UINT32(Fix32FromBits(gCalls[i].item).Whole) : gCalls[i].item;
        // The layout's Bottom must be exactly 1.0, both the whole and the fraction part.
        if (expected[i].dat == DAT_IMAGELAYOUT && expected[i].msg == MSG_SET) {
            EXPECT_EQ(Fix32FromBits(gCalls[i].item).Whole, 1);
            EXPECT_EQ(Fix32FromBits(gCalls[i].item).Frac, 0);
        } else {
            EXPECT_EQ(item, expected[i].item) << i;
        }
    }
    // The default source: identifier 0 and no name.
    EXPECT_EQ(gCalls[1].item, 0u);
    EXPECT_EQ(gCalls[1].productName, "");
    // Acquire(false) enables the source with ShowUI 0.
    EXPECT_EQ(gEnableShowUI, 0);
    EXPECT_TRUE(t.SourceEnabled());
}

// With the source's own interface and FastUI left at its default, nothing is negotiated. The only
// calls are OPENDSM, OPENDS and ENABLEDS, with ShowUI 1.
TEST(TTwain, TheSourcesOwnInterfaceWithFastUINegotiatesNothingAndDefaultsAreNotSent) {
    TTwain t = RecordingConnection();
    t.Acquire(true);
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[2].msg, MSG_ENABLEDS);
    EXPECT_EQ(gEnableShowUI, 1);

    TTwain u = RecordingConnection();
    u.Wanted.FastUI = false;
    u.Acquire(true);
    // Only the transfer count goes out: every other value is the default.
    std::vector<TW_UINT16> caps;
    for (const TCall& c : gCalls)
        if (c.dat == DAT_CAPABILITY) caps.push_back(c.cap);
    EXPECT_EQ(caps, std::vector<TW_UINT16>{CAP_XFERCOUNT});
}

// Answers every message box with OK and keeps its texts.
struct TBoxes {
    // Polls every 10 ms for the active modal QMessageBox, records its text and caption, then
    // accepts it. The timer also fires inside the box's own modal loop, so a call that shows a box
    // returns to the test. Create this before the code that shows boxes.
    QStringList texts, captions;
    QTimer timer;
    TBoxes() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                captions << box->windowTitle();
                box->accept();
            }
        });
        timer.start(10);
    }
};

// ShowTwainError asks DAT_STATUS for gStatus and shows the matching text under the caption "TWAIN
// Error". Code 7 is not in the list and gets the unknown-code text.
TEST(TTwain, ErrorReportsNameTheConditionCode) {
    const std::pair<TW_UINT16, const char*> table[] = {
        {TWCC_SUCCESS, "Sorry, detailed error status returns success"},
        {TWCC_BUMMER, "Bummer, there is a TWAIN error"},
        {TWCC_LOWMEMORY, "Sorry, there is not enough memory to acquire"},
        {TWCC_NODS, "Sorry, no TWAIN SOURCE found in the TWAIN directory"},
        {TWCC_MAXCONNECTIONS, "Sorry, the TWAIN source is already in use"},
        {TWCC_BADCAP, "Sorry, capability error has occurred"},
        {7, "Sorry, unknown error code returned"},
        {TWCC_BADPROTOCOL, "Sorry, protocol error has occurred"},
        {TWCC_BADVALUE, "Sorry, bad value"},
        {TWCC_SEQERROR, "Sorry, DG DAT MSG is out of expected sequence"},
    };
    TBoxes boxes;
    TTwain t = RecordingConnection();
    for (const auto& [code, text] : table) {
        gStatus = code;
        t.ShowTwainError();
    }
    gStatus = TWCC_OPERATIONERROR; // the source has told the user itself
    // TWCC_OPERATIONERROR shows no box, so the number of boxes equals the table's size.
    t.ShowTwainError();
    gStatus = TWCC_SUCCESS;
    ASSERT_EQ(boxes.texts.size(), qsizetype(std::size(table)));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(boxes.texts[qsizetype(i)].toStdString(), table[i].second);
        EXPECT_EQ(boxes.captions[qsizetype(i)], "TWAIN Error");
    }
}

// Each refused value shows its text and leaves the wanted value as it was, so PixelType stays
// ptDefault. Ten setter calls give nine texts: Indicators and PixelFlavor share one text, and
// bdrNone is taken without a message.
TEST(TEnhTwain, RefusedPropertyValuesShowTheirText) {
    TBoxes boxes;
    TEnhTwain c(nullptr);
    c.SetPixelType(ptUnknown);
    c.SetBitDepth(bdNotSupported);
    c.SetBDReduction(bdrUnknown);
    c.Setorientation(orNotSupported);
    c.SetUnits(etwuUnknown);
    c.SetLightPath(lpNotSupported);
    c.SetIndicators(indNotSupported);
    c.SetPixelFlavor(pfUnknown);
    c.SetXRes(-1);
    c.SetBDReduction(bdrNone); // no TWAIN value, but allowed
    EXPECT_EQ(boxes.texts, (QStringList{"Invalid Pixel type.", "Invalid BitDepth value.", "Invalid BitDepthReduction type.",
                                        "Invalid Orientation value.", "Invalid Units value.", "Invalid LightPath value.",
                                        "Invalid property type.", "Invalid property type.", "Invalid Resolution value."}));
    EXPECT_EQ(c.Wanted().PixelType, ptDefault);
    EXPECT_EQ(c.Wanted().BDReduction, bdrNone);
}

// ---- Scans through SANE's test backend, one process per case ----

// The test backend alone, with the given lines added to its configuration.
fs::path SaneConfig(const std::string& extra) {
    // dll.conf lists only the test backend, and test.conf offers two devices. The folder returned
    // is meant for SANE_CONFIG_DIR.
    const fs::path dir = qvtest::TestDir() / "sane";
    fs::create_directories(dir);
    std::ofstream(dir / "dll.conf") << "test\n";
    // The resolution line matters: without it the backend starts at 50 / 65536 dpi.
    std::ofstream(dir / "test.conf") << "number_of_devices 2\nresolution 50.0\n" << extra;
    return dir;
}

using TScenario = int (*)(std::ostream& err);
// A function-local static, so the namespace-scope registrations below can insert into it whatever
// order static initialisation takes.
std::map<std::string, TScenario>& Scenarios() {
    static std::map<std::string, TScenario> s;
    return s;
}

// Records the failed condition and its line in err and counts it in failures; both names must
// exist where CHECK is used. A failure does not stop the scenario.
#define CHECK(cond)                                                                     \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            err << __LINE__ << ": " #cond "\n";                                         \
            ++failures;                                                                 \
        }                                                                               \
    } while (0)

// Runs in the helper process. The offscreen platform is set before the application exists, args[0]
// names the scenario and 99 means an unknown one. The exit code is the number of failures, and the
// details go to stderr.
int RunScenario(const std::vector<std::string>& args) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The test backend keeps a few buffers to the end; held loaded past sane_exit, they are
    // named for the leak check (and suppressed there as libsane's own).
    ::dlopen("/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
    // The application keeps references to argc and argv, so both have to outlive it.
    int argc = 1;
    char name[] = "sane-scenario";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    const auto it = Scenarios().find(args.at(0));
    if (it == Scenarios().end()) return 99;
    std::ostringstream err;
    const int failures = it->second(err);
    std::cerr << err.str();
    return failures;
}
// Ties RunScenario to the name "sane" that Scenario passes to HelperCommand. The flag only makes
// the call run at static initialisation.
const bool registered = qvtest::RegisterHelper("sane", RunScenario);

// Copies this process's environment without any SANE_CONFIG_DIR, points that variable at a fresh
// configuration and adds env. It then runs the named scenario in a helper process and expects exit
// code 0.
void Scenario(const std::string& name, const std::string& config, const std::vector<std::string>& env = {}) {
    const fs::path dir = SaneConfig(config);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SANE_CONFIG_DIR=", 16) != 0) environment.emplace_back(*e);
    environment.push_back("SANE_CONFIG_DIR=" + dir.string());
    environment.insert(environment.end(), env.begin(), env.end());
    const auto r = qvtest::Run(qvtest::HelperCommand("sane", {name}), environment);
    EXPECT_EQ(r.exitCode, 0) << name << ":\n" << r.err;
}

// A source manager that loads counts as libsane being present.
bool HaveSane() { return twain::LoadSourceManager() != nullptr; }

// scanimage's picture of test:0 with the given settings, as a PNM file.
fs::path ScanimageFile(const std::vector<std::string>& options) {
    // Writes scanimage's PNM of test:0 to one fixed file, which each call overwrites. Returns an
    // empty path if scanimage fails.
    const fs::path out = qvtest::TestDir() / "scanimage.pnm";
    std::vector<std::string> argv = {"/usr/bin/scanimage", "-d", "test:0", "--format=pnm", "-o", out.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto r = qvtest::Run(argv);
    return r.exitCode == 0 ? out : fs::path();
}

// An empty image when scanimage failed. Compare then returns -1 for any picture that has a size.
qvtest::RgbImage Scanimage(const std::vector<std::string>& options) {
    const fs::path file = ScanimageFile(options);
    return file.empty() ? qvtest::RgbImage{} : qvtest::ParsePnm(qvtest::ReadFileBytes(file));
}

// Differences between the picture and scanimage's (0 when equal).
int Compare(TPixelGraphic& g, const qvtest::RgbImage& want) {
    if (g.GetWidth() != want.width || g.GetHeight() != want.height) return -1;
    int diffs = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const std::uint32_t c = ColorValue(g.GetPixelColor(x, y));
            const std::uint8_t* p = &want.rgb[std::size_t(3 * (y * want.width + x))];
            diffs += (c & 0xFF) != p[0] || ((c >> 8) & 0xFF) != p[1] || ((c >> 16) & 0xFF) != p[2];
        }
    return diffs;
}

// Runs one acquisition without the source's dialog and waits for its end.
struct TScan {
    // The flags are set by the three callbacks, and Wait ends on the first of them.
    TEnhTwain c{nullptr};
    bool captured = false, cancelled = false, failed = false;
    TScan() {
        c.OnCapture = [this](QObject*) { captured = true; };
        c.OnCaptureCancel = [this](QObject*) { cancelled = true; };
        c.OnCaptureFailure = [this](QObject*) { failed = true; };
    }
    void Run(bool showInterface = false) {
        c.Acquire(showInterface);
        Wait();
    }
    // Runs the event loop for up to 3000 rounds of at most 10 ms of events plus 1 ms of sleep. If
    // no callback fires in that time, all three flags stay false.
    void Wait() {
        for (int i = 0; i < 3000 && !captured && !cancelled && !failed; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
    }
};

// Sources and capabilities as reported for the configuration that SaneConfig writes: two devices,
// and 50 dpi from its resolution line.
int ScenarioDevices(std::ostream& err) {
    int failures = 0;
    TEnhTwain c(nullptr);
    CHECK(c.TwainAvailable());
    CHECK(c.Sources() == (QStringList{"test:0", "test:1"}));
    CHECK(c.PixelType() == ptGray);
    CHECK(c.BitDepth() == bd8);
    CHECK(c.BDReduction() == bdrNotSupported);
    CHECK(c.orientation() == orNotSupported);
    CHECK(c.LightPath() == lpReflective);
    CHECK(c.Indicators() == indShown);
    CHECK(c.Units() == etwuInches);
    CHECK(c.XRes() == 50);
    return failures;
}
// The comma expression makes the assignment and then yields true, so a namespace-scope constant
// runs the registration at static initialisation. The registrations below work the same way.
const bool devices = (Scenarios()["devices"] = ScenarioDevices, true);

int ScenarioColourAndGrey(std::ostream& err) {
    int failures = 0;
    {
        TScan s;
        s.c.SetPixelType(ptRGB);
        s.c.SetXRes(50);
        s.c.SetYRes(50);
        s.Run();
        CHECK(s.captured);
        CHECK(s.c.Picture.GetPixelFormat() == pf24Bit);
        CHECK(Compare(s.c.Picture, Scanimage({"--mode", "Color", "--resolution", "50", "--test-picture", "Color pattern"})) == 0);
        CHECK(s.c.Picture.GetWidth() == 157 && s.c.Picture.GetHeight() == 196);
    }
    {
        TScan s;
        s.c.SetPixelType(ptGray);
        s.c.SetBitDepth(bd8);
        s.c.SetXRes(25);
        s.c.SetYRes(25);
        s.Run();
        CHECK(s.captured);
        CHECK(s.c.Picture.GetPixelFormat() == pf8Bit);
        // A grey scan at 8 bits comes back as an 8-bit picture.
        CHECK(Compare(s.c.Picture, Scanimage({"--mode", "Gray", "--resolution", "25", "--test-picture", "Color pattern"})) == 0);
    }
    {
        // Black and white on a backend without line art: grey at one bit, black where SANE says 1.
        TScan s;
        s.c.SetPixelType(ptBW);
        s.c.SetXRes(50);
        s.c.SetYRes(50);
        s.Run();
        CHECK(s.captured);
        CHECK(s.c.Picture.GetPixelFormat() == pf1Bit);
        // The 1-bit PNM is decoded by ImageMagick into RGB for the comparison.
        const qvtest::RgbImage want = qvtest::DecodeWithImageMagick(ScanimageFile({"--mode", "Gray", "--depth", "1", "--resolution", "50", "--test-picture", "Color pattern"}));
        CHECK(Compare(s.c.Picture, want) == 0);
    }
    return failures;
}
const bool colourAndGrey = (Scenarios()["colour-and-grey"] = ScenarioColourAndGrey, true);

// A binary PPM of 8 or 16 bits per sample (16-bit samples big-endian, kept as their high byte).
qvtest::RgbImage ParsePpm16(const std::vector<std::uint8_t>& bytes) {
    // Skips comments while reading width, height and maximum. A maximum above 255 means two bytes
    // per sample, and only the first, high byte is kept: a sample 0x12 0x34 gives 0x12. Returns an
    // empty image if the header is short or the data ends early.
    std::size_t i = 2; // past "P6"
    std::vector<long> fields;
    while (fields.size() < 3 && i < bytes.size()) {
        if (bytes[i] == '#') {
            while (i < bytes.size() && bytes[i] != '\n') ++i;
        } else if (std::isdigit(bytes[i])) {
            long v = 0;
            while (i < bytes.size() && std::isdigit(bytes[i])) v = v * 10 + (bytes[i++] - '0');
            fields.push_back(v);
            continue;
        }
        ++i;
    }
    qvtest::RgbImage img;
    if (fields.size() < 3) return img;
    ++i; // the one blank after the maximum
    // For width 157 and height 196 that is 157 x 196 x 3 samples, each taking step bytes.
    const std::size_t size = std::size_t(fields[0] * fields[1] * 3), step = fields[2] > 255 ? 2 : 1;
    if (i + size * step > bytes.size()) return img;
    img.width = int(fields[0]);
    img.height = int(fields[1]);
    for (std::size_t k = 0; k < size; ++k) img.rgb.push_back(bytes[i + k * step]);
    return img;
}

// A colour scan at the backend's configured frame kind, depth and frame length, against
// scanimage's scan of the same picture ($QV_SCAN_SETTINGS: its options for that picture).
int ScenarioColourAsScanimage(std::ostream& err) {
    int failures = 0;
    TScan s;
    s.c.SetPixelType(ptRGB);
    s.c.SetXRes(50);
    s.c.SetYRes(50);
    s.Run();
    CHECK(s.captured);
    const char* settings = std::getenv("QV_SCAN_SETTINGS");
    std::vector<std::string> options = {"--mode", "Color", "--resolution", "50", "--test-picture", "Color pattern"};
    std::istringstream extra(settings ? settings : "");
    // QV_SCAN_SETTINGS is split on white space and added after the common options.
    for (std::string o; extra >> o;) options.push_back(o);
    const fs::path file = ScanimageFile(options);
    CHECK(!file.empty());
    if (!file.empty()) CHECK(Compare(s.c.Picture, ParsePpm16(qvtest::ReadFileBytes(file))) == 0);
    return failures;
}
const bool colourAsScanimage = (Scenarios()["colour-as-scanimage"] = ScenarioColourAsScanimage, true);

// The configuration uses the colour pattern. Bit depth reduction is disabled, matching the
// bdrNotSupported that the test device reports. BitBtn2Click scans, and the loop waits until the
// preview pixmap is set.
int ScenarioAcquireDialog(std::ostream& err) {
    int failures = 0;
    TBoxes boxes;
    TAcquire dlg(nullptr);
    dlg.show();
    CHECK(dlg.PixelType->isEnabled() && dlg.BitDepth->isEnabled());
    CHECK(!dlg.BDReduction->isEnabled());
    CHECK(dlg.resolution->currentText() == "50 DPI");
    dlg.PixelType->setCurrentIndex(3); // RGB
    dlg.BitBtn2Click();
    for (int i = 0; i < 3000 && dlg.image->pixmap().isNull(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The top third of the default frame: 3 x 1 inches at 50 dpi.
    CHECK(dlg.Picture().GetWidth() == 149 && dlg.Picture().GetHeight() == 49);
    CHECK(boxes.texts.isEmpty());
    // "2 bits" is no depth of this device: the negotiation says so and the scan goes on.
    dlg.BitDepth->setCurrentIndex(2);
    dlg.BitBtn2Click();
    CHECK(boxes.texts.contains("Sorry, bad value"));
    dlg.FrDialogButtons1->ButtonOk().click();
    CHECK(dlg.Acquired());
    return failures;
}
const bool acquireDialog = (Scenarios()["acquire-dialog"] = ScenarioAcquireDialog, true);

// Acquire(true) opens the SANE options dialog, which is found among the visible top-level widgets.
// The first pass switches the mode to Color and scans, the second closes the dialog, which counts
// as a cancel.
int ScenarioOptionsDialog(std::ostream& err) {
    int failures = 0;
    for (const bool scan : {true, false}) {
        TScan s;
        s.c.Acquire(true);
        QCoreApplication::processEvents();
        twain::TSourceOptionsDialog* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<twain::TSourceOptionsDialog*>(w); d && d->isVisible()) dlg = d;
        CHECK(dlg != nullptr);
        // The dialog is used below, so the scenario cannot go on without it.
        if (!dlg) return failures;
        CHECK(dlg->windowTitle() == "Noname frontend-tester");
        auto* mode = qobject_cast<QComboBox*>(dlg->Control("mode"));
        CHECK(mode && (!scan || mode->currentText() == "Gray"));
        if (scan && mode) {
            mode->setCurrentIndex(mode->findText("Color"));
            // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the
            // signal is emitted by hand.
            emit mode->activated(mode->currentIndex());
            dlg->findChild<QPushButton*>("Scan")->click();
        } else {
            dlg->close();
        }
        s.Wait();
        CHECK(scan ? s.captured && s.c.Picture.GetPixelFormat() == pf24Bit : s.cancelled);
    }
    return failures;
}
const bool optionsDialog = (Scenarios()["options-dialog"] = ScenarioOptionsDialog, true);

// Every 20 ms the timer clicks the progress dialog's button once the progress value has passed 0.
// The scan must end as cancelled, neither captured nor failed.
int ScenarioCancel(std::ostream& err) {
    int failures = 0;
    TScan s;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // The user's click on Cancel once the first pieces have arrived.
        if (auto* p = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()); p && p->value() > 0)
            if (auto* button = p->findChild<QPushButton*>()) button->click();
    });
    cancel.start(20);
    s.Run();
    CHECK(s.cancelled);
    CHECK(!s.captured && !s.failed);
    return failures;
}
const bool cancelScan = (Scenarios()["cancel"] = ScenarioCancel, true);

// With no device, showing the dialog already reports the missing source three times and leaves
// every setting disabled. A scan and SelectSource then each report it once, and OK leaves nothing
// acquired.
int ScenarioNoDevice(std::ostream& err) {
    int failures = 0;
    TBoxes boxes;
    TAcquire dlg(nullptr);
    dlg.show();
    CHECK(!dlg.PixelType->isEnabled() && !dlg.BitDepth->isEnabled() && !dlg.BDReduction->isEnabled());
    CHECK(boxes.texts.size() == 3 && boxes.texts.count("Sorry, no TWAIN SOURCE found in the TWAIN directory") == 3);
    boxes.texts.clear();
    dlg.BitBtn2Click();
    CHECK(boxes.texts == QStringList{"Sorry, no TWAIN SOURCE found in the TWAIN directory"});
    boxes.texts.clear();
    CHECK(!dlg.scanner->SelectSource());
    CHECK(boxes.texts == QStringList{"Sorry, no TWAIN SOURCE found in the TWAIN directory"});
    dlg.FrDialogButtons1->ButtonOk().click();
    CHECK(!dlg.Acquired());
    return failures;
}
const bool noDevice = (Scenarios()["no-device"] = ScenarioNoDevice, true);

// Without the library the dialog's controls are disabled and no box is shown at all, unlike the
// case with no device.
int ScenarioNoLibrary(std::ostream& err) {
    int failures = 0;
    TBoxes boxes;
    TAcquire dlg(nullptr);
    dlg.show();
    CHECK(!dlg.scanner->TwainAvailable());
    CHECK(!dlg.PixelType->isEnabled() && !dlg.BitDepth->isEnabled() && !dlg.BDReduction->isEnabled());
    dlg.BitBtn2Click();
    CHECK(!dlg.scanner->SelectSource());
    CHECK(boxes.texts.isEmpty());
    return failures;
}
const bool noLibrary = (Scenarios()["no-library"] = ScenarioNoLibrary, true);

// Two openings of the dialog, then the end, then one more opening: SANE starts once and ends once;
// the devices are looked for, under the hourglass, once an opening and once for the user's choice
// of a source, not for each setting the dialog asks about or the scan tried.
int ScenarioOneStart(std::ostream& err) {
    int failures = 0;
    void* sane = ::dlopen(std::getenv("QV_SANE_LIBRARY"), RTLD_NOW);
    CHECK(sane != nullptr);
    if (!sane) return failures;
    const auto calls = reinterpret_cast<const char* (*)()>(::dlsym(sane, "recording_sane_calls"));
    const auto whileLooking = reinterpret_cast<void (*)(void (*)())>(::dlsym(sane, "recording_sane_while_looking"));
    // Static, because the callback is a lambda without captures, which is what lets it convert to
    // a plain function pointer.
    static std::vector<Qt::CursorShape> cursors;
    whileLooking([] {
        const QCursor* c = QGuiApplication::overrideCursor();
        cursors.push_back(c ? c->shape() : Qt::ArrowCursor);
    });
    TBoxes boxes;
    {
        TAcquire dlg(nullptr);
        dlg.show();
        dlg.BitBtn2Click();
        dlg.BitBtn1Click();
    }
    {
        TAcquire dlg(nullptr);
        dlg.show();
        dlg.BitBtn2Click();
    }
    // Three device lookups before the end, each under the wait cursor.
    CHECK(std::string(calls()) == "init\nget_devices\nget_devices\nget_devices\n");
    CHECK(cursors == std::vector<Qt::CursorShape>(3, Qt::WaitCursor));
    // Two ends lead to a single exit.
    twain::EndSourceManager();
    twain::EndSourceManager();
    {
        // After the end, a new dialog offers no settings, and the log shows no second init.
        TAcquire dlg(nullptr);
        dlg.show();
        dlg.BitBtn2Click();
        CHECK(!dlg.PixelType->isEnabled());
    }
    CHECK(std::string(calls()) == "init\nget_devices\nget_devices\nget_devices\nexit\n");
    return failures;
}
const bool oneStart = (Scenarios()["one-start"] = ScenarioOneStart, true);

TEST(TEnhTwainSane, StartsOnceLooksForDevicesOncePerDialogAndEndsOnce) {
    Scenario("one-start", "", {"QV_SANE_LIBRARY=" QV_RECORDING_SANE});
}

TEST(TEnhTwainSane, SourcesAndCapabilitiesOfTheTestBackend) {
    if (!HaveSane()) GTEST_SKIP() << "libsane1 missing";
    Scenario("devices", "");
}

TEST(TEnhTwainSane, ColourAndGreyScansEqualScanimagesOwn) {
    if (!HaveSane() || !qvtest::HaveTool("/usr/bin/scanimage")) GTEST_SKIP() << "sane-utils missing";
    Scenario("colour-and-grey", "test-picture \"Color pattern\"\n");
}

// Each run checks the backend configured one way against scanimage's single-pass scan of the same
// picture.
TEST(TEnhTwainSane, ThreePassSixteenBitAndHandScannerFramesMakeTheSamePicture) {
    if (!HaveSane() || !qvtest::HaveTool("/usr/bin/scanimage")) GTEST_SKIP() << "sane-utils missing";
    const std::string picture = "test-picture \"Color pattern\"\n";
    // scanimage reads three-pass frames at 8 bits only; the one-pass 16-bit scan is the same picture.
    Scenario("colour-as-scanimage", picture + "three-pass true\ndepth 16\n", {"QV_SCAN_SETTINGS=--depth 16 --three-pass=no"});
    Scenario("colour-as-scanimage", picture + "hand-scanner true\n", {"QV_SCAN_SETTINGS=--hand-scanner=yes"});
}

TEST(TEnhTwainSane, TheAcquireDialogScansTheTopThirdAndReportsRefusedSettings) {
    if (!HaveSane()) GTEST_SKIP() << "libsane1 missing";
    Scenario("acquire-dialog", "test-picture \"Color pattern\"\n");
}

TEST(TEnhTwainSane, TheOptionsDialogScansOrCancels) {
    if (!HaveSane()) GTEST_SKIP() << "libsane1 missing";
    Scenario("options-dialog", "");
}

TEST(TEnhTwainSane, CancelInTheProgressDialogEndsTheScan) {
    if (!HaveSane()) GTEST_SKIP() << "libsane1 missing";
    // About ten seconds of scanning, the backend pausing after each piece it hands over.
    Scenario("cancel", "resolution 300.0\nmode Color\nread-delay true\nread-delay-duration 200000\n");
}

// Overwrites SaneConfig's test.conf so that it offers no devices, then runs "no-device" with this
// process's environment unchanged.
TEST(TEnhTwainSane, WithoutADeviceEveryStepSaysSo) {
    if (!HaveSane()) GTEST_SKIP() << "libsane1 missing";
    const fs::path dir = SaneConfig("");
    std::ofstream(dir / "test.conf") << "number_of_devices 0\n";
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    const auto r = qvtest::Run(qvtest::HelperCommand("sane", {"no-device"}), environment);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A path that does not exist keeps libsane from loading, so this test runs without skipping.
TEST(TEnhTwainSane, WithoutLibsaneNothingIsOffered) {
    Scenario("no-library", "", {"QV_SANE_LIBRARY=/nonexistent/libsane.so.1"});
}

} // namespace
