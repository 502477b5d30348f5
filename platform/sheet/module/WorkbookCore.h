/*
 * Keeps one list of operations and expands it wherever the workbook's calls must be spelled out,
 * so that declarations, forwarding code and the compared text cannot drift apart. A call runs from
 * the program's Workbook through a virtual function of WorkbookCore to ModuleWorkbook, which hands
 * it to the Workbook it holds inside the module. Before the first book is made, the program
 * compares its own stamp text with the module's; only then does it keep the factory function. An
 * operation put in the list therefore reaches both forwarding layers and the stamp together, and
 * program and module must be rebuilt together.
 */
#pragma once
// The workbook as the program reaches it inside the workbook module: every
// operation of Workbook and the three file operations, called through one
// abstract class. The module makes the books; the program's Workbook holds
// one and passes each call on. Only the standard library and the program's
// own listeners cross: the module needs none of the program's symbols.
#include "platform/core/ModuleStamp.h"
#include "platform/sheet/Workbook.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {

// Every operation of Workbook: result, name, parameters, arguments, const.
#define BRAKON_WORKBOOK_OPERATIONS(OP)                                                                              \
    OP(int, SheetCount, (), (), const)                                                                              \
    OP(std::string, SheetName, (int sheet), (sheet), const)                                                         \
    OP(int, AddSheet, (const std::string& name), (name), )                                                          \
    OP(bool, DeleteSheet, (int sheet), (sheet), )                                                                   \
    OP(bool, RenameSheet, (int sheet, const std::string& name, std::string* reason), (sheet, name, reason), )       \
    OP(std::string, SheetNameRefusal, (int sheet, const std::string& name), (sheet, name), const)                   \
    OP(int, ActiveSheet, (), (), const)                                                                             \
    OP(void, SetActiveSheet, (int sheet), (sheet), )                                                                \
    OP(void, Clear, (), (), )                                                                                       \
    OP(CellKind, GetCellKind, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                      \
    OP(std::string, GetCellText, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                   \
    OP(std::string, GetCellTextOwnFormat, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)          \
    OP(std::string, EntryFault, (int sheet, int32_t col, int32_t row, const std::string& text), (sheet, col, row, text), const) \
    OP(std::string, GetCellInput, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                  \
    OP(bool, GetCellNumber, (int sheet, int32_t col, int32_t row, double& value), (sheet, col, row, value), const)  \
    OP(void, SetCellText, (int sheet, int32_t col, int32_t row, const std::string& text), (sheet, col, row, text), ) \
    OP(void, SetCellNumber, (int sheet, int32_t col, int32_t row, double value), (sheet, col, row, value), )        \
    OP(bool, GetCellTruth, (int sheet, int32_t col, int32_t row, bool& value), (sheet, col, row, value), const)    \
    OP(void, SetCellTruth, (int sheet, int32_t col, int32_t row, bool value), (sheet, col, row, value), )          \
    OP(void, EnterCellText, (int sheet, int32_t col, int32_t row, const std::string& text), (sheet, col, row, text), ) \
    OP(std::string, GetCellEditText, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)              \
    OP(int32_t, GetCellColour, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                     \
    OP(void, DataEdge, (int sheet, int32_t& col, int32_t& row, int dc, int dr), (sheet, col, row, dc, dr), const)   \
    OP(void, ClearCells, (int sheet, const CellRange& range), (sheet, range), )                                     \
    OP(int32_t, LastRow, (int sheet), (sheet), const)                                                               \
    OP(int32_t, LastColumn, (int sheet), (sheet), const)                                                            \
    OP(CellStyle, GetCellStyle, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                    \
    OP(void, ModifyStyle, (int sheet, const CellRange& range, const std::function<void(CellStyle&)>& change),       \
       (sheet, range, change), )                                                                                    \
    OP(void, SetCellStyle, (int sheet, int32_t col, int32_t row, const CellStyle& style), (sheet, col, row, style), ) \
    OP(bool, Merge, (int sheet, const CellRange& range), (sheet, range), )                                          \
    OP(bool, Split, (int sheet, const CellRange& range), (sheet, range), )                                          \
    OP(std::vector<CellRange>, Merges, (int sheet), (sheet), const)                                                 \
    OP(bool, MergeAt, (int sheet, int32_t col, int32_t row, CellRange& merge), (sheet, col, row, merge), const)     \
    OP(bool, EnterArrayFormula, (int sheet, const CellRange& range, const std::string& formula, std::string* reason), \
       (sheet, range, formula, reason), )                                                                           \
    OP(bool, ArrayAt, (int sheet, int32_t col, int32_t row, CellRange& range), (sheet, col, row, range), const)     \
    OP(std::vector<CellRange>, ArrayFormulas, (int sheet), (sheet), const)                                          \
    OP(std::string, ArrayRefusal, (int sheet, const CellRange& range), (sheet, range), const)                       \
    OP(bool, InsertRows, (int sheet, int32_t first, int32_t count, std::string* reason), (sheet, first, count, reason), ) \
    OP(void, DeleteRows, (int sheet, int32_t first, int32_t count), (sheet, first, count), )                        \
    OP(bool, InsertColumns, (int sheet, int32_t first, int32_t count, std::string* reason),                         \
       (sheet, first, count, reason), )                                                                             \
    OP(std::vector<DefinedName>, Names, (), (), const)                                                              \
    OP(bool, DefineName, (const std::string& name, int sheet, const std::string& formula, std::string* reason),     \
       (name, sheet, formula, reason), )                                                                            \
    OP(bool, DeleteName, (const std::string& name, int sheet), (name, sheet), )                                     \
    OP(bool, NameRange, (int sheet, const std::string& name, int& target, CellRange& range),                        \
       (sheet, name, target, range), const)                                                                         \
    OP(int32_t, ColumnWidth, (int sheet, int32_t col), (sheet, col), const)                                         \
    OP(int32_t, RowHeight, (int sheet, int32_t row), (sheet, row), const)                                           \
    OP(void, SetColumnWidth, (int sheet, int32_t col, int32_t pixels), (sheet, col, pixels), )                      \
    OP(void, SetRowHeight, (int sheet, int32_t row, int32_t pixels), (sheet, row, pixels), )                        \
    OP(SectionSizes, ColumnWidths, (int sheet), (sheet), const)                                                     \
    OP(SectionSizes, RowHeights, (int sheet), (sheet), const)                                                       \
    OP(SheetView, View, (int sheet), (sheet), const)                                                                \
    OP(void, SetView, (int sheet, const SheetView& view), (sheet, view), )                                          \
    OP(bool, RowHidden, (int sheet, int32_t row), (sheet, row), const)                                              \
    OP(bool, ColumnHidden, (int sheet, int32_t col), (sheet, col), const)                                           \
    OP(void, SetRowsHidden, (int sheet, int32_t first, int32_t last, bool hidden), (sheet, first, last, hidden), )  \
    OP(void, SetColumnsHidden, (int sheet, int32_t first, int32_t last, bool hidden), (sheet, first, last, hidden), ) \
    OP(void, FreezePanes, (int sheet, int32_t cols, int32_t rows), (sheet, cols, rows), )                           \
    OP(void, SetDefaultColumnWidth, (int sheet, int32_t pixels), (sheet, pixels), )                                 \
    OP(std::string, GetCellComment, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                \
    OP(bool, HasCellComment, (int sheet, int32_t col, int32_t row), (sheet, col, row), const)                       \
    OP(void, SetCellComment, (int sheet, int32_t col, int32_t row, const std::string& text), (sheet, col, row, text), ) \
    OP(bool, ConditionalStyle, (int sheet, int32_t col, int32_t row, CellStyle& style), (sheet, col, row, style), const) \
    OP(void, CopyCells, (int sheet, const CellRange& range, bool cut), (sheet, range, cut), )                      \
    OP(bool, CopiedCells, (int& sheet, CellRange& range, bool& cut), (sheet, range, cut), const)                    \
    OP(void, ForgetCopiedCells, (), (), )                                                                           \
    OP(bool, PasteCells, (int sheet, const CellRange& target, std::string* reason), (sheet, target, reason), )      \
    OP(bool, FillCells, (int sheet, const CellRange& range, bool down, std::string* reason),                        \
       (sheet, range, down, reason), )                                                                             \
    OP(void, DeleteColumns, (int sheet, int32_t first, int32_t count), (sheet, first, count), )                     \
    OP(void, BeginUpdate, (), (), )                                                                                 \
    OP(void, EndUpdate, (), (), )                                                                                   \
    OP(bool, CanUndo, (), (), const)                                                                                \
    OP(bool, CanRedo, (), (), const)                                                                                \
    OP(bool, Undo, (), (), )                                                                                        \
    OP(bool, Redo, (), (), )                                                                                        \
    OP(void, ClearHistory, (), (), )                                                                                \
    OP(bool, IsModified, (), (), const)                                                                             \
    OP(void, SetModified, (bool modified), (modified), )                                                            \
    OP(void, BeginLoad, (), (), )                                                                                   \
    OP(void, EndLoad, (), (), )                                                                                     \
    OP(bool, IsLoading, (), (), const)                                                                              \
    OP(bool, CalculationStopped, (), (), const)                                                                     \
    OP(size_t, StoppedFormulas, (), (), const)                                                                      \
    OP(void, SetCalculationSlices, (int sliceMs, std::function<void()> schedule), (sliceMs, std::move(schedule)), ) \
    OP(void, SetEntryNotice, (std::function<void(const std::string&)> notice), (std::move(notice)), )            \
    OP(bool, CalculationBusy, (), (), const)                                                                        \
    OP(void, CalculationProgress, (size_t& done, size_t& total), (done, total), const)                              \
    OP(bool, ContinueCalculation, (), (), )                                                                         \
    OP(void, StopCalculation, (), (), )                                                                             \
    OP(void, CalculateNow, (), (), )                                                                                \
    OP(void, FormulaWork, (uint64_t& done, uint64_t& budgeted), (done, budgeted), const)                            \
    OP(void, AddListener, (WorkbookListener* listener), (listener), )                                              \
    OP(void, RemoveListener, (WorkbookListener* listener), (listener), )

// Holds no data: the state is in the object derived from it, and the program knows that object
// through this table of virtual functions alone. BrakonNewWorkbookCore makes it with new and
// returns a bare pointer; the program's Workbook takes it at once into a unique_ptr, so one
// Workbook owns one core and deletes it. Arguments given by reference or pointer, such as the row
// and column DataEdge moves, are the caller's own variables, written to directly from inside the
// module.
class WorkbookCore {
public:
    // The program deletes the book through a pointer to this class, while the object is a
    // ModuleWorkbook. Being virtual, the destructor reaches the derived one and so destroys the
    // Book within; without that the delete would be undefined behaviour. The code it runs lies in
    // the module, which is one reason the program must keep the module open for as long as a book
    // lives: it closes it only when opening is refused, before a book is made.
    virtual ~WorkbookCore() = default;
// Turns a list entry into a pure virtual function: OP(int, SheetCount, (), (), const) gives
// virtual int SheetCount () const = 0. Params carries its own parentheses, which also keep its
// commas from splitting the macro's arguments; a result type with a bare comma, such as a map of
// two types, would be split and needs an alias first. Const is left empty for operations that
// change the book, hence the trailing comma in those entries. Args goes unused here and serves the
// two forwarding layers.
#define BRAKON_WORKBOOK_DECLARE(Result, Name, Params, Args, Const) virtual Result Name Params Const = 0;
    // Declares the operations in the order of the list, and in the usual C++ ABIs that order fixes
    // each function's slot in the virtual table. Moving or inserting an entry shifts the slots
    // after it, so a program and a module built from different lists would call the wrong
    // functions; the order is part of the stamp text for that reason. Workbook must declare an
    // operation with the same name and parameters, or the forwarding code generated from the entry
    // does not compile.
    BRAKON_WORKBOOK_OPERATIONS(BRAKON_WORKBOOK_DECLARE)
#undef BRAKON_WORKBOOK_DECLARE
    virtual bool ImportFile(const std::string& fileName, std::string& error, std::string* leftOut) = 0;
    // The content comes as a string with its own length, so zero bytes in it survive the crossing,
    // and the format is handed over beside it, where ImportFile passes just a name. The call goes
    // from the program's ImportWorkbookBytes through here to the module's function of the same
    // name, which works on the Book there. Both error and leftOut point at the caller's strings;
    // leftOut is passed along by both layers without a test for null.
    virtual bool ImportBytes(const std::string& bytes, ImportFormat format, std::string& error, std::string* leftOut) = 0;
    // The const matters here: WorkbookAccess::Core returns a changeable WorkbookCore even for a
    // const Workbook, since constness does not pass through the unique_ptr. Within the override it
    // makes Book const again, so the module's export gets the book as const Workbook& and no more.
    virtual bool ExportXlsx(const std::string& fileName, std::string& error, std::string* leftOut) const = 0;
    // The text is built in the module and destroyed by the program, so both must agree on the make
    // of std::string; its layout is part of the stamp for this and the other calls that return or
    // fill strings.
    virtual std::string XlsxLosses() const = 0;
};

// The interface's text, every operation as written above.
#define BRAKON_WORKBOOK_SIGNATURE(Result, Name, Params, Args, Const) #Result " " #Name #Params #Const ";"
// The pieces are adjacent string literals, joined when compiled: SheetCount adds "int
// SheetCount()const;" and AddSheet, whose Const is empty, adds "int AddSheet(const std::string&
// name);". Order, types and even parameter names count, so renaming a parameter already makes an
// older module differ. Args is left out, as it does not alter the interface. The four file
// operations are not in the list and stand here by hand: a change to their parameters or order
// reaches the text only if this literal is changed too.
inline constexpr const char kWorkbookCoreInterface[] =
    BRAKON_WORKBOOK_OPERATIONS(BRAKON_WORKBOOK_SIGNATURE) "ImportFile(leftOut);ImportBytes(leftOut);ExportXlsx;XlsxLosses;";
#undef BRAKON_WORKBOOK_SIGNATURE

// The module's text (platform/core/ModuleStamp.h), as each side was built:
// the build stamp, the interface and the layouts of every type the calls
// pass. The program opens only a module whose text is its own.
inline std::string WorkbookModuleStamp() {
    // The program passes its result to ModuleStampRefusal with the module's stamp entry; a refusal
    // closes the module and throws before the factory is stored. The interface text names types
    // but not their make-up: a field added to CellStyle leaves every signature as it was, which is
    // why layouts follow it. A new type passed by an operation needs its own entry here, as
    // std::function<void(const std::string&)> has for SetEntryNotice. The first operand is made a
    // std::string because two bare character arrays cannot be added.
    return platform::ModuleStampText(
        std::string(kWorkbookCoreInterface) + "\n" + BRAKON_LAYOUT_OF(WorkbookCore) + BRAKON_LAYOUT_OF(CellStyle) +
        BRAKON_LAYOUT_OF(CellRange) + BRAKON_LAYOUT_OF(CellKind) + BRAKON_LAYOUT_OF(ImportFormat) +
        BRAKON_LAYOUT_OF(WorkbookChange) + BRAKON_LAYOUT_OF(WorkbookListener) + BRAKON_LAYOUT_OF(std::string) +
        BRAKON_LAYOUT_OF(std::vector<CellRange>) + BRAKON_LAYOUT_OF(DefinedName) +
        BRAKON_LAYOUT_OF(std::vector<DefinedName>) + BRAKON_LAYOUT_OF(SheetView) + BRAKON_LAYOUT_OF(std::function<void(CellStyle&)>) +
        BRAKON_LAYOUT_OF(std::function<void()>) + BRAKON_LAYOUT_OF(std::function<void(const std::string&)>));
}

// The module's entries, found by name (and platform::kModuleStampEntry).
inline constexpr const char kNewWorkbookCoreEntry[] = "BrakonNewWorkbookCore";
using TNewWorkbookCore = WorkbookCore* (*)();

} // namespace platform::sheet
