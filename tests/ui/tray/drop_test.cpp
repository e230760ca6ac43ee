// Links dropped on the floating toolbar, and what any drop target takes.
#include "tests/ui/ui_test_support.h"

#include "platform/kernel/file.h"
#include "tests/support/test_home.h"
#include "pagekit/drop_target.h"
#include "pagekit/messages.h"
#include "ui/tray/dropped_link_check.h"

#include <QMimeData>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace tw::test {
namespace {

TEST(DroppedLink, OnlyWebAndFtpAddressesAreTaken) {
    struct Case {
        std::string text;
        LinkVerdict verdict;
    };
    // The accepted rows show that blanks and line ends around an address are ignored and that the
    // scheme may be in capitals. A well-formed address with another scheme is BadScheme, while two
    // addresses, a second line, a missing host or an overlong text are NotALink.
    const Case cases[] = {
        {"http://example.test/page.html", LinkVerdict::Accepted},
        {"  https://example.test/a?b=c#d\r\n", LinkVerdict::Accepted},
        {"FTP://files.example.test/pub/x.zip", LinkVerdict::Accepted},
        {"javascript:alert(document.cookie)", LinkVerdict::BadScheme},
        {"JavaScript:void(0)", LinkVerdict::BadScheme},
        {"file:///etc/passwd", LinkVerdict::BadScheme},
        {"data:text/plain,hello", LinkVerdict::BadScheme},
        {"just some words", LinkVerdict::NotALink},
        {"http://two.test/ http://links.test/", LinkVerdict::NotALink},
        {"http://a.test/\nsecond line", LinkVerdict::NotALink},
        {"http:///no-host", LinkVerdict::NotALink},
        {"", LinkVerdict::NotALink},
        {"http://a.test/" + std::string(5000, 'x'), LinkVerdict::NotALink},
        {std::string(10 << 20, 'y'), LinkVerdict::NotALink}, // a huge text
    };
    for (const Case& c : cases) {
        std::string url;
        // The failure text is cut to 60 characters because the last row is 10 MiB long (10 << 20
        // bytes).
        EXPECT_EQ(CheckDroppedLink(c.text, url), c.verdict) << c.text.substr(0, 60);
    }
    std::string url;
    // The address handed out has lost the blanks around it, so a caller can use it as it is.
    CheckDroppedLink("  https://example.test/a  ", url);
    EXPECT_EQ(url, "https://example.test/a");
}

TEST(DropData, ABrowserLinkIsTextAFileManagerDragIsAFileList) {
    EnsureApplication();
    // A browser offers the link both as a URL and as text. An http URL names no local file, so the
    // drop counts as text.
    QMimeData link;
    link.setUrls({QUrl("http://example.test/")});
    link.setText("http://example.test/");
    CDropData data = ReadDropData(link);
    EXPECT_TRUE(data.hasText);
    EXPECT_FALSE(data.hasFiles);
    EXPECT_EQ(data.text, "http://example.test/");

    // Here too both forms are present, but the URLs are local files. The list wins and the text
    // flag stays off, which keeps the two flags from being set together.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.txt")});
    files.setText("/tmp/a.txt\n/tmp/b.txt");
    data = ReadDropData(files);
    EXPECT_TRUE(data.hasFiles);
    EXPECT_FALSE(data.hasText);
    EXPECT_EQ(data.files.size(), 2u);
    std::string result;
    EXPECT_FALSE(ResolveDrop(data, kDropText, result)); // the toolbar takes text only
}

TEST(DropData, FileListsFollowTheTargetsKinds) {
    const std::string dir = MakeTempDir("drop");
    const std::string file = dir + "/a.txt";
    ASSERT_TRUE(platform::WriteWholeFile(file, "x"));
    CDropData data;
    // The drop is filled in by hand, without QMimeData, so that each list can be tried against
    // several target kinds.
    data.hasFiles = true;
    std::string result;
    // The order matters: the file comes first, and the first two results below are worked out from
    // it.
    data.files = {file, dir};
    EXPECT_TRUE(ResolveDrop(data, kDropFiles, result)); // the first path, as it stands
    EXPECT_EQ(result, file);
    EXPECT_TRUE(ResolveDrop(data, kDropFilesFolders, result));
    EXPECT_EQ(result, dir); // a file stands for its folder
    EXPECT_TRUE(ResolveDrop(data, kDropFilesAnyPath, result));
    EXPECT_EQ(result, file);
    data.files = {dir};
    EXPECT_FALSE(ResolveDrop(data, kDropFilesAnyPath, result)); // a folder is not wanted
    // The two kinds that tell files from folders refuse a path that does not exist. Plain
    // kDropFiles passes it on unchecked, as the last call on this list shows.
    data.files = {dir + "/missing"};
    EXPECT_FALSE(ResolveDrop(data, kDropFilesFolders, result));
    EXPECT_FALSE(ResolveDrop(data, kDropFilesAnyPath, result));
    EXPECT_TRUE(ResolveDrop(data, kDropFiles, result));
    data.hasText = true; // both kinds at once: refused
    // The mask would allow either kind alone, so the refusal comes from the drop having both.
    EXPECT_FALSE(ResolveDrop(data, kDropFiles | kDropText, result));
}

class ToolbarDrop : public MainDialogTest {
  protected:
    // Drops at the centre of the button's rectangle, given in the toolbar's coordinates, so that
    // the toolbar itself has to find the button from the point. The result is what OnLinkDrop
    // answers.
    bool DropOn(int button, const std::string& text) {
        QToolButton* target = dialog->ToolBar()->ButtonAt(button);
        return dialog->ToolBar()->OnLinkDrop(text, target->geometry().center());
    }
};

TEST_F(ToolbarDrop, ALinkOnAButtonGoesToItsPageAnythingElseNowhere) {
    Start();
    dialog->ToolBar()->show();
    EXPECT_TRUE(DropOn(2, "http://accelerate.test/"));
    EXPECT_FALSE(DropOn(3, "http://main.test/"));    // Main Dialog takes no drops
    EXPECT_FALSE(DropOn(4, "http://options.test/")); // nor Options
    EXPECT_FALSE(DropOn(2, "no link at all"));
    EXPECT_FALSE(DropOn(2, std::string(1 << 20, 'h')));
    // The refusals up to here are silent: a button that takes no drops and a text that is no link
    // bring up no message box. Only the bad scheme below does, so the box count of 1 belongs to it
    // alone.
    EXPECT_TRUE(desktop.Boxes().empty());
    EXPECT_FALSE(DropOn(2, "javascript:alert(1)"));
    ASSERT_EQ(desktop.Boxes().size(), 1u); // refused with a message
    EXPECT_EQ(desktop.Boxes()[0].text, "Bad URL: javascript:alert(1)");
    EXPECT_TRUE(DropOn(0, "http://download.test/file.zip")); // freed: no download page yet
    // An accepted drop is posted, not delivered at once, so the page's record is read only after
    // pumping.
    Pump();
    const auto& got = Page(PageKind::Prefetch)->messages;
    // Of all the drops above, just the first one reaches this page. Its record carries the address
    // and the code for button 2.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_TW_DROPPED_LINK);
    EXPECT_EQ(got[0].code, kDropAccelerate);
    EXPECT_EQ(got[0].text, "http://accelerate.test/");
}

TEST_F(ToolbarDrop, ButtonsPostTheirCommandsAndClosingHidesTheToolbar) {
    Start();
    dialog->ToolBar()->show();
    // A click takes the same way as a drop, through a posted message, but arrives as a command
    // whose number is in wParam.
    dialog->ToolBar()->ButtonAt(2)->click();
    Pump();
    ASSERT_EQ(Page(PageKind::Prefetch)->messages.size(), 1u);
    EXPECT_EQ(Page(PageKind::Prefetch)->messages[0].wParam, cmd::AccelerateNow);
    // Closing only hides the toolbar: the object is still there to be asked about its visibility.
    dialog->ToolBar()->close();
    Pump();
    EXPECT_FALSE(dialog->ToolBar()->isVisible());
}

TEST_F(ToolbarDrop, PositionIsKeptPerResolution) {
    Start();
    dialog->ToolBar()->move(123, 45);
    dialog->ToolBar()->SavePosition();
    // The move to the corner makes the check mean something. Without it the toolbar would still be
    // at 123, 45 even if nothing had been restored.
    dialog->ToolBar()->move(0, 0);
    dialog->ToolBar()->RestorePosition();
    EXPECT_EQ(dialog->ToolBar()->pos(), QPoint(123, 45));
}

} // namespace
} // namespace tw::test
