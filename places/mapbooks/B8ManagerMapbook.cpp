#include "places/mapbooks/B8ManagerMapbook.h"

#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>
#include <QVariant>

#include "display/render/B8ControlerRenderData.h"
#include "platform/gfx/Bitmap32.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/render/QRenderElements.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QFileZip.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/modules/QCMapModules.h"
#include "mapdata/modules/QMapBook.h"
#include "places/mapbooks/B8MapbookData.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/EventErrors.h"
#include "shell/B8ControlerIO.h"

// The viewer's document: answers every picture request from the open book
// (never from the disk: the viewer's own loader would read any local file
// a page names) and keeps the pictures: all of the page in view (its layout
// and its drawing ask for each one again and again), and of earlier pages
// the last ones used, up to the cache's size. A picture is kept as read
// from the book, with its size from the picture's header; it is decoded
// when first drawn, so the layout of a long page decodes none of the
// pictures it only measures.
class TB8ManagerMapbook::TDocument : public QTextDocument {
public:
    struct TPicture {
        QString Key;
        QByteArray Bytes; // as stored in the picture's entry
        QSize Size;       // from the header
        QImage Image;     // once drawn
        bool Missing = false;
    };

    explicit TDocument(TB8ManagerMapbook* owner);
    void ClearCache() { Cache.clear(); }
    // A new page is coming: the least recently used pictures beyond the
    // cache's size go.
    void TrimCache()
    {
        while (Cache.size() > static_cast<size_t>(kMapbookImageCache))
            Cache.pop_front();
    }
    // The picture of that name, read from the book on the first request;
    // valid until the next call.
    TPicture& Picture(const QUrl& name);
    const QImage& Decoded(TPicture& picture);

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource)
            return {};
        return Decoded(Picture(name));
    }

private:
    TB8ManagerMapbook* Owner;
    std::deque<TPicture> Cache; // least recently used first
};

// Lays out and draws the pictures of a page in place of Qt's own image
// handler, which decodes each picture to learn its size. The sizes follow
// Qt's rules: the width and height written in the page, the picture's own
// for what is missing, one side scaled when only the other is written.
class TB8ManagerMapbook::TPictureHandler : public QObject, public QTextObjectInterface {
public:
    explicit TPictureHandler(QObject* parent) : QObject(parent) {}

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        const bool hasWidth = image.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = image.hasProperty(QTextFormat::ImageHeight);
        QSizeF size(qRound(image.width()), qRound(image.height()));
        if (!hasWidth || !hasHeight) {
            const QSize own = Owner(document).Picture(QUrl(image.name())).Size;
            if (!hasWidth)
                size.setWidth(hasHeight && own.height() > 0 ? qRound(size.height() * own.width() / qreal(own.height()))
                                                            : own.width());
            if (!hasHeight)
                size.setHeight(hasWidth && own.width() > 0 ? qRound(size.width() * own.height() / qreal(own.width()))
                                                           : own.height());
        }
        // A printer or another device lays out at its own resolution.
        if (QPaintDevice* device = document->documentLayout()->paintDevice())
            size *= device->logicalDpiY() / 96.0;
        return size;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override
    {
        TDocument& owner = Owner(document);
        const QImage& image = owner.Decoded(owner.Picture(QUrl(format.toImageFormat().name())));
        painter->drawImage(rect, image, QRectF(image.rect()));
    }

    // The document layout takes a handler through qobject_cast, which asks
    // the object for the interface by its ID.
    void* qt_metacast(const char* name) override
    {
        if (name && std::strcmp(name, qobject_interface_iid<QTextObjectInterface*>()) == 0)
            return static_cast<QTextObjectInterface*>(this);
        return QObject::qt_metacast(name);
    }

private:
    static TDocument& Owner(QTextDocument* document) { return *static_cast<TDocument*>(document); }
};

TB8ManagerMapbook::TDocument::TDocument(TB8ManagerMapbook* owner) : Owner(owner)
{
    documentLayout()->registerHandler(QTextFormat::ImageObject, new TPictureHandler(this));
}

TB8ManagerMapbook::TDocument::TPicture& TB8ManagerMapbook::TDocument::Picture(const QUrl& url)
{
    const QString name = url.toString();
    for (auto it = Cache.begin(); it != Cache.end(); ++it)
        if (it->Key == name) {
            TPicture used = std::move(*it);
            Cache.erase(it);
            Cache.push_back(std::move(used));
            return Cache.back();
        }
    TPicture picture;
    picture.Key = name;
    const std::string source = platform::Utf8ToCp1252(QUrl::fromPercentEncoding(url.toEncoded()).toStdString());
    if (const std::string* bytes = Owner->ImageRequest(source)) {
        picture.Bytes = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
        QBuffer buffer(&picture.Bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        picture.Size = reader.size();
        // As decoding will turn it (a photo's orientation, where applied).
        if (reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
            picture.Size.transpose();
        // A header that does not tell the size, or claims more pixels than
        // Qt will decode: decoded now (a picture Qt refuses becomes the
        // empty one, not a page-sized blank).
        const qint64 pixels = qint64(picture.Size.width()) * picture.Size.height();
        if (!picture.Size.isValid() || pixels * 4 > qint64(QImageReader::allocationLimit()) * 1024 * 1024) {
            picture.Size = Decoded(picture).size();
        }
    }
    // A picture that is not in the book is an empty one: given nothing,
    // Qt would load the name from the disk itself.
    if (!picture.Size.isValid()) {
        picture.Missing = true;
        picture.Size = QSize(1, 1);
    }
    Cache.push_back(std::move(picture));
    return Cache.back();
}

const QImage& TB8ManagerMapbook::TDocument::Decoded(TPicture& picture)
{
    if (picture.Image.isNull() && !picture.Missing) {
        picture.Image = QImage::fromData(picture.Bytes);
        ++Owner->PictureDecodes;
        picture.Bytes = QByteArray(); // no longer needed
        if (picture.Image.isNull())
            picture.Missing = true;
    }
    if (picture.Missing && picture.Image.isNull()) {
        picture.Image = QImage(1, 1, QImage::Format_ARGB32);
        picture.Image.fill(Qt::transparent);
    }
    return picture.Image;
}

namespace {

QString Screen(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

void SplitLines(const std::string& text, TQStringList& lines)
{
    lines.clear();
    size_t start = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '\n' && text[k] != '\r')
            continue;
        lines.emplace_back(text, start, k - start);
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
            ++k;
        start = k + 1;
    }
    if (start < text.size())
        lines.emplace_back(text, start);
}

// Whether a shown render element carries one of the IDs (depth first; the
// folders' own Show flags do not count).
bool AnyShownElement(TQCItem* item, const std::vector<int32_t>& ids)
{
    if (auto* element = dynamic_cast<TQCBaseRenderElement*>(item)) {
        if (element->GetShow())
            for (int32_t id : ids)
                if (element->GetRenderElementID() == id)
                    return true;
    }
    if (auto* folder = dynamic_cast<TQC*>(item))
        for (int k = 0, n = folder->GetChildCount(); k < n; ++k)
            if (AnyShownElement(folder->GetChild(k), ids))
                return true;
    return false;
}

// Unpacks an item file stored in the book; a damaged one is skipped.
bool UnpackBookItem(TQCItem* item, const std::string& bytes)
{
    try {
        return UnpackItemWithHeader(item, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, true,
                                    false, true, false, true)
            .empty();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool FindPageMacro(const std::string& line, size_t start, size_t& at, size_t& length)
{
    const size_t open = line.find("<<@", start);
    if (open == std::string::npos)
        return false;
    const size_t close = line.find("@>>", open + 3);
    if (close == std::string::npos)
        return false;
    at = open;
    length = close + 3 - open;
    return true;
}

bool ParseExternalPageLink(const std::string& link, std::string& fileName, std::string& entryName)
{
    const std::string text = TrimBlanks(link);
    if (text.size() < 4 || text[0] != '@')
        return false;
    const size_t gt = text.find('>');
    const std::string name = TrimBlanks(text.substr(1, gt == std::string::npos ? std::string::npos : gt - 1));
    if (name.empty() || !platform::FileExists(name))
        return false;
    fileName = name;
    entryName = gt == std::string::npos ? std::string() : TrimBlanks(text.substr(gt + 1));
    return true;
}

std::string MapBookFileProblem(const std::string& fileName)
{
    if (!platform::FileExists(fileName))
        return "the file does not exist.";
    platform::File file;
    if (!file.Open(fileName, platform::File::ForRead))
        return "the file cannot be opened.";
    uint8_t head[4] = {};
    const int64_t read = file.Read(head, sizeof head);
    if (read == 0)
        return "the file is empty.";
    if (read < 0)
        return "the file cannot be read.";
    const uint32_t magic =
        uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (read < int64_t(sizeof head) || magic != kMapBookMagic)
        return "the file is no map book.";
    return "the file is damaged.";
}

std::string MapBookOpenErrorText(const std::string& fileName)
{
    const std::string folder = ExtractFilePath(fileName);
    return "Unable to open map book (" + ExtractFileName(fileName) + ")" +
           (folder.empty() ? std::string() : " in the folder \"" + folder + "\"") + ": " + MapBookFileProblem(fileName);
}

TB8ManagerMapbook::TB8ManagerMapbook()
    : Data(NewItem<TB8MapbookData>(nullptr, -1, TB8MapbookData::StaticClass().GetClassCaption())),
      Icons(std::make_unique<TQBitMapImageGrid32>()),
      Bookmarks(NewItem<TB8MapbookBookmarkFolder>(nullptr, -1, "Navigation"))
{
    Icons->SetCellWidth(32);
    Icons->SetCellHeight(32);
}

TB8ManagerMapbook::~TB8ManagerMapbook()
{
    SetViewer(nullptr);
    delete Doc;
}

TQFileZip* TB8ManagerMapbook::Zipper()
{
    if (auto* io = dynamic_cast<TB8ControlerIO*>(TQControlerIO::AccessInstance(0)))
        if (TQFileZip* zip = io->GetZipper())
            return zip;
    if (!OwnZipper)
        OwnZipper = std::make_unique<TQFileZip>();
    return OwnZipper.get();
}

QTextBrowser* TB8ManagerMapbook::GetViewer() const { return Viewer.data(); }

bool TB8ManagerMapbook::IsBookOpen() const { return Book && Book->IsOpen(); }

QTextDocument* TB8ManagerMapbook::Document()
{
    if (!Doc)
        Doc = new TDocument(this);
    return Doc;
}

void TB8ManagerMapbook::SetViewer(QTextBrowser* viewer)
{
    if (viewer == Viewer.data() && (viewer || !Viewer))
        return;
    if (QTextBrowser* old = Viewer.data()) {
        QObject::disconnect(AnchorConnection);
        // The old viewer gets a document of its own back.
        old->setDocument(new QTextDocument(old));
        old->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    Viewer = viewer;
    if (!viewer)
        return;
    viewer->setOpenLinks(false);
    viewer->setOpenExternalLinks(false);
    // A scroll bar that came and went with the page's length would narrow
    // the text after the first screen was laid out, and Qt lays it out again
    // (twice) at the new width: a long page after a short one (the blank
    // page every open passes through) would be laid out three times.
    viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewer->setDocument(Document());
    AnchorConnection = QObject::connect(viewer, &QTextBrowser::anchorClicked, viewer, [this](const QUrl& url) {
        // A link or command that fails is reported, not thrown into Qt.
        platform::RunReportingErrors([&] {
            bool handled = false;
            HotSpotClick(Viewer.data(),
                         platform::Utf8ToCp1252(QUrl::fromPercentEncoding(url.toEncoded()).toStdString()), handled);
        });
    });
    ShowBlankPage();
}

void TB8ManagerMapbook::LoadHtml(const std::string& html)
{
    LoadedHtml = html;
    QTextBrowser* viewer = Viewer.data();
    if (!viewer)
        return;
    if (Doc)
        Doc->TrimCache();
    // New text in a document that has a page width is laid out whole before
    // anything is drawn. Without a width while the text goes in, the layout
    // starts afresh when the width comes back: the first screen at once, the
    // rest in the document layout's own steps from the event loop.
    QTextDocument* document = viewer->document();
    const QSizeF pageSize = document->pageSize();
    if (!pageSize.isNull())
        document->setPageSize(QSizeF(0, 0));
    viewer->setHtml(Screen(html));
    if (!pageSize.isNull())
        document->setPageSize(pageSize);
}

std::string TB8ManagerMapbook::BlankPageHtml(TColor pageColor, const std::string& text)
{
    return "<body bgcolor=\"#" + ColorToHexRGB(pageColor, -1) +
           "\"><div align=\"center\"><font face=\"Arial, Helvetica, sans-serif\" color=\"#000000\">" +
           (text.empty() ? std::string("Select a book from the list above") : text) + "</font></div></body>";
}

void TB8ManagerMapbook::ShowBlankPage()
{
    if (!Viewer)
        return;
    LoadHtml(BlankPageHtml(PageColor, BlankPageText ? BlankPageText() : std::string()));
}

bool TB8ManagerMapbook::OpenBook(const std::string& fileName, TQCItem* module, std::string& errorText)
{
    if (!Viewer) {
        errorText = "Viewer not assigned.";
        return false;
    }
    CloseBook();
    if (!Book)
        Book = std::make_unique<TQMapBook>(Zipper());
    if (!Book->Open(fileName)) {
        errorText = MapBookOpenErrorText(fileName);
        if (TQAppControl* app = TQAppControl::AccessInstance(0))
            app->LogMessage(0, 0, true, errorText);
        return false;
    }
    if (auto* m = dynamic_cast<TQCMapModuleMapbook*>(module))
        m->SetOpened(true);
    Module = module;

    std::string bytes;
    if (Book->GetBookDataEntry() >= 1 && Book->ReadEntry(Book->GetBookDataEntry(), &bytes))
        UnpackBookItem(Data.get(), bytes);
    const TColor linkColour = Data->GetUserIcons() ? Data->GetUserIcons()->GetTextColor() : 0;
    const QString hex = Screen("#" + ColorToHexRGB(linkColour, -1));
    Document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(hex));
    if (QTextBrowser* viewer = Viewer.data()) {
        QPalette palette = viewer->palette();
        palette.setColor(QPalette::Link, QColor(hex));
        palette.setColor(QPalette::LinkVisited, QColor(hex));
        viewer->setPalette(palette);
    }

    if (Book->ReadEntryByName("MapBookIcons.imi", &bytes)) {
        const std::vector<uint8_t> picture(bytes.begin(), bytes.end());
        Icons->LoadPicture(&picture, std::string(), false, true, 0xFF00FF);
    }
    if (Book->ReadEntryByName("BookBrowseTree.dat", &bytes) && LoadBookmarks(&bytes) &&
        Bookmarks->GetChildCount() > 0 && OnBookmarksLoaded)
        OnBookmarksLoaded(this, Module, &bytes);

    Doc->ClearCache();
    PictureReads = 0;
    PictureDecodes = 0;
    IncludeReads = 0;
    BookName = ExtractFileName(fileName);
    if (OnBookOpened)
        OnBookOpened(this, BookName);
    // A book whose start entry names no page would leave the prompt to
    // choose a book standing: the page says what is wrong instead.
    if (!ShowPageByIndex(Book->GetStartEntry(), true)) {
        std::string name;
        for (char c : BookName)
            name += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
        LoadHtml(BlankPageHtml(PageColor, "The map book \"" + name + "\" has no start page."));
    }
    HistoryPosition = 0;
    AddHistory(Book->GetStartPageName());
    errorText.clear();
    return true;
}

bool TB8ManagerMapbook::CloseBook()
{
    bool wasOpen = false;
    if (Book) {
        wasOpen = Book->Close();
        Data->ClearContents();
        Icons->Clear();
    }
    BookName.clear();
    CurrentPage = -1;
    MacroCount = 0;
    ShowBlankPage();
    History.clear();
    HistoryPosition = 0;
    if (OnHistoryChanged)
        OnHistoryChanged(this);
    TQCItem* module = Module;
    if (auto* m = dynamic_cast<TQCMapModuleMapbook*>(module))
        m->SetOpened(false);
    if (wasOpen && OnBookClosed)
        OnBookClosed(this, module);
    Module = nullptr;
    return wasOpen;
}

void TB8ManagerMapbook::ToggleBook(const std::string& fileName, TQCItem* module, std::string& errorText)
{
    errorText.clear();
    if (!BookName.empty() && SameTextAscii(ExtractFileName(fileName), BookName))
        CloseBook();
    else
        OpenBook(fileName, module, errorText);
}

bool TB8ManagerMapbook::LoadBookmarks(const std::string* stream)
{
    Bookmarks->ClearChildren();
    if (!stream)
        return false;
    return UnpackBookItem(Bookmarks.get(), *stream);
}

bool TB8ManagerMapbook::ReadBookText(const std::string& entryName, std::string& text)
{
    text.clear();
    return IsBookOpen() && Book->ReadEntryText(entryName, text);
}

bool TB8ManagerMapbook::ShowPageByIndex(int index, bool firePageEvent)
{
    if (!Viewer || !Book)
        return false;
    std::string text;
    if (!Book->ReadEntry(index, &text))
        return false;
    TQStringList lines;
    SplitLines(text, lines);
    MacroCount = ExpandPageMacros(lines);
    std::string html;
    for (const std::string& line : lines) {
        html += line;
        html += '\n';
    }
    LoadHtml(html);
    CurrentPage = index;
    if (firePageEvent && OnPageShown)
        OnPageShown(this, Book->GetEntryName(index));
    return true;
}

bool TB8ManagerMapbook::ShowExternalPage(const std::string& fileName, const std::string& entryName,
                                         bool firePageEvent)
{
    if (!Viewer)
        return false;
    std::unique_ptr<std::string> stream;
    const int index = ReadMapBookEntry(fileName, entryName, Zipper(), stream);
    if (index <= 0 || !stream)
        return false;
    LoadHtml(*stream);
    CurrentPage = index;
    if (firePageEvent && OnPageShown)
        OnPageShown(this, "@" + fileName + ">" + entryName);
    return true;
}

bool TB8ManagerMapbook::NavigateTo(const std::string& link, bool firePageEvent)
{
    std::string fileName, entryName;
    std::string resolved = TrimBlanks(link);
    // A relative book name is looked for beside the open book first, then
    // in the map-book folder.
    if (resolved.size() >= 4 && resolved[0] == '@') {
        const size_t gt = resolved.find('>');
        const std::string name = TrimBlanks(resolved.substr(1, gt == std::string::npos ? std::string::npos : gt - 1));
        if (!name.empty() && !platform::FileExists(name) && name[0] != '/') {
            std::string found;
            if (IsBookOpen() && platform::FileExists(ExtractFilePath(Book->GetFileName()) + name))
                found = ExtractFilePath(Book->GetFileName()) + name;
            else if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
                found = io->FindInKindFolder(name, false, "MapBooks", 1);
            if (!found.empty() && platform::FileExists(found))
                resolved = "@" + found + (gt == std::string::npos ? std::string() : resolved.substr(gt));
        }
    }
    if (ParseExternalPageLink(resolved, fileName, entryName))
        return ShowExternalPage(fileName, entryName, false);
    if (!IsBookOpen())
        return false;
    return ShowPageByIndex(Book->IndexOfEntry(link), firePageEvent);
}

std::string TB8ManagerMapbook::LinkErrorText(const std::string& link)
{
    const std::string text = TrimBlanks(link);
    std::string bookFile, page = text, problem;
    if (text.size() >= 2 && text[0] == '@') {
        // Another book's page: the book as NavigateTo looked for it.
        const size_t gt = text.find('>');
        bookFile = TrimBlanks(text.substr(1, gt == std::string::npos ? std::string::npos : gt - 1));
        page = gt == std::string::npos ? std::string() : TrimBlanks(text.substr(gt + 1));
        if (!bookFile.empty() && !platform::FileExists(bookFile) && bookFile[0] != '/') {
            if (IsBookOpen() && platform::FileExists(ExtractFilePath(Book->GetFileName()) + bookFile))
                bookFile = ExtractFilePath(Book->GetFileName()) + bookFile;
            else if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
                bookFile = io->FindInKindFolder(bookFile, false, "MapBooks", 1);
        }
        TQMapBook other(Zipper());
        if (!platform::FileExists(bookFile) || !other.Open(bookFile))
            problem = MapBookFileProblem(bookFile);
        else if (page.empty() || other.IndexOfEntry(page) < 1)
            problem = "the book has no such page.";
        else
            problem = "the page cannot be read; the book is damaged.";
    } else if (!IsBookOpen()) {
        problem = "no map book is open.";
    } else {
        bookFile = Book->GetFileName();
        if (Book->IndexOfEntry(text) < 1)
            problem = "the book has no such page.";
        else
            problem = "the page cannot be read; the book is damaged.";
    }
    const std::string folder = ExtractFilePath(bookFile);
    std::string where;
    if (!bookFile.empty())
        where = " of the map book \"" + ExtractFileName(bookFile) + "\"" +
                (folder.empty() ? std::string() : " in the folder \"" + folder + "\"");
    return "Unable to show the page \"" + page + "\"" + where + ": " + problem;
}

void TB8ManagerMapbook::FollowLink(QTextBrowser*, const std::string& link, bool addToHistory, bool& handled)
{
    const std::string text = TrimBlanks(link);
    if (text.empty())
        return;
    if (text[0] == '&') {
        ExecuteCommand(text);
        return;
    }
    if (NavigateTo(link, true)) {
        if (addToHistory)
            AddHistory(link);
    } else {
        // A link to a page that cannot be shown is not passed over in silence.
        const std::string error = LinkErrorText(link);
        TQAppControl* app = TQAppControl::AccessInstance(0);
        if (app)
            app->LogMessage(0, 0, true, error);
        if (OnLinkError)
            OnLinkError(error);
        else if (TQDialogService* dialogs = app ? app->DialogService() : nullptr)
            dialogs->MessageBox(error, TQMsgKind::Error, TQMsgButtons::OK);
    }
    handled = true;
}

const std::string* TB8ManagerMapbook::ImageRequest(const std::string& source)
{
    if (!IsBookOpen() || !Book->ReadEntryByName(source, &ImageStream))
        return nullptr;
    ++PictureReads;
    return &ImageStream;
}

bool TB8ManagerMapbook::ExecuteCommand(const std::string& text)
{
    if (!CommandProcessor)
        return false;
    const bool result = CommandProcessor->Run(text);
    // Macro texts follow what the command changed.
    if (result && MacroCount > 0 && CurrentPage >= 0 && IsBookOpen())
        ShowPageByIndex(CurrentPage, false);
    return result;
}

void TB8ManagerMapbook::AddHistory(const std::string& link)
{
    ++HistoryPosition;
    while (!History.empty() && static_cast<int>(History.size()) >= HistoryPosition)
        History.pop_back();
    while (static_cast<int>(History.size()) > kMapbookHistoryLimit - 1)
        History.erase(History.begin());
    History.push_back(link);
    if (OnHistoryChanged)
        OnHistoryChanged(this);
}

// A page may name one entry in thousands of macros: each distinct name is
// looked up once and each entry read once, and what the page may still
// grow by bounds what the macros add.
struct TB8ManagerMapbook::TPageExpansion {
    uint64_t Room = 0;
    bool Dropped = false;
    bool DropThis = false; // the macro being expanded does not fit
    std::map<std::string, int> Indexes; // a name as written: its entry
    std::map<int, std::string> Texts;   // entries read that fitted (or "File not found.")
    std::map<int, size_t> Sizes;        // every entry read: its size
};

int TB8ManagerMapbook::ExpandPageMacros(TQStringList& lines)
{
    TPageExpansion page;
    uint64_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 1;
    page.Room = size < kMapBookEntryLimit ? kMapBookEntryLimit - size : 0;
    TPageExpansion* outer = std::exchange(Expansion, &page);
    int weight = 0;
    try {
        std::string built;
        for (std::string& line : lines) {
            size_t position = 0, at = 0, length = 0;
            if (!FindPageMacro(line, position, at, length))
                continue;
            // One pass: the text between macros and each expansion appended
            // once; the search goes on after the macro in the line as written.
            built.clear();
            do {
                built.append(line, position, at - position);
                page.DropThis = false;
                const std::string expansion = ExpandMacroText(line.substr(at, length), weight);
                if (!page.DropThis && expansion.size() <= page.Room) {
                    page.Room -= expansion.size();
                    built += expansion;
                } else {
                    page.Dropped = true;
                }
                position = at + length;
            } while (FindPageMacro(line, position, at, length));
            built.append(line, position, std::string::npos);
            line.swap(built);
        }
    } catch (...) {
        Expansion = outer;
        throw;
    }
    Expansion = outer;
    if (page.Dropped)
        if (TQAppControl* app = TQAppControl::AccessInstance(0))
            app->LogMessage(0, 0, true,
                            "Map book page (" + BookName + "): macro texts past " +
                                std::to_string(kMapBookEntryLimit >> 20) + " MB left out.");
    return weight;
}

std::string TB8ManagerMapbook::ExpandMacroText(const std::string& macro, int& weight)
{
    std::string inner = TrimBlanks(macro);
    inner = inner.size() >= 6 ? TrimBlanks(inner.substr(3, inner.size() - 6)) : std::string();
    TQStringList words;
    SplitQuotedText(inner, words, ' ', true);
    const int kind = words.empty() ? 0 : GetMacroKind(TrimBlanks(words[0]));
    std::string text;
    if (!words.empty() && ExpandMacro(kind, words, text)) {
        weight += kind;
        return text;
    }
    text.clear();
    GetDefaultMacroText(kind, words, text);
    return text;
}

int TB8ManagerMapbook::GetMacroKind(const std::string& keyword)
{
    if (SameTextAscii(keyword, "ITF"))
        return 1;
    if (SameTextAscii(keyword, "RES"))
        return 2;
    return 0;
}

void TB8ManagerMapbook::GetDefaultMacroText(int, const TQStringList& words, std::string& text)
{
    text = words.empty() ? std::string() : words[0];
}

bool TB8ManagerMapbook::ExpandMacro(int kind, const TQStringList& words, std::string& text)
{
    if (kind == 1)
        return ExpandItfMacro(kind, words, text);
    if (kind == 2)
        return ExpandResMacro(kind, words, text);
    return false;
}

bool TB8ManagerMapbook::ExpandItfMacro(int, const TQStringList& words, std::string& text)
{
    text.clear();
    if (words.size() != 2 || !IsBookOpen()) {
        text = "File not found.";
        return true;
    }
    if (!Expansion) {
        ++IncludeReads;
        if (!ReadBookText(words[1], text))
            text = "File not found.";
        return true;
    }
    TPageExpansion& page = *Expansion;
    auto named = page.Indexes.find(words[1]);
    if (named == page.Indexes.end())
        named = page.Indexes.emplace(words[1], Book->IndexOfEntry(words[1])).first;
    const int index = named->second;
    // An entry read before is not read again, nor copied when it no longer
    // fits the room left: the page leaves it out.
    if (auto known = page.Sizes.find(index); known != page.Sizes.end() && known->second > page.Room) {
        page.DropThis = true;
        return true;
    }
    if (auto kept = page.Texts.find(index); kept != page.Texts.end()) {
        text = kept->second;
        return true;
    }
    ++IncludeReads;
    if (!Book->ReadEntry(index, &text)) {
        text = "File not found.";
        page.Texts.emplace(index, text);
        return true;
    }
    page.Sizes.emplace(index, text.size());
    if (text.size() <= page.Room)
        page.Texts.emplace(index, text);
    else
        page.DropThis = true;
    return true;
}

bool TB8ManagerMapbook::ExpandResMacro(int, const TQStringList& words, std::string& text)
{
    text.clear();
    if (words.size() != 4)
        return true;
    std::string list = TrimBlanks(words[1]);
    list = list.size() >= 2 ? TrimBlanks(list.substr(1, list.size() - 2)) : std::string();
    TQStringList items;
    SplitText(list, items, ',');
    std::vector<int32_t> ids;
    for (const std::string& item : items) {
        // An item that is not a number never matches.
        int32_t id = -1;
        if (TryStrToInt(TrimBlanks(item), id))
            ids.push_back(id);
    }
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    TQCItem* queue = data ? data->RenderQueue : nullptr;
    const bool shown = queue && AnyShownElement(queue, ids);
    text = shown ? words[2] : words[3];
    return true;
}
