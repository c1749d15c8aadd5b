#pragma once
// TIniOut: keeps chosen published properties of a form and of its components in the registry,
// one item line per property: "component;property;default;key;value name;flag;no-store", as
// "CheckBox1;Checked;False;SOFTWARE\QvViewer;AutoSizeLI;1;0". Restore reads them into the
// properties, Store writes them back; an item that fails leaves its property alone and the others go on.
#include "platform/qt/Component.h"

#include <QMetaProperty>
#include <QStringList>

class TIniOut : public platform::TComponent {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(TRegRoots RegistryRoot READ RegistryRoot WRITE SetRegistryRoot)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
    enum TRegRoots { CLASSES_ROOT, CURRENT_USER, LOCAL_MACHINE, USERS, PERFORMANCE_DATA, CURRENT_CONFIG, DYN_DATA };
    Q_ENUM(TRegRoots)

    explicit TIniOut(QObject* owner = nullptr);

    const QStringList& Items() const { return items_; }
    void SetItems(const QStringList& items) { items_ = items; }
    TRegRoots RegistryRoot() const { return root_; }            // default CURRENT_USER
    void SetRegistryRoot(TRegRoots root) { root_ = root; }
    QString FileName() const { return fileName_; }              // kept with ".INI", upper-cased; unused
    void SetFileName(const QString& name);

    // Reads every usable item into its property (the default when the key or value is missing).
    void Restore();
    // Writes every usable item whose seventh field is not "1".
    void Store();

    // A property's text as stored, and the text applied to it; false when the kind has no text
    // or the text does not convert. owner resolves component names.
    static bool PropertyToText(const QObject* object, const QMetaProperty& prop, const QObject* owner, QString& text);
    static bool TextToProperty(QObject* object, const QMetaProperty& prop, const QObject* owner, const QString& text);

private:
    void Run(bool store);
    QStringList items_;
    TRegRoots root_ = CURRENT_USER;
    QString fileName_;
};
