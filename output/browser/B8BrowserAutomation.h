#pragma once
// Automation wrappers: a class map that picks the wrapper class for any Qt
// object (the most derived registered class first), wrappers that answer a
// few named properties of the object they wrap, and a dispatch object that
// looks a name up on the wrapper, then on the wrapped object's Qt
// properties, then among its named children, wrapping every object it
// answers in turn.
//
// None of this is published to a web page: a page only ever gets the write-
// only message channel of the online map (TQSApplicationWrapper::SetMsg).
#include <QVariant>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
struct QMetaObject;
class TObjectWrapper;

// A wrapper class: its name and how it makes a wrapper around an object.
struct TWrapperClass {
    const char* Name;
    const TWrapperClass* Parent;
    std::unique_ptr<TObjectWrapper> (*Create)(QObject* object);
};

struct TAutoRecord {
    const QMetaObject* ObjectClass;
    const TWrapperClass* WrapperClass;
};

class TClassMap {
public:
    // Before the first entry whose class is the new class or one of its
    // ancestors (so a class stands before its ancestors), else at the end;
    // the same class twice raises "Class '%s', already in class map".
    void RegisterWrapper(const QMetaObject* objectClass, const TWrapperClass* wrapperClass);
    // The wrapper of the first entry the class is or inherits from; none
    // when there is no such entry.
    const TWrapperClass* FindWrapper(const QMetaObject* objectClass) const;
    const std::vector<TAutoRecord>& Records() const { return Entries; }

private:
    std::vector<TAutoRecord> Entries;
};

// The one class map of the program, made on first use.
TClassMap& GetClassMap();
// Fills the program's class map; runs once however often it is called.
void RegisterAutomationWrappers();

// The wrapper classes.
extern const TWrapperClass ObjectWrapperClass, ComponentWrapperClass, ControlWrapperClass, WinControlWrapperClass,
    MemoWrapperClass, CustomListViewWrapperClass, ApplicationWrapperClass, ScreenWrapperClass, MenuWrapperClass,
    MenuItemWrapperClass, QSApplicationWrapperClass;

class TAutoObjectDispatch;

// A value read through a wrapper: plain data, or an object wrapped again.
struct TAutoValue {
    QVariant Value;
    std::unique_ptr<TAutoObjectDispatch> Object;
};

class TObjectWrapper {
public:
    explicit TObjectWrapper(QObject* object) : FObject(object) {}
    virtual ~TObjectWrapper() = default;
    virtual const TWrapperClass& WrapperClass() const { return ObjectWrapperClass; }
    // The wrapper's own property; false when it has none of that name.
    virtual bool ReadProperty(const std::string& name, TAutoValue& value);
    virtual bool WriteProperty(const std::string& name, const QVariant& value) { return false; }
    QObject* Wrapped() const { return FObject; }

protected:
    QObject* FObject;
};

class TAutoObjectDispatch {
public:
    explicit TAutoObjectDispatch(std::unique_ptr<TObjectWrapper> wrapper) : Wrapper(std::move(wrapper)) {}
    // A new dispatch object over a new wrapper of the class the class map
    // gives; none without one.
    static std::unique_ptr<TAutoObjectDispatch> GetObjectDispatch(QObject* object);
    // The wrapper's property, else the wrapped object's Qt property, else
    // its child of that object name (wrapped). False when none answers.
    bool GetProperty(const std::string& name, TAutoValue& value);
    bool SetProperty(const std::string& name, const QVariant& value);
    TObjectWrapper* GetWrapper() const { return Wrapper.get(); }

private:
    std::unique_ptr<TObjectWrapper> Wrapper;
};

// The application wrapper of the online map: "Msg" reads empty and a written
// text goes to the handler (the online map posts it on the bus).
class TQSApplicationWrapper : public TObjectWrapper {
public:
    // Raises "Automation wrapper for the Application can only be created with
    // a TApplication" for any object but the application.
    explicit TQSApplicationWrapper(QObject* application);
    const TWrapperClass& WrapperClass() const override { return QSApplicationWrapperClass; }
    bool ReadProperty(const std::string& name, TAutoValue& value) override;
    bool WriteProperty(const std::string& name, const QVariant& value) override;
    std::function<void(const std::string& text)> OnMsg;
};
