// Persisted control states through the real settings store.
#include "kit/IniOut.h"

#include "platform/qt/Cursors.h"
#include "platform/qt/Form.h"
#include "platform/qt/Registry.h"
#include "platform/qt/SysColors.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFont>
#include <QLineEdit>
#include <QLocale>


// A control with one property of each kind the items convert.
class TProbe : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex MEMBER itemIndex)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(bool Flag MEMBER flag)
    Q_PROPERTY(TViewStyle ViewStyle MEMBER viewStyle)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(QStringList Lines MEMBER lines)
    Q_PROPERTY(TColor Color MEMBER color)
    Q_PROPERTY(TCursor Cursor MEMBER cursor)
    Q_PROPERTY(double Ratio MEMBER ratio)
    Q_PROPERTY(QChar Mark MEMBER mark)
    Q_PROPERTY(QObject* Buddy MEMBER buddy)
    Q_PROPERTY(QFont Font MEMBER font)
public:
    // A fixed underlying type: any int is a value of it, so an out-of-range one can be stored.
    enum TViewStyle : int { vsIcon, vsSmallIcon, vsList, vsReport };
    // Q_ENUM makes the value names known to Qt's meta-object system; the stored and restored texts
    // below, such as vsReport and vsList, are those names.
    Q_ENUM(TViewStyle)
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4 };
    // A flags type over TFontStyle; the tests below store and restore it as a bracketed list of
    // member names such as "[fsBold,fsItalic]".
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    TFontStyles Style() const { return style; }
    // Style, unlike the other properties, is declared with READ and WRITE accessors instead of
    // MEMBER.
    void SetStyle(TFontStyles s) { style = s; }

    int itemIndex = 0;
    QString caption;
    bool flag = false;
    TViewStyle viewStyle = vsIcon;
    // Default-constructed flags hold no members, which is what "[]" restores to.
    TFontStyles style;
    QStringList lines;
    TColor color = clBlack;
    TCursor cursor = crDefault;
    double ratio = 0;
    QChar mark;
    // A QObject pointer: it is stored as a component's name when it points at a form component,
    // and otherwise as the texts of the held object's properties.
    QObject* buddy = nullptr;
    QFont font;
};

// Supplies operator| for TFontStyle values, so fsBold | fsItalic yields a TFontStyles.
Q_DECLARE_OPERATORS_FOR_FLAGS(TProbe::TFontStyles)

// An object held by a property, stored as its properties' texts.
class THeld : public QObject {
    Q_OBJECT
    Q_PROPERTY(int A MEMBER a)
    Q_PROPERTY(QString B MEMBER b)
public:
    // The held object's two properties are filled from "42|text|" in declaration order: A from the
    // first part, B from the second.
    int a = 0;
    QString b;
};

namespace {

// Each test gets a fresh form named MainForm, with Probe1 as its child and a TIniOut whose parent
// is the form, writing under the local-machine root.
struct IniOutFixture : ::testing::Test {
    platform::TForm form;
    // Created without a parent; SetUp then parents it to the form, which deletes it.
    TProbe* probe = new TProbe;
    TIniOut* ini = new TIniOut(&form);
    void SetUp() override {
        form.setObjectName("MainForm");
        probe->setParent(&form);
        probe->setObjectName("Probe1");
        ini->SetRegistryRoot(TIniOut::LOCAL_MACHINE);
    }
    QString Value(const QString& name, const QString& key = "SOFTWARE\\QvViewer") {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly("\\" + key) || !reg.ValueExists(name)) return "<none>";
        return reg.ReadString(name);
    }
    // Writes a raw text into the store as though it had been edited by hand, so Restore meets
    // texts that Store never wrote.
    void Put(const QString& name, const QString& value) {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\QvViewer", true));
        reg.WriteString(name, value);
    }
    QString Item(const QString& prop, const QString& def = "", const QString& noStore = "0") {
        // Builds a seven-field item separated by ';': for example, Item("Flag") gives
        // "Probe1;Flag;;SOFTWARE\QvViewer;vFlag;1;0", with the value name being "v" plus the
        // property.
        return "Probe1;" + prop + ";" + def + ";SOFTWARE\\QvViewer;v" + prop + ";1;" + noStore;
    }
};

TEST_F(IniOutFixture, StoredTextsPerKind) {
    probe->itemIndex = -3;
    // The ';' inside the caption checks that a value text is not split the way an item line is.
    probe->caption = "a;b";
    probe->flag = true;
    probe->viewStyle = TProbe::vsReport;
    probe->style = TProbe::fsBold | TProbe::fsItalic;
    probe->lines = {"x", "y"};
    probe->color = clBtnFace;
    probe->cursor = crHandPoint;
    probe->ratio = 0.1;
    probe->mark = 'Q';
    QStringList items;
    for (const char* p : {"ItemIndex", "Caption", "Flag", "ViewStyle", "Style", "Lines", "Color", "Cursor", "Ratio", "Mark"})
        items << Item(p);
    ini->SetItems(items);
    ini->Store();
    const std::pair<const char*, const char*> expected[] = {
        {"vItemIndex", "-3"}, {"vCaption", "a;b"}, {"vFlag", "1"}, {"vViewStyle", "vsReport"},
        {"vStyle", "[fsBold,fsItalic]"}, {"vLines", "x|y|"}, {"vColor", "clBtnFace"}, {"vCursor", "crHandPoint"},
        {"vRatio", "0.1"}, {"vMark", "Q"},
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(Value(name), text) << name;
    // Out of range: the lowest name; plain colours and cursors as numbers.
    probe->viewStyle = static_cast<TProbe::TViewStyle>(9);
    probe->color = RGB(1, 2, 3);
    probe->cursor = TCursor(7);
    ini->Store();
    EXPECT_EQ(Value("vViewStyle"), "vsIcon");
    // RGB(1, 2, 3) puts red in the low byte, so 0x030201 is stored as the decimal 197121.
    EXPECT_EQ(Value("vColor"), QString::number(0x030201));
    EXPECT_EQ(Value("vCursor"), "7");
}

TEST_F(IniOutFixture, RestoredTextsTable) {
    struct Case {
        const char* prop;
        const char* text;
        std::function<bool(const TProbe&)> check;
    };
    const Case cases[] = {
        {"Flag", "Yes", [](const TProbe& p) { return p.flag; }},
        {"Flag", "no", [](const TProbe& p) { return !p.flag; }},
        {"Flag", "t", [](const TProbe& p) { return p.flag; }},
        {"Flag", "", [](const TProbe& p) { return !p.flag; }},
        {"ItemIndex", "$1F", [](const TProbe& p) { return p.itemIndex == 31; }},
        {"ViewStyle", "vsList", [](const TProbe& p) { return p.viewStyle == TProbe::vsList; }},
        {"Style", "[fsBold,fsItalic]", [](const TProbe& p) { return p.style == (TProbe::fsBold | TProbe::fsItalic); }},
        {"Style", "[]", [](const TProbe& p) { return p.style == TProbe::TFontStyles(); }},
        {"Style", "fsBold fsItalic", [](const TProbe& p) { return p.style == (TProbe::fsBold | TProbe::fsItalic); }},
        // Set members match as substrings: a name inside a longer word counts.
        {"Style", "xfsBoldy", [](const TProbe& p) { return p.style == TProbe::fsBold; }},
        {"Lines", "a|b|", [](const TProbe& p) { return p.lines == QStringList{"a", "b"}; }},
        {"Color", "clRed", [](const TProbe& p) { return p.color == clRed; }},
        {"Color", "255", [](const TProbe& p) { return p.color == clRed; }},
        {"Cursor", "crIBeam", [](const TProbe& p) { return p.cursor == crIBeam; }},
        {"Cursor", "-21", [](const TProbe& p) { return p.cursor == crHandPoint; }},
        {"Ratio", "2.5", [](const TProbe& p) { return p.ratio == 2.5; }},
        {"Mark", "Zed", [](const TProbe& p) { return p.mark == 'Z'; }},
        {"Caption", "", [](const TProbe& p) { return p.caption.isEmpty(); }},
    };
    for (const auto& c : cases) {
        // Resetting the caption before each case lets the empty-text case prove that the caption
        // was really emptied.
        probe->caption = "old";
        Put(QString("v") + c.prop, c.text);
        // Each case replaces the item list with a single item, so only that property is restored.
        ini->SetItems({Item(c.prop)});
        ini->Restore();
        EXPECT_TRUE(c.check(*probe)) << c.prop << " <- \"" << c.text << '"';
    }
}

TEST_F(IniOutFixture, DefaultsFailuresAndFieldRules) {
    probe->itemIndex = 5;
    probe->caption = "keep";
    ini->SetItems({
        Item("ItemIndex", ""),                        // "" does not convert: the value stays
        Item("Caption", ""),                          // an empty default empties a string
        Item("Flag", "True"),                         // missing value: the default applies
        "Probe1;Flag;False;SOFTWARE\\QvViewer",       // fewer than five fields: ignored
        " Probe1 ; ViewStyle ;\tvsList; SOFTWARE\\QvViewer ;vView;1;0;extra", // trimmed, extra fields ignored
        "Nobody;Flag;True;SOFTWARE\\QvViewer;x;1;0",  // missing component: skipped
        "Probe1;NoSuch;True;SOFTWARE\\QvViewer;x;1;0", // missing property: skipped
        Item("Font", "Arial"),                        // a kind without text fails alone
        "MainForm;windowTitle;Titled;SOFTWARE\\QvViewer;title;1;0", // the form's own name is the form
    });
    ini->Restore();
    EXPECT_EQ(probe->itemIndex, 5);
    EXPECT_TRUE(probe->caption.isEmpty());
    EXPECT_TRUE(probe->flag);
    EXPECT_EQ(probe->viewStyle, TProbe::vsList);
    EXPECT_EQ(form.windowTitle(), "Titled");
}

TEST_F(IniOutFixture, NoStoreItemsAreRestoredButNeverStoredAndStoreCreatesTheKey) {
    probe->flag = true;
    probe->itemIndex = 4;
    // The first item is marked no-store and defaults to 0; both use a key one level below the
    // fixture's, which Store has to create.
    ini->SetItems({"Probe1;Flag;0;SOFTWARE\\QvViewer\\Deep;flagv;1;1", "Probe1;ItemIndex;0;SOFTWARE\\QvViewer\\Deep;idx;1;0"});
    ini->Store();
    EXPECT_EQ(Value("flagv", "SOFTWARE\\QvViewer\\Deep"), "<none>");
    EXPECT_EQ(Value("idx", "SOFTWARE\\QvViewer\\Deep"), "4");
    ini->Restore();
    // Since nothing was stored under flagv, Restore falls back to the item's default of 0.
    EXPECT_FALSE(probe->flag); // restored from its default
}

TEST_F(IniOutFixture, ComponentsByNameAndHeldObjectsByTheirProperties) {
    auto* other = new QLineEdit(&form);
    other->setObjectName("Edit1");
    probe->buddy = other;
    ini->SetItems({Item("Buddy")});
    ini->Store();
    EXPECT_EQ(Value("vBuddy"), "Edit1");
    probe->buddy = nullptr;
    ini->Restore();
    // Restore turns the stored name "Edit1" back into the line edit that carries it on the form.
    EXPECT_EQ(probe->buddy, other);
    // A held object without a component of that name takes the parts.
    THeld held;
    probe->buddy = &held;
    // The parts are separated by '|' with a trailing one, the same form the Lines list is stored
    // in.
    Put("vBuddy", "42|text|");
    ini->Restore();
    EXPECT_EQ(held.a, 42);
    EXPECT_EQ(held.b, "text");
    ini->Store();
    // Store writes the held object's properties back in that same form.
    EXPECT_EQ(Value("vBuddy"), "42|text|");
}

TEST_F(IniOutFixture, StandardWidgetsByTheirPropertyNamesIgnoringCase) {
    auto* box = new QCheckBox(&form);
    box->setObjectName("CheckBox1");
    auto* edit = new QLineEdit(&form);
    edit->setObjectName("Edit1");
    // "Checked" and "Text" differ in case from Qt's checked and text properties, yet they still
    // reach them.
    ini->SetItems({"CheckBox1;Checked;False;SOFTWARE\\QvViewer;AutoSizeLI;1;0", "Edit1;Text;*.bmp;SOFTWARE\\QvViewer;FilterText;1;0"});
    ini->Restore();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(edit->text(), "*.bmp");
    box->setChecked(true);
    edit->setText("*.png");
    ini->Store();
    // A checked box is stored as "1".
    EXPECT_EQ(Value("AutoSizeLI"), "1");
    EXPECT_EQ(Value("FilterText"), "*.png");
}

TEST_F(IniOutFixture, FloatsAreStoredInTheCLocale) {
    // German uses a comma as its decimal separator, so the expected "1.25" shows that the stored
    // text ignores the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    probe->ratio = 1.25;
    ini->SetItems({Item("Ratio")});
    ini->Store();
    EXPECT_EQ(Value("vRatio"), "1.25");
    Put("vRatio", "2,5"); // hand-written in the user's locale
    ini->Restore();
    EXPECT_EQ(probe->ratio, 2.5);
    // Putting the C locale back keeps later tests from running under German number formats.
    QLocale::setDefault(QLocale::c());
}

TEST(IniOutFileName, ExtensionAndCase) {
    TIniOut ini;
    ini.SetFileName("prefs.txt");
    // Any extension is replaced by INI and the name is upper-cased; a TIniOut built without a form
    // defaults to the current-user root.
    EXPECT_EQ(ini.FileName(), "PREFS.INI");
    EXPECT_EQ(ini.RegistryRoot(), TIniOut::CURRENT_USER);
}

} // namespace

#include "IniOutTest.moc"
