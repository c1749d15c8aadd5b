/*
 * Sets up the Resize dialog in two modes, pixel size or percent, with only the checked mode's spin
 * edits enabled; with the aspect box ticked each edit keeps its partner in step. SetOriginal loads
 * an image's size and NewSize reads the result back. The rest resamples: BilinearStretch maps a
 * source rectangle onto a destination rectangle using precomputed column samples and a two-row
 * cache, and StretchWhole with ResizeTarget applies it to whole images.
 */
#include "viewer/ResizeDialog.h"

#include "image/PGraphic.h"
#include "kit/framed/FrEdit.h"
#include "kit/framed/FrSpinEdit.h"
#include "platform/Exception.h"
#include "platform/qt/SysColors.h"
#include "platform/Numbers.h"
#include "platform/StrConvert.h"
#include "viewer/ModalButtons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Every size edit starts at 1, so a side cannot be set to zero; only the maximum differs per edit.
TFrSpinEdit* MakeSpinEdit(QWidget* parent, const char* name, int max) {
    auto* e = new TFrSpinEdit(parent);
    e->setObjectName(name);
    e->SetMin(1);
    e->SetMax(max);
    e->SetIncrement(1);
    e->SetPageSize(10);
    // Sizes are typed as well as stepped.
    e->SetAllowKeyEdit(true);
    return e;
}

// The background follows the state too, window colour when active and button face when not, so the
// disabled pair reads as greyed.
void SetSpinEnabled(TFrSpinEdit* e, bool enabled) {
    e->setEnabled(enabled);
    e->SetColor(enabled ? clWindow : clBtnFace);
}

int RoundToInt(long double v) { return int(platform::Round(v)); }

// A tiny image at a small percent would round to nothing; a typed size past the int range stays
// too large (the pixel image refuses it) rather than wrapping round to some small one.
int SideFrom(long double v) {
    // NaN also fails this comparison and so yields the int maximum as well.
    if (!(v < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return std::max(1, RoundToInt(v));
}

} // namespace

TResizeForm::TResizeForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Resize");
    RadioButton1 = new QRadioButton("Pixel Size", this);
    RadioButton2 = new QRadioButton("Percent of Original", this);
    RadioButton1->setChecked(true);
    // Pixel sides go up to 10000 and percents to 100; the percent pair starts disabled because the
    // dialog opens in pixel mode.
    SpinEdit1 = MakeSpinEdit(this, "SpinEdit1", 10000);
    SpinEdit2 = MakeSpinEdit(this, "SpinEdit2", 10000);
    SpinEdit3 = MakeSpinEdit(this, "SpinEdit3", 100);
    SpinEdit4 = MakeSpinEdit(this, "SpinEdit4", 100);
    SetSpinEnabled(SpinEdit3, false);
    SetSpinEnabled(SpinEdit4, false);
    CheckBox1 = new QCheckBox("Maintain aspect ratio of", this);
    // Edit1 holds the height-per-width ratio as text, set by SetOriginal and read by Ratio.
    Edit1 = new TFrCustomEdit(this);
    Edit1->setObjectName("Edit1");

    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    SpinEdit1->OnChange = [this](QObject*) { SpinEdit1Change(); };
    SpinEdit2->OnChange = [this](QObject*) { SpinEdit2Change(); };
    SpinEdit3->OnChange = [this](QObject*) { SpinEdit3Change(); };
    SpinEdit4->OnChange = [this](QObject*) { SpinEdit4Change(); };

    auto* grid = new QGridLayout;
    grid->addWidget(RadioButton1, 0, 0, 1, 4);
    grid->addWidget(new QLabel("Width:", this), 1, 0);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(new QLabel("Height:", this), 1, 2);
    grid->addWidget(SpinEdit2, 1, 3);
    grid->addWidget(RadioButton2, 2, 0, 1, 4);
    grid->addWidget(new QLabel("Width:", this), 3, 0);
    grid->addWidget(SpinEdit3, 3, 1);
    grid->addWidget(new QLabel("Height:", this), 3, 2);
    grid->addWidget(SpinEdit4, 3, 3);
    auto* ratio = new QHBoxLayout;
    ratio->addWidget(CheckBox1);
    ratio->addWidget(Edit1);
    ratio->addWidget(new QLabel("to 1", this));
    grid->addLayout(ratio, 4, 0, 1, 4);

    auto* all = new QHBoxLayout(this);
    all->addLayout(grid);
    all->addLayout(OkCancelColumn(*this));
}

// Enables the pixel pair and disables the percent pair; NewSize reads whichever radio button is
// checked.
void TResizeForm::RadioButton1Click() {
    RadioButton2->setChecked(false);
    SetSpinEnabled(SpinEdit1, true);
    SetSpinEnabled(SpinEdit2, true);
    SetSpinEnabled(SpinEdit3, false);
    SetSpinEnabled(SpinEdit4, false);
}

void TResizeForm::RadioButton2Click() {
    RadioButton1->setChecked(false);
    SetSpinEnabled(SpinEdit1, false);
    SetSpinEnabled(SpinEdit2, false);
    SetSpinEnabled(SpinEdit3, true);
    SetSpinEnabled(SpinEdit4, true);
}

// Parsed on each call, so a ratio typed into Edit1 takes effect at the next spin change.
long double TResizeForm::Ratio() const { return platform::StrToFloat(Edit1->text().toStdString()); }

void TResizeForm::SpinEdit1Change() {
    // Example: from 640x480 the ratio is 0.75, so typing width 800 sets the height to round(0.75 *
    // 800) = 600.
    if (CheckBox1->isChecked()) SpinEdit2->SetValue(RoundToInt(Ratio() * SpinEdit1->Value()));
}

void TResizeForm::SpinEdit2Change() {
    // The reverse direction divides by the ratio: height 600 at 0.75 gives width 800.
    if (CheckBox1->isChecked()) SpinEdit1->SetValue(RoundToInt(SpinEdit2->Value() * (1 / Ratio())));
}

void TResizeForm::SpinEdit3Change() {
    // Percents stay equal while locked, so both sides scale alike whatever the ratio text says.
    if (CheckBox1->isChecked()) SpinEdit4->SetValue(SpinEdit3->Value());
}

void TResizeForm::SpinEdit4Change() {
    if (CheckBox1->isChecked()) SpinEdit3->SetValue(SpinEdit4->Value());
}

// Ticking the box snaps each height to its width (pixels by ratio, percents to equal); unticking
// changes nothing, since both handlers check the box first.
void TResizeForm::CheckBox1Click() {
    SpinEdit1Change();
    SpinEdit3Change();
}

void TResizeForm::SetOriginal(int width, int height) {
    // A zero width gives ratio 0 rather than a division by zero; the percents reset to 100, so
    // percent mode starts at the original size.
    Edit1->setText(QString::fromStdString(platform::FloatToStr(width ? (long double)height / width : 0)));
    SpinEdit1->SetValue(width);
    SpinEdit2->SetValue(height);
    SpinEdit3->SetValue(100);
    SpinEdit4->SetValue(100);
}

// width and height are the original size, used only in percent mode. Example: 640x480 at 50 and 25
// percent gives 320x120.
QSize TResizeForm::NewSize(int width, int height) {
    long double w, h;
    if (RadioButton1->isChecked()) {
        w = SpinEdit1->Value();
        h = SpinEdit2->Value();
    } else {
        w = width * SpinEdit3->Value() / 100;
        h = height * SpinEdit4->Value() / 100;
    }
    return QSize(SideFrom(w), SideFrom(h));
}

namespace {

// Source position and weights along one axis for destination index d.
struct TSample {
    // A destination pixel mixes source indices i0 and i1 with weights w0 and w1, which sum to 1.
    int i0, i1;
    double w0, w1;
};

// A one-pixel source span maps everything to that pixel with full weight; otherwise p is the
// destination offset over the scale f plus the span start, and i1 is capped at s2. Example: source
// 0..9 onto destination 0..19 gives f = 20/9, and d = 19 gives p = 8.55, so i0 = 8, i1 = 9,
// weights 0.45 and 0.55.
TSample SampleAt(int d, int d1, double f, int s1, int s2) {
    if (s2 == s1) return {s1, s1, 1.0, 0.0};
    const double p = (d - d1) / f + s1;
    const int i = int(p);
    const double frac = p - i;
    return {i, std::min(i + 1, s2), 1.0 - frac, frac};
}

// One source row as colours (indexed pixels through the colour table).
void RowColors(const TPixelGraphic& Source, int y, std::vector<std::uint32_t>& out) {
    // out must already hold Source.GetWidth() entries; the caller sizes it before each fill.
    const std::uint8_t* row = Source.GetScanLine(y);
    const bool indexed = Source.GetPixelFormat() != pf24Bit;
    for (int x = 0; x < Source.GetWidth(); ++x) {
        const std::uint32_t raw = Source.RawPixel(row, x);
        out[std::size_t(x)] = indexed ? std::uint32_t(Source.ColorTableEntry(raw)) : raw;
    }
}

} // namespace

bool BilinearStretch(TPixelGraphic& Source, TPixelGraphic& Dest, int y2, int x2, int y1, int x1,
                     int sy2, int sx2, int sy1, int sx1) {
    // Each rectangle is given bottom-right corner first, y before x, and every corner is
    // inclusive.
    if (Dest.GetPixelFormat() != pf24Bit || x2 < x1 || y2 < y1 || sx2 < sx1 || sy2 < sy1 || !Dest.Inside(x1, y1) ||
        !Dest.Inside(x2, y2) || !Source.Inside(sx1, sy1) || !Source.Inside(sx2, sy2))
        throw platform::Exception("BilinearStretch: rectangles must lie inside their images");
    // The destination count over the source span minus one keeps the last column's sample inside
    // the span, as the SampleAt example shows.
    const double fx = sx2 != sx1 ? double(x2 - x1 + 1) / (sx2 - sx1) : 1.0;
    const double fy = sy2 != sy1 ? double(y2 - y1 + 1) / (sy2 - sy1) : 1.0;
    std::vector<TSample> columns;
    columns.reserve(std::size_t(x2 - x1 + 1));
    for (int x = x1; x <= x2; ++x) columns.push_back(SampleAt(x, x1, fx, sx1, sx2));
    // Pending canvas drawing lands before the rows are touched.
    Source.GetBits();
    Dest.GetBits();
    // A destination row blends source rows i and i + 1 (or i alone): one cache slot per row
    // parity keeps both, and each source row is read once while the rows go down.
    std::vector<std::uint32_t> rows[2];
    int held[2] = {-1, -1};
    const auto colors = [&](int sy) -> const std::vector<std::uint32_t>& {
        // When i0 equals i1 (at the span's last row or a one-row span) both lookups hit the same
        // slot and the row is read once.
        const int slot = sy & 1;
        if (held[slot] != sy) {
            rows[slot].resize(std::size_t(Source.GetWidth()));
            RowColors(Source, sy, rows[slot]);
            held[slot] = sy;
        }
        return rows[slot];
    };
    // Rounds and clamps a summed channel to 0..255 before packing.
    const auto channel = [](double v) { return std::uint32_t(std::clamp<std::int64_t>(platform::Round(v), 0, 255)); };
    TPGProgressScope progress(Dest);
    for (int y = y1; y <= y2; ++y) {
        const TSample row = SampleAt(y, y1, fy, sy1, sy2);
        const std::vector<std::uint32_t>* src[2] = {&colors(row.i0), &colors(row.i1)};
        const double wy[2] = {row.w0, row.w1};
        std::uint8_t* out = Dest.GetScanLine(y);
        for (int x = x1; x <= x2; ++x) {
            const TSample& col = columns[std::size_t(x - x1)];
            const std::size_t xs[2] = {std::size_t(col.i0), std::size_t(col.i1)};
            const double wx[2] = {col.w0, col.w1};
            double r = 0, g = 0, b = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    // Red is in the low byte, green next and blue in bits 16..23; the output is
                    // packed the same way.
                    const std::uint32_t c = (*src[j])[xs[i]];
                    const double w = wx[i] * wy[j];
                    r += w * (c & 0xFF);
                    g += w * ((c >> 8) & 0xFF);
                    b += w * ((c >> 16) & 0xFF);
                }
            Dest.SetRawPixel(out, x, channel(r) | channel(g) << 8 | channel(b) << 16);
        }
        // A true return from Progress stops the stretch with false, leaving the rows already
        // written and skipping Changed.
        if (Dest.Progress(y - y1, y2 - y1)) return false;
    }
    Dest.Changed();
    return true;
}

// Always 24-bit, the only destination format BilinearStretch accepts.
std::unique_ptr<TPixelGraphic> ResizeTarget(int width, int height) {
    auto dest = std::make_unique<TPixelGraphic>();
    dest->SetFormat(width, height, pf24Bit);
    return dest;
}

// Maps the full source onto the full destination, corner to corner, so the scale comes from the
// two images' sizes alone.
bool StretchWhole(TPixelGraphic& Source, TPixelGraphic& Dest) {
    return BilinearStretch(Source, Dest, Dest.GetHeight() - 1, Dest.GetWidth() - 1, 0, 0, Source.GetHeight() - 1,
                           Source.GetWidth() - 1, 0, 0);
}
