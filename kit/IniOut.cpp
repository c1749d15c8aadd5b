/*
 * Saves and restores properties of a form's objects in the registry, driven by item lines of
 * ";"-separated fields: object name, property, default, key, value name, and in field 6 a "1" that
 * keeps the item out of Store. Run walks the items, finds each object and property by name, and
 * converts between the property and registry text with PropertyToText and TextToProperty. Both
 * dispatch on the property's type and recurse into QObject-pointer properties, writing either the
 * referenced object's name or its writable properties joined by "|". A failing item is logged and
 * skipped; the rest still run.
 */
#include "kit/IniOut.h"

#include "kit/base/KitUtils.h"
#include "platform/Paths.h"
#include "platform/qt/Cursors.h"
#include "platform/qt/Registry.h"
#include "platform/qt/SysColors.h"

#include <QLocale>
#include <QMetaEnum>

#include <limits>

namespace {

// Field n of an item: the text between the n-th and the (n+1)-th ";", trimmed; "" when missing.
QString Field(const QStringList& fields, int n) { return KitTrim(fields.value(n)); }

// The object the form knows by name: the form itself, else a descendant (exact name first).
QObject* FindByName(const QObject* owner, const QString& name) {
    // A null owner or an empty name finds nothing.
    if (!owner || name.isEmpty()) return nullptr;
    if (owner->objectName() == name) return const_cast<QObject*>(owner);
    const auto all = owner->findChildren<QObject*>();
    // Every exact match across all descendants is tried before any case-insensitive one, so
    // "Edit1" wins over an earlier "edit1".
    for (QObject* o : all) {
        if (o->objectName() == name) return o;
    }
    if (owner->objectName().compare(name, Qt::CaseInsensitive) == 0) return const_cast<QObject*>(owner);
    for (QObject* o : all) {
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0) return o;
    }
    return nullptr;
}

// The published property of that name: exact first, then ignoring case as the class library does.
bool FindProperty(const QObject* object, const QString& name, QMetaProperty& prop) {
    const QMetaObject* mo = object->metaObject();
    // An exact name costs one indexed look-up; the loop below runs only when it fails.
    const int exact = mo->indexOfProperty(name.toLatin1().constData());
    if (exact >= 0) {
        prop = mo->property(exact);
        return true;
    }
    // The first case-insensitive match in property index order wins.
    for (int i = 0; i < mo->propertyCount(); ++i) {
        if (QString::fromLatin1(mo->property(i).name()).compare(name, Qt::CaseInsensitive) == 0) {
            prop = mo->property(i);
            return true;
        }
    }
    return false;
}

// Decimal, or hexadecimal after "$" or "0x"; false for anything else.
bool ParseInteger(const QString& text, qint64& value) {
    const QString t = text.trimmed();
    bool ok = false;
    // " $1F ", "0x1f" and "31" all give 31; text that is not wholly a number in its base answers
    // false.
    if (t.startsWith('$')) value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = t.mid(2).toLongLong(&ok, 16);
    else value = t.toLongLong(&ok, 10);
    return ok;
}

bool IsQObjectPointer(const QMetaType& type) { return type.flags().testFlag(QMetaType::PointerToQObject); }

// Writable published properties of an object, in declaration order, without its name.
QList<QMetaProperty> ObjectProperties(const QObject* object) {
    QList<QMetaProperty> out;
    const QMetaObject* mo = object->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // objectName is left out so nested text never renames objects; the order matters because
        // TextToProperty matches the "|" parts to these properties by position.
        if (p.isWritable() && qstrcmp(p.name(), "objectName") != 0) out << p;
    }
    return out;
}

} // namespace

TIniOut::TIniOut(QObject* owner) : TComponent(owner) {}

void TIniOut::SetFileName(const QString& name) {
    // The stored name is always upper case.
    fileName_ = QString::fromStdString(platform::ChangeFileExt(name.toStdString(), ".INI")).toUpper();
}

bool TIniOut::PropertyToText(const QObject* object, const QMetaProperty& prop, const QObject* owner, QString& text) {
    const QVariant v = prop.read(object);
    const QMetaType type = prop.metaType();
    const int id = type.id();
    if (id == qMetaTypeId<TColor>()) {
        const TColor c = v.value<TColor>();
        // A colour with an identifier is written by name, any other as its value read as a signed
        // 32-bit number.
        if (!platform::ColorToIdent(c, text)) text = QString::number(static_cast<qint32>(ColorValue(c)));
    } else if (id == qMetaTypeId<TCursor>()) {
        const TCursor c = v.value<TCursor>();
        if (!platform::CursorToIdent(c, text)) text = QString::number(static_cast<int>(c));
    } else if (prop.isFlagType()) {
        const QMetaEnum e = prop.enumerator();
        const int value = v.toInt();
        QStringList names;
        for (int i = 0; i < e.keyCount(); ++i) {
            // Each nonzero key whose bits are all set is listed: with A = 1, B = 2, C = 4, the
            // value 5 gives "[A,C]" and 0 gives "[]".
            if (e.value(i) != 0 && (value & e.value(i)) == e.value(i)) names << QString::fromLatin1(e.key(i));
        }
        text = '[' + names.join(',') + ']';
    } else if (prop.isEnumType()) {
        const QMetaEnum e = prop.enumerator();
        const char* key = e.valueToKey(v.toInt());
        if (!key) {
            // Out of range: the type's lowest name.
            int lowest = 0;
            for (int i = 1; i < e.keyCount(); ++i) {
                if (e.value(i) < e.value(lowest)) lowest = i;
            }
            // An enum with no keys at all writes an empty text.
            key = e.keyCount() > 0 ? e.key(lowest) : "";
        }
        text = QString::fromLatin1(key);
    } else if (id == QMetaType::QStringList) {
        text.clear();
        // Each line is followed by "|": ["a", "b"] gives "a|b|", and an empty list gives "".
        for (const QString& line : v.toStringList()) text += line + '|';
    } else if (id == QMetaType::Bool) {
        text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    } else if (id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong || id == QMetaType::Short ||
               id == QMetaType::UShort || id == QMetaType::ULongLong || id == QMetaType::Long) {
        text = v.toString();
    } else if (id == QMetaType::QChar) {
        text = QString(v.toChar());
    } else if (id == QMetaType::Double || id == QMetaType::Float) {
        // Settings use the C locale: a locale change must not break stored values.
        text = QString::number(v.toDouble(), 'g', 15);
    } else if (id == QMetaType::QString) {
        text = v.toString();
    } else if (IsQObjectPointer(type)) {
        const QObject* o = v.value<QObject*>();
        if (!o) {
            text.clear();
        } else if (!o->objectName().isEmpty() && owner && FindByName(owner, o->objectName()) == o) {
            text = o->objectName();
        } else {
            text.clear();
            for (const QMetaProperty& p : ObjectProperties(o)) {
                QString part;
                // One property with no text form makes the whole object fail.
                if (!PropertyToText(o, p, owner, part)) return false;
                text += part + '|';
            }
        }
    } else {
        // Unhandled types answer false, which Run turns into a logged failure on store.
        return false;
    }
    return true;
}

bool TIniOut::TextToProperty(QObject* object, const QMetaProperty& prop, const QObject* owner, const QString& text) {
    const QMetaType type = prop.metaType();
    const int id = type.id();
    if (id == qMetaTypeId<TColor>()) {
        TColor c;
        qint64 n = 0;
        // An identifier or a number is accepted: "$FF" gives 255.
        if (!platform::IdentToColor(text.trimmed(), c)) {
            if (!ParseInteger(text, n)) return false;
            c = TColor(static_cast<std::uint32_t>(n));
        }
        return prop.write(object, QVariant::fromValue(c));
    }
    if (id == qMetaTypeId<TCursor>()) {
        TCursor c;
        qint64 n = 0;
        if (!platform::IdentToCursor(text.trimmed(), c)) {
            if (!ParseInteger(text, n)) return false;
            c = TCursor(static_cast<int>(n));
        }
        return prop.write(object, QVariant::fromValue(c));
    }
    if (prop.isFlagType()) {
        // Every member whose name occurs in the text, as a substring.
        const QMetaEnum e = prop.enumerator();
        int value = 0;
        for (int i = 0; i < e.keyCount(); ++i) {
            // Matching is by case-sensitive substring, so the brackets and commas written by
            // PropertyToText are not needed: "A C" also sets A and C.
            if (e.value(i) != 0 && text.contains(QLatin1String(e.key(i)))) value |= e.value(i);
        }
        // The int is wrapped in the property's own flag type so the write does not depend on a
        // conversion.
        return prop.write(object, QVariant(type, &value));
    }
    if (prop.isEnumType()) {
        bool ok = false;
        int value = prop.enumerator().keyToValue(text.trimmed().toLatin1().constData(), &ok);
        // An unknown name answers false and leaves the property unchanged.
        return ok && prop.write(object, QVariant(type, &value));
    }
    if (id == QMetaType::QStringList) {
        QStringList lines = text.split('|');
        // The trailing "|" that PropertyToText writes leaves an empty last part, dropped here:
        // "a|b|" gives ["a", "b"], and "" gives an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return prop.write(object, lines);
    }
    if (id == QMetaType::Bool) {
        const QChar c = text.isEmpty() ? QChar() : text[0];
        // Only the first character counts: "True", "yes" and "1" give true; "", "0" and "No" give
        // false.
        return prop.write(object, c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    if (id == QMetaType::Int || id == QMetaType::UInt || id == QMetaType::LongLong || id == QMetaType::Short ||
        id == QMetaType::UShort || id == QMetaType::ULongLong || id == QMetaType::Long) {
        qint64 n = 0;
        if (!ParseInteger(text, n)) return false;
        QVariant v(n);
        // The 64-bit number is converted to the property's exact integer type before it is
        // written.
        return v.convert(type) && prop.write(object, v);
    }
    // An empty text answers false.
    if (id == QMetaType::QChar) return !text.isEmpty() && prop.write(object, text[0]);
    if (id == QMetaType::Double || id == QMetaType::Float) {
        bool ok = false;
        double d = text.trimmed().toDouble(&ok);
        // The C locale is tried first; the current locale is the fallback, so "1,5" still reads
        // where the comma is the decimal sign.
        if (!ok) d = QLocale().toDouble(text.trimmed(), &ok);
        return ok && prop.write(object, d);
    }
    if (id == QMetaType::QString) return prop.write(object, text);
    if (IsQObjectPointer(type)) {
        // A matching name wins; a named object of the wrong class answers false without trying the
        // part-by-part route.
        if (QObject* named = FindByName(owner, text.trimmed()); named && !text.trimmed().isEmpty()) {
            if (!named->metaObject()->inherits(type.metaObject())) return false;
            return prop.write(object, QVariant(type, &named));
        }
        // No component of that name: the text goes to the object already held, part by part.
        QObject* held = prop.read(object).value<QObject*>();
        // Parts are matched to properties by position; extra parts or extra properties are
        // ignored.
        if (!held) return false;
        const QStringList parts = text.split('|');
        const QList<QMetaProperty> props = ObjectProperties(held);
        for (int i = 0; i < props.size() && i < parts.size(); ++i) {
            if (!TextToProperty(held, props[i], owner, parts[i])) return false;
        }
        return true;
    }
    return false;
}

// Restore reads every item from the registry, Store writes them; both share Run.
void TIniOut::Restore() { Run(false); }

void TIniOut::Store() { Run(true); }

void TIniOut::Run(bool store) {
    platform::TRegistry reg(platform::HKEY(0x80000000u + static_cast<unsigned>(root_)));
    QObject* form = Owner();
    for (const QString& line : items_) {
        const QStringList fields = line.split(';');
        const QString name = Field(fields, 0), property = Field(fields, 1), def = Field(fields, 2);
        const QString key = Field(fields, 3), value = Field(fields, 4);
        // Items missing any of the four required fields are skipped.
        if (name.isEmpty() || property.isEmpty() || key.isEmpty() || value.isEmpty()) continue;
        // Field 6 set to "1" marks an item to restore only.
        if (store && Field(fields, 6) == QLatin1String("1")) continue;
        try {
            QObject* target = FindByName(form, name);
            QMetaProperty prop;
            // An unknown object or property is skipped without a word.
            if (!target || !FindProperty(target, property, prop)) continue;
            // Each item opens its own key, so the key left open by the previous item is closed
            // first.
            reg.CloseKey();
            if (store) {
                QString text;
                // A property with no text form throws out of this item's try block instead of
                // writing an empty value.
                if (!PropertyToText(target, prop, form, text)) throw platform::Exception("no text for this property kind");
                // A store that cannot be written has said so once.
                if (!reg.OpenKey(key, true)) continue;
                reg.WriteString(value, text);
            } else {
                // Only a key that opens and holds the value counts as found; anything else falls
                // back to the default in field 2.
                const bool found = reg.OpenKey(key, false) && reg.ValueExists(value);
                const QString text = found ? reg.ReadString(value) : def;
                // An absent value whose default does not convert (an empty one for an integer)
                // leaves the property as it is, and that is no fault worth a word.
                if (!TextToProperty(target, prop, form, text) && found)
                    throw platform::Exception("the text does not convert");
            }
        } catch (const platform::ERegistryException&) {
            // A store that cannot be written has said so once.
        } catch (const std::exception& e) {
            // Nothing reaches the user; the log keeps programming faults visible.
            qWarning("TIniOut: item \"%s\": %s", qPrintable(line), e.what());
        }
    }
}
