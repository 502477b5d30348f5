// The shipped help book in the program under Xvfb, as a new user meets it:
// the Help page of the sidebar shows the contents page (its heading and the
// window's picture), and a link on it leads to another page of the book.
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/MainProgramUnderX.h"

namespace {

using namespace xtest;

constexpr int kHelpSidebarRight = 265;
// The colours of every page's heading and of the links in the book's pages.
const QRgb kHelpHeading = qRgb(0x1a, 0x4d, 0x80);
const QRgb kHelpLink = qRgb(0x0b, 0x5c, 0xad);

bool HelpHasColour(const QImage& shot, const std::function<bool(QRgb)>& is, int right, QPoint* where = nullptr)
{
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < std::min(right, shot.width()); ++x)
            if (is(shot.pixel(x, y))) {
                if (where)
                    *where = QPoint(x, y);
                return true;
            }
    return false;
}

// Whether the picture shows at its own size somewhere left of `right`; its
// top row in `top`.
bool HelpShowsPicture(const QImage& shot, const QImage& picture, int right, int* top = nullptr)
{
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y + picture.height() <= shot.height(); ++y)
        for (int x = 0; x + picture.width() <= std::min(right, shot.width()); ++x) {
            if (shot.pixel(x, y) != first)
                continue;
            bool same = true;
            for (int py = 0; py < picture.height() && same; py += 7)
                for (int px = 0; px < picture.width() && same; px += 5)
                    same = shot.pixel(x + px, y + py) == picture.pixel(px, py);
            if (same) {
                if (top)
                    *top = y;
                return true;
            }
        }
    return false;
}

} // namespace

TEST(HelpBookProgram, ShowsTheContentsPageAndFollowsALinkToAnotherPage)
{
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    QImage picture(QString::fromStdString(std::string(BRAKON_SOURCE_DIR) + "/data/src/help/window.png"));
    ASSERT_FALSE(picture.isNull());
    picture = picture.convertToFormat(QImage::Format_RGB32);
    ProgramUser user("brakon_helpbook");
    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);

    auto click = [&](QPoint at) {
        XDo(x.Name, "mousemove --window " + std::to_string(window) + " " + std::to_string(at.x()) + " " +
                        std::to_string(at.y()) + " click 1");
    };
    auto waitUntil = [&](const std::function<bool(const QImage&)>& shows) {
        QImage last;
        for (auto end = Clock::now() + std::chrono::seconds(120); Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QImage now = Grab(x.Display, window).convertToFormat(QImage::Format_RGB32);
            if (!now.isNull() && now == last && shows(now)) {
                shot = now;
                return true;
            }
            last = now;
        }
        shot = last;
        return false;
    };
    auto heading = [](QRgb c) { return (c & 0xFFFFFF) == (kHelpHeading & 0xFFFFFF); };

    click({223, 560}); // "7 Help" in the row of small page buttons under the sidebar's page list
    int pictureTop = 0;
    EXPECT_TRUE(waitUntil([&](const QImage& i) {
        return HelpHasColour(i, heading, kHelpSidebarRight) &&
               HelpShowsPicture(i, picture, kHelpSidebarRight, &pictureTop);
    })) << "the contents page did not show";
    shot.save(QString::fromStdString(user.dir.Path + "contents.png"));

    // A link, between the heading and the picture.
    QPoint headingAt;
    ASSERT_TRUE(HelpHasColour(shot, heading, kHelpSidebarRight, &headingAt));
    QPoint link;
    const bool hasLink = HelpHasColour(
        shot.copy(0, 0, kHelpSidebarRight, pictureTop),
        [](QRgb c) { return (c & 0xFFFFFF) == (kHelpLink & 0xFFFFFF); }, kHelpSidebarRight, &link);
    ASSERT_TRUE(hasLink && link.y() > headingAt.y()) << "no link on the contents page";
    click(link + QPoint(2, -2));
    EXPECT_TRUE(waitUntil([&](const QImage& i) {
        return HelpHasColour(i, heading, kHelpSidebarRight) && !HelpShowsPicture(i, picture, kHelpSidebarRight);
    })) << "the link did not lead to another page";
    shot.save(QString::fromStdString(user.dir.Path + "followed.png"));

    EXPECT_EQ(ExitThroughTheMenu(x, window, program), std::optional<int>(0));
    ExpectNoSanitizerReport(ReadAll(user.err));
}
