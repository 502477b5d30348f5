/*
 * Answers properties of Qt objects by name. An object's meta-object is looked up in the
 * program-wide class map, the entry's Create function makes a wrapper, and a TAutoObjectDispatch
 * owns that wrapper. A read tries the wrapper's own names, climbing its C++ base classes, then the
 * Qt properties, then the direct children; objects found on the way come back as new dispatch
 * objects. RegisterAutomationWrappers has to run first, since an empty map yields no dispatch
 * object. Wrappers borrow the QObject they hold and must not outlive it.
 */
#include "output/browser/B8BrowserAutomation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

#include "foundation/base/QSError.h"
#include "platform/core/CodePage.h"

namespace {

template <class W>
std::unique_ptr<TObjectWrapper> Make(QObject* object)
{
    return std::make_unique<W>(object);
}

// Value is cleared so that an object answer does not carry plain data too. A null object, or one
// whose class matches no entry in the map, leaves both fields empty, yet the property still counts
// as answered.
void Wrap(QObject* object, TAutoValue& value)
{
    value.Object = object ? TAutoObjectDispatch::GetObjectDispatch(object) : nullptr;
    value.Value = QVariant();
}

// FObject is used unchecked here, so the wrapper must hold a live object; GetObjectDispatch makes
// no wrapper for null. ComponentCount takes in QObject children that are not widgets, and
// ComponentIndex is the place in the parent's list: the third child reads 2, an object without a
// parent -1.
class TComponentWrapper : public TObjectWrapper {
public:
    using TObjectWrapper::TObjectWrapper;
    const TWrapperClass& WrapperClass() const override { return ComponentWrapperClass; }
    bool ReadProperty(const std::string& name, TAutoValue& value) override
    {
        if (name == "ComponentCount")
            value.Value = static_cast<int>(FObject->children().size());
        else if (name == "ComponentIndex")
            value.Value = FObject->parent() ? static_cast<int>(FObject->parent()->children().indexOf(FObject)) : -1;
        else if (name == "Owner")
            Wrap(FObject->parent(), value);
        else
            return TObjectWrapper::ReadProperty(name, value);
        return true;
    }
};

// Widget() casts without a check, which holds because the class map gives the wrappers derived
// from this one to widget classes alone. Mapping one of them to another kind of object would make
// the cast invalid.
class TControlWrapper : public TComponentWrapper {
public:
    using TComponentWrapper::TComponentWrapper;
    const TWrapperClass& WrapperClass() const override { return ControlWrapperClass; }
    QWidget* Widget() const { return static_cast<QWidget*>(FObject); }
    bool ReadProperty(const std::string& name, TAutoValue& value) override
    {
        // isVisible is false while an ancestor is hidden, so Visible can still read false after it
        // was written true. Text is the window title, not the text shown inside a label or editor.
        if (name == "Enabled")
            value.Value = Widget()->isEnabled();
        else if (name == "Visible")
            value.Value = Widget()->isVisible();
        else if (name == "Text")
            value.Value = Widget()->windowTitle();
        else if (name == "Parent")
            Wrap(Widget()->parentWidget(), value);
        else
            return TComponentWrapper::ReadProperty(name, value);
        return true;
    }
    bool WriteProperty(const std::string& name, const QVariant& value) override
    {
        if (name == "Enabled")
            Widget()->setEnabled(value.toBool());
        else if (name == "Visible")
            Widget()->setVisible(value.toBool());
        else if (name == "Text")
            Widget()->setWindowTitle(value.toString());
        else
            return false;
        return true;
    }
};

class TWinControlWrapper : public TControlWrapper {
public:
    using TControlWrapper::TControlWrapper;
    const TWrapperClass& WrapperClass() const override { return WinControlWrapperClass; }
    bool ReadProperty(const std::string& name, TAutoValue& value) override
    {
        // ControlCount leaves out grandchildren and children that are not widgets, so it can be
        // smaller than ComponentCount. Handle reads 0 until the widget is created, because asking
        // winId earlier would force a native window into being.
        if (name == "ControlCount")
            value.Value = static_cast<int>(Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
        else if (name == "Handle")
            value.Value = Widget()->testAttribute(Qt::WA_WState_Created) ? static_cast<qulonglong>(Widget()->winId()) : 0ULL;
        else
            return TControlWrapper::ReadProperty(name, value);
        return true;
    }
};

class TMemoWrapper : public TWinControlWrapper {
public:
    using TWinControlWrapper::TWinControlWrapper;
    const TWrapperClass& WrapperClass() const override { return MemoWrapperClass; }
    bool ReadProperty(const std::string& name, TAutoValue& value) override
    {
        // QPlainTextEdit and QTextEdit share no base class with a text method, so each needs its
        // own cast.
        if (name != "Lines")
            return TWinControlWrapper::ReadProperty(name, value);
        if (auto* plain = qobject_cast<QPlainTextEdit*>(FObject))
            value.Value = plain->toPlainText();
        else if (auto* rich = qobject_cast<QTextEdit*>(FObject))
            value.Value = rich->toPlainText();
        return true;
    }
};

class TCustomListViewWrapper : public TWinControlWrapper {
public:
    using TWinControlWrapper::TWinControlWrapper;
    const TWrapperClass& WrapperClass() const override { return CustomListViewWrapperClass; }
};

class TApplicationWrapper : public TComponentWrapper {
public:
    explicit TApplicationWrapper(QObject* application) : TComponentWrapper(application)
    {
        if (!application || application != QCoreApplication::instance())
            throw EQSError("Automation wrapper for the Application can only be created with a TApplication");
    }
    const TWrapperClass& WrapperClass() const override { return ApplicationWrapperClass; }
    bool ReadProperty(const std::string& name, TAutoValue& value) override
    {
        if (name == "ExeName")
            value.Value = QCoreApplication::applicationFilePath();
        else
            return TComponentWrapper::ReadProperty(name, value);
        return true;
    }
};

class TScreenWrapper : public TComponentWrapper {
public:
    using TComponentWrapper::TComponentWrapper;
    const TWrapperClass& WrapperClass() const override { return ScreenWrapperClass; }
    bool ReadProperty(const std::string& name, TAutoValue& value) override
    {
        // The count is the same for any screen object: it covers the application's top-level
        // widgets, hidden ones included.
        if (name == "FormCount")
            value.Value = static_cast<int>(QApplication::topLevelWidgets().size());
        else
            return TComponentWrapper::ReadProperty(name, value);
        return true;
    }
};

class TMenuWrapper : public TWinControlWrapper {
public:
    using TWinControlWrapper::TWinControlWrapper;
    const TWrapperClass& WrapperClass() const override { return MenuWrapperClass; }
};

class TMenuItemWrapper : public TComponentWrapper {
public:
    using TComponentWrapper::TComponentWrapper;
    const TWrapperClass& WrapperClass() const override { return MenuItemWrapperClass; }
};

} // namespace

const TWrapperClass ObjectWrapperClass{"TObjectWrapper", nullptr, &Make<TObjectWrapper>};
const TWrapperClass ComponentWrapperClass{"TComponentWrapper", &ObjectWrapperClass, &Make<TComponentWrapper>};
const TWrapperClass ControlWrapperClass{"TControlWrapper", &ComponentWrapperClass, &Make<TControlWrapper>};
const TWrapperClass WinControlWrapperClass{"TWinControlWrapper", &ControlWrapperClass, &Make<TWinControlWrapper>};
const TWrapperClass MemoWrapperClass{"TMemoWrapper", &WinControlWrapperClass, &Make<TMemoWrapper>};
const TWrapperClass CustomListViewWrapperClass{"TCustomListViewWrapper", &WinControlWrapperClass,
                                               &Make<TCustomListViewWrapper>};
const TWrapperClass ApplicationWrapperClass{"TApplicationWrapper", &ComponentWrapperClass, &Make<TApplicationWrapper>};
const TWrapperClass ScreenWrapperClass{"TScreenWrapper", &ComponentWrapperClass, &Make<TScreenWrapper>};
const TWrapperClass MenuWrapperClass{"TMenuWrapper", &ComponentWrapperClass, &Make<TMenuWrapper>};
const TWrapperClass MenuItemWrapperClass{"TMenuItemWrapper", &ComponentWrapperClass, &Make<TMenuItemWrapper>};
const TWrapperClass QSApplicationWrapperClass{"TQSApplicationWrapper", &ApplicationWrapperClass,
                                              &Make<TQSApplicationWrapper>};

// ---------------------------------------------------------------- class map

void TClassMap::RegisterWrapper(const QMetaObject* objectClass, const TWrapperClass* wrapperClass)
{
    // The search stops at the first ancestor, so a more derived class ends up in front. With
    // QWidget and QObject stored in that order, QMenu goes before QWidget and QScreen between the
    // two. The test for an equal class must come before inherits, which is true for the class
    // itself and would let a duplicate in.
    for (auto it = Entries.begin(); it != Entries.end(); ++it) {
        if (it->ObjectClass == objectClass)
            throw EQSError("Class '" + std::string(objectClass->className()) + "', already in class map");
        if (objectClass->inherits(it->ObjectClass)) {
            Entries.insert(it, {objectClass, wrapperClass});
            return;
        }
    }
    Entries.push_back({objectClass, wrapperClass});
}

const TWrapperClass* TClassMap::FindWrapper(const QMetaObject* objectClass) const
{
    // The first match is the closest registered class, thanks to the order RegisterWrapper keeps.
    // A QPushButton has no entry of its own and gets the one of QWidget. A null class matches
    // nothing.
    for (const TAutoRecord& r : Entries)
        if (objectClass && objectClass->inherits(r.ObjectClass))
            return r.WrapperClass;
    return nullptr;
}

TClassMap& GetClassMap()
{
    static TClassMap map;
    return map;
}

void RegisterAutomationWrappers()
{
    // RegisterWrapper throws on a class already present, so a second pass has to be stopped here.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Components are Qt's objects; windowed controls its widgets.
    TClassMap& map = GetClassMap();
    map.RegisterWrapper(&QObject::staticMetaObject, &ComponentWrapperClass);
    map.RegisterWrapper(&QCoreApplication::staticMetaObject, &ApplicationWrapperClass);
    map.RegisterWrapper(&QWidget::staticMetaObject, &WinControlWrapperClass);
    map.RegisterWrapper(&QScreen::staticMetaObject, &ScreenWrapperClass);
    map.RegisterWrapper(&QAbstractItemView::staticMetaObject, &CustomListViewWrapperClass);
    map.RegisterWrapper(&QMenu::staticMetaObject, &MenuWrapperClass);
    map.RegisterWrapper(&QMenuBar::staticMetaObject, &MenuWrapperClass);
    map.RegisterWrapper(&QAction::staticMetaObject, &MenuItemWrapperClass);
    map.RegisterWrapper(&QPlainTextEdit::staticMetaObject, &MemoWrapperClass);
    map.RegisterWrapper(&QTextEdit::staticMetaObject, &MemoWrapperClass);
}

// ---------------------------------------------------------------- wrappers

bool TObjectWrapper::ReadProperty(const std::string& name, TAutoValue& value)
{
    // The end of the ReadProperty chain: derived wrappers pass on names they do not know until
    // this one says false. ParentClass of a plain QObject, which has no superclass, reads as an
    // empty string.
    const QMetaObject* meta = FObject ? FObject->metaObject() : nullptr;
    if (!meta)
        return false;
    if (name == "ClassName")
        value.Value = QString::fromLatin1(meta->className());
    else if (name == "ParentClass")
        value.Value = meta->superClass() ? QString::fromLatin1(meta->superClass()->className()) : QString();
    else
        return false;
    return true;
}

std::unique_ptr<TAutoObjectDispatch> TAutoObjectDispatch::GetObjectDispatch(QObject* object)
{
    const TWrapperClass* wrapper = object ? GetClassMap().FindWrapper(object->metaObject()) : nullptr;
    if (!wrapper)
        return nullptr;
    return std::make_unique<TAutoObjectDispatch>(wrapper->Create(object));
}

bool TAutoObjectDispatch::GetProperty(const std::string& name, TAutoValue& value)
{
    if (!Wrapper)
        return false;
    // The wrapper's names win over Qt's, and case matters: on a widget, Visible is answered by the
    // wrapper while visible reaches the Qt property.
    if (Wrapper->ReadProperty(name, value))
        return true;
    QObject* object = Wrapper->Wrapped();
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    if (const int i = meta->indexOfProperty(name.c_str()); i >= 0) {
        const QVariant v = meta->property(i).read(object);
        // A property holding a QObject pointer is wrapped so that the caller can go on reading
        // from it. Numbers and texts give null here and are handed over as plain data.
        if (QObject* child = v.value<QObject*>())
            Wrap(child, value);
        else
            value.Value = v;
        return true;
    }
    // The lookup goes one level down, so a deeper object is reached by reading the names along its
    // path one after the other.
    if (QObject* child = object->findChild<QObject*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly)) {
        Wrap(child, value);
        return true;
    }
    return false;
}

bool TAutoObjectDispatch::SetProperty(const std::string& name, const QVariant& value)
{
    if (!Wrapper)
        return false;
    // Unlike GetProperty this has no child step. An unknown name, or a property that Qt refuses to
    // write, gives false.
    if (Wrapper->WriteProperty(name, value))
        return true;
    QObject* object = Wrapper->Wrapped();
    const int i = object ? object->metaObject()->indexOfProperty(name.c_str()) : -1;
    return i >= 0 && object->metaObject()->property(i).write(object, value);
}

TQSApplicationWrapper::TQSApplicationWrapper(QObject* application) : TObjectWrapper(application)
{
    if (!application || application != QCoreApplication::instance())
        throw EQSError("Automation wrapper for the Application can only be created with a TApplication");
}

bool TQSApplicationWrapper::ReadProperty(const std::string& name, TAutoValue& value)
{
    // Reading Msg succeeds but tells nothing of what was written. Application goes through the
    // class map again and yields a dispatch object over TApplicationWrapper, which answers ExeName
    // and the component names.
    if (name == "Msg") {
        value.Value = QString();
        return true;
    }
    if (name == "Application") {
        Wrap(FObject, value);
        return true;
    }
    return TObjectWrapper::ReadProperty(name, value);
}

bool TQSApplicationWrapper::WriteProperty(const std::string& name, const QVariant& value)
{
    if (name != "Msg")
        return false;
    // The handler gets Windows-1252 text. With no handler set the text is dropped, and the write
    // still counts as done.
    if (OnMsg)
        OnMsg(platform::Utf8ToCp1252(value.toString().toStdString()));
    return true;
}
