// The HTML viewer window: its "Close" button and the pop-up menu's commands,
// with a page holding a picture inline.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/dialogs/B8GuiHTMLViewerFm.h"

namespace {

// A page with a 20 x 10 picture of one colour and a name in Windows-1252.
std::vector<std::string> Page(QRgb colour) {
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return {"<html>", "<body bgcolor=\"#FFFFFF\">",
            "<p>Legend of the Caf\xE9 map</p>",
            "<table><tr><td><img src=\"data:image/png;base64," + png.toBase64().toStdString() +
                "\" width=\"20\" height=\"10\"></td><td>Rivers</td></tr></table>",
            "</body>", "</html>"};
}

int CountColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace

TEST(HTMLViewerForm, ShowsThePageWithItsPicturesAndCloses) {
    TB8GuiHTMLViewerForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "B5 Viewer");
    EXPECT_EQ(form.size(), QSize(467, 471));
    form.SetLines(Page(qRgb(10, 120, 240)));
    EXPECT_EQ(CountColour(form.grab().toImage(), qRgb(10, 120, 240)), 200);
    EXPECT_EQ(form.HTMLViewer->toPlainText().contains(QString::fromUtf8("Legend of the Caf\xC3\xA9 map")), true);

    // The menu: its commands in order, a separator before saving.
    std::vector<std::string> captions;
    for (QAction* a : form.PUMViewer->actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Select All", "Copy Selected Text", "-", "Save as HTML..."}));

    ASSERT_NE(form.BtnClose, nullptr);
    EXPECT_EQ(form.BtnClose->text().toStdString(), "Close");
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.BtnClose->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(HTMLViewerForm, CopiesTheSelectedTextAndSavesThePage) {
    testsupport::TempDir dir;
    TB8GuiHTMLViewerForm form;
    const std::vector<std::string> page = Page(qRgb(200, 30, 30));
    form.SetLines(page);

    // Nothing selected: nothing but an empty text; everything: the page's text.
    QApplication::clipboard()->setText("before");
    form.PMICopyText->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
    form.PMISelectAll->trigger();
    form.PMICopyText->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QString::fromUtf8("Legend of the Caf\xC3\xA9 map"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains("Rivers"));
    EXPECT_FALSE(copied.contains(QChar::ObjectReplacementCharacter));

    // Saving: the offered name, the file written, then opened; cancelling writes nothing.
    std::string offered, opened;
    const std::string path = dir.Path() + "Legend.html";
    std::string answer;
    form.ChooseSaveFile = [&](const std::string& name) {
        offered = name;
        return answer;
    };
    form.OpenFile = [&](const std::string& p) { opened = p; };
    form.PMISaveHTML->trigger();
    EXPECT_EQ(offered, "EncumbranceeLegend.html");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(platform::FileExists(path));
    answer = path;
    form.PMISaveHTML->trigger();
    EXPECT_EQ(opened, path);
    const std::string saved = testsupport::ReadFile(path);
    EXPECT_EQ(saved, form.GetSource());

    // Read back into another viewer, the page shows the same picture and text.
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < saved.size(); start = end + 1) {
        end = saved.find('\n', start);
        lines.push_back(saved.substr(start, end - start));
        if (end == std::string::npos) break;
    }
    EXPECT_EQ(lines, page);
    TB8GuiHTMLViewerForm again;
    again.SetLines(lines);
    EXPECT_EQ(CountColour(again.grab().toImage(), qRgb(200, 30, 30)), 200);
}
