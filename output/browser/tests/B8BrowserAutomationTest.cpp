// The automation class map and wrappers: order of registration, the
// duplicate refusal, which wrapper a widget gets, and named children read
// as properties.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include "foundation/base/QSError.h"
#include "output/browser/B8BrowserAutomation.h"

namespace {

// Compares what a class map stores and finds with what the inheritance of Qt classes demands.
// Names lists the records in their stored order, so one comparison covers both content and order.
// The first test fills maps of its own; the next two call RegisterAutomationWrappers for the
// program's shared map, so each can run alone. From there a live widget gets a dispatch whose
// properties lead on to wrapped children, and the last test drives a wrapper directly.
std::vector<std::string> Names(const TClassMap& map)
{
    std::vector<std::string> names;
    for (const TAutoRecord& r : map.Records())
        names.push_back(r.ObjectClass->className());
    return names;
}

} // namespace

TEST(ClassMap, AClassStandsBeforeItsAncestorsWhateverTheOrder)
{
    TClassMap map;
    map.RegisterWrapper(&QMainWindow::staticMetaObject, &WinControlWrapperClass);
    map.RegisterWrapper(&QWidget::staticMetaObject, &ControlWrapperClass);      // after its descendant
    map.RegisterWrapper(&QObject::staticMetaObject, &ComponentWrapperClass);
    map.RegisterWrapper(&QPlainTextEdit::staticMetaObject, &MemoWrapperClass); // before its ancestors
    // QPlainTextEdit came last but must stand before QWidget and QObject, its ancestors. It is
    // unrelated to QMainWindow, so inheritance alone would allow either order of those two.
    EXPECT_EQ(Names(map), (std::vector<std::string>{"QMainWindow", "QPlainTextEdit", "QWidget", "QObject"}));
    try {
        map.RegisterWrapper(&QWidget::staticMetaObject, &ControlWrapperClass);
        // Reached only when the call above did not raise; without it, a duplicate taken silently
        // would pass the test.
        ADD_FAILURE() << "a duplicate was taken";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Class 'QWidget', already in class map");
    }
    EXPECT_EQ(map.Records().size(), 4u);
    // QLabel is not registered itself; its nearest registered ancestor is QWidget, so that wrapper
    // is found. The empty map below has no ancestor to offer and gives null.
    EXPECT_EQ(map.FindWrapper(&QLabel::staticMetaObject), &ControlWrapperClass);
    EXPECT_EQ(TClassMap().FindWrapper(&QLabel::staticMetaObject), nullptr);
}

TEST(ClassMap, TheProgramsMapPicksTheMostDerivedWrapper)
{
    RegisterAutomationWrappers();
    RegisterAutomationWrappers(); // once only: no duplicate raised
    struct Row {
        const QMetaObject* cls;
        const TWrapperClass* wrapper;
    } rows[] = {
        {&QMainWindow::staticMetaObject, &WinControlWrapperClass},
        {&QPlainTextEdit::staticMetaObject, &MemoWrapperClass},
        {&QPushButton::staticMetaObject, &WinControlWrapperClass},
        {&QApplication::staticMetaObject, &ApplicationWrapperClass},
        {&QObject::staticMetaObject, &ComponentWrapperClass},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetClassMap().FindWrapper(r.cls), r.wrapper) << r.cls->className();
}

TEST(ClassMap, ANamedChildReadAsAPropertyComesBackWrapped)
{
    RegisterAutomationWrappers();
    QMainWindow window;
    window.setWindowTitle("Main");
    auto* memo = new QPlainTextEdit(&window);
    // The object name is the property name asked for below; the window as parent also deletes the
    // memo.
    memo->setObjectName("Notes");
    memo->setPlainText("first line");
    auto form = TAutoObjectDispatch::GetObjectDispatch(&window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(&form->GetWrapper()->WrapperClass(), &WinControlWrapperClass);
    TAutoValue value;
    ASSERT_TRUE(form->GetProperty("Text", value));
    EXPECT_EQ(value.Value.toString(), "Main");
    ASSERT_TRUE(form->GetProperty("Notes", value));
    ASSERT_NE(value.Object, nullptr);
    EXPECT_EQ(value.Object->GetWrapper()->Wrapped(), memo);
    EXPECT_EQ(&value.Object->GetWrapper()->WrapperClass(), &MemoWrapperClass);
    TAutoValue lines;
    ASSERT_TRUE(value.Object->GetProperty("Lines", lines));
    EXPECT_EQ(lines.Value.toString(), "first line");
    ASSERT_TRUE(value.Object->GetProperty("ClassName", lines));
    EXPECT_EQ(lines.Value.toString(), "QPlainTextEdit");
    // A Qt property of the wrapped object, and a name nothing answers.
    ASSERT_TRUE(value.Object->GetProperty("readOnly", lines));
    EXPECT_FALSE(lines.Value.toBool());
    EXPECT_FALSE(form->GetProperty("NoSuchThing", lines));
}

TEST(ClassMap, TheMessageWrapperTakesTheApplicationOnlyAndPassesMsgOn)
{
    QObject other;
    // The braces make this an expression that builds a temporary. With round brackets the
    // statement would declare a reference named other, and nothing would be constructed.
    EXPECT_THROW(TQSApplicationWrapper{&other}, EQSError);
    TQSApplicationWrapper wrapper(QCoreApplication::instance());
    std::vector<std::string> sent;
    wrapper.OnMsg = [&](const std::string& t) { sent.push_back(t); };
    TAutoValue value;
    ASSERT_TRUE(wrapper.ReadProperty("Msg", value));
    // Reading gives an empty text, while a write goes straight to OnMsg.
    EXPECT_EQ(value.Value.toString(), "");
    EXPECT_TRUE(wrapper.WriteProperty("Msg", QString("GLoaded")));
    EXPECT_EQ(sent, std::vector<std::string>{"GLoaded"});
}
