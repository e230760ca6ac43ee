/*
 * Builds small bookmark trees in memory and checks how they refuse duplicates, look up, move,
 * merge, delete and read back their nodes. AddFolder and AddItem create a detached node, hand it
 * to AddChild and return it, so nested trees can be written as chained calls. A node that is
 * accepted belongs to its parent's tree and is not deleted by the test. Nodes meant to be refused
 * live on the stack, because a refused AddChild leaves them with the caller.
 */
#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "bookmarks/bookmark_file.h"
#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace {

CBookmark* AddFolder(CBookmark& parent, const std::string& name) {
    auto* folder = new CBookmark(nullptr, name);
    EXPECT_EQ(parent.AddChild(folder), bookmark_error::kOk);
    return folder;
}

CBookmark* AddItem(CBookmark& parent, const std::string& name, const std::string& url) {
    auto* item = new CBookmark(nullptr, name, url);
    EXPECT_EQ(parent.AddChild(item), bookmark_error::kOk);
    return item;
}

} // namespace

TEST(Bookmark, KeysCompareWithoutCaseAndAddRefusesDuplicates) {
    CBookmark root(nullptr, "root");
    AddItem(root, "A", " http://a.example/X ");
    EXPECT_EQ(root.Items().At(0)->Url(), "http://a.example/X");
    // Name and letter case both differ from the item already there, so the refusal can only come
    // from the URL, which is the key of an item.
    CBookmark twin(nullptr, "B", "HTTP://A.EXAMPLE/x");
    EXPECT_EQ(root.AddChild(&twin), bookmark_error::kDuplicate);
    EXPECT_EQ(root.Items().Size(), 1u);
    CBookmark* folder = AddFolder(root, "News");
    // A folder has no URL and is keyed by its name, again without case.
    CBookmark sameName(nullptr, "news");
    EXPECT_EQ(root.AddChild(&sameName), bookmark_error::kDuplicate);
    EXPECT_EQ(root.AddChild(nullptr), bookmark_error::kInternal);
    CBookmark loose(nullptr, "x");
    // The receiver is an item, and an item cannot hold children; the error is the one a null child
    // gives.
    EXPECT_EQ(root.Items().At(0)->AddChild(&loose), bookmark_error::kInternal);
    // Renaming re-keys the folder: the old name is free, the new one taken.
    // Notes keep CR LF line breaks only, so that they read back from the file as written.
    folder->SetNote(" a\rb\nc\r\n ");
    // A lone CR and a lone LF both become CR LF, and trimming takes the final line break along
    // with the spaces.
    EXPECT_EQ(folder->Note(), "a\r\nb\r\nc");
    folder->SetName("  Daily  ");
    EXPECT_EQ(folder->Name(), "Daily");
    EXPECT_EQ(root.Folders().Find("DAILY"), folder);
    EXPECT_EQ(root.Folders().Find("news"), nullptr);
}

TEST(Bookmark, DuplicateCheckBeforeAnEdit) {
    CBookmark root(nullptr, "root");
    CBookmark* a = AddFolder(root, "Alpha");
    AddFolder(root, "Beta");
    // The candidate carries the proposed values and is never attached; the check compares it with
    // the siblings of the node being edited.
    CBookmark candidate(nullptr, "BETA");
    std::string message;
    EXPECT_FALSE(CBookmark::CheckDuplicate(*a, candidate, message));
    EXPECT_EQ(message, "Duplicate folder name");
    // This matches only the key of the edited folder itself, which must not count as a duplicate,
    // or changing just the case of a name would be refused.
    CBookmark self(nullptr, "alpha");
    EXPECT_TRUE(CBookmark::CheckDuplicate(*a, self, message));
    CBookmark* item = AddItem(root, "x", "http://x/");
    AddItem(root, "y", "http://y/");
    CBookmark url(nullptr, "x", "HTTP://Y/");
    EXPECT_FALSE(CBookmark::CheckDuplicate(*item, url, message));
    EXPECT_EQ(message, "Duplicate URL specified");
    CBookmark fresh(nullptr, "x", "http://z/");
    EXPECT_TRUE(CBookmark::CheckDuplicate(*item, fresh, message));
    // The message still held the URL refusal from above, so a check that passes has to clear it.
    EXPECT_TRUE(message.empty());
}

TEST(Bookmark, FindByUrlAndCollectOrder) {
    CBookmark root(nullptr, "root");
    CBookmark* a = AddFolder(root, "a");
    CBookmark* deep = AddFolder(*a, "deep");
    AddItem(root, "r", "http://r/");
    AddItem(*a, "a1", "http://a1/");
    CBookmark* d1 = AddItem(*deep, "d1", "http://d1/");
    EXPECT_EQ(root.FindByUrl("HTTP://D1/"), d1);
    EXPECT_EQ(root.FindByUrl("http://none/"), nullptr);
    std::vector<CBookmark*> all;
    root.CollectItems(all);
    ASSERT_EQ(all.size(), 3u);
    // Subfolders come before a folder's own items at each level, so the deepest item is first and
    // r is last although it was added before the others.
    EXPECT_EQ(all[0]->Name(), "d1");
    EXPECT_EQ(all[1]->Name(), "a1");
    EXPECT_EQ(all[2]->Name(), "r");
}

TEST(Bookmark, MoveRules) {
    CBookmark root(nullptr, "root");
    CBookmark* a = AddFolder(root, "a");
    CBookmark* inner = AddFolder(*a, "inner");
    CBookmark* b = AddFolder(root, "b");
    AddFolder(*b, "inner");
    CBookmark* item = AddItem(*a, "i", "http://i/");
    EXPECT_FALSE(a->CanMoveTo(*a));     // onto itself
    EXPECT_FALSE(a->CanMoveTo(root));   // onto its parent
    EXPECT_FALSE(a->CanMoveTo(*inner)); // into its own subtree
    EXPECT_FALSE(a->CanMoveTo(*b));     // b holds a folder named like one inside a
    EXPECT_FALSE(item->CanMoveTo(*a));  // the folder that holds it
    EXPECT_TRUE(item->CanMoveTo(*b));
    ASSERT_TRUE(item->MoveTo(*b));
    EXPECT_EQ(item->Parent(), b);
    EXPECT_EQ(a->Items().Size(), 0u);
    EXPECT_TRUE(inner->CanMoveTo(root));
    ASSERT_TRUE(inner->MoveTo(root));
    EXPECT_EQ(root.Folders().Size(), 3u);
    // Up and down swap siblings of one kind.
    EXPECT_FALSE(root.CanMoveUp(*a));
    EXPECT_TRUE(root.CanMoveDown(*a));
    // MoveDown returns the sibling it swapped with; the order goes from a, b, inner to b, a,
    // inner.
    EXPECT_EQ(root.MoveDown(*a), b);
    EXPECT_EQ(root.Folders().At(1), a);
}

TEST(Bookmark, MergeAddsWhatIsMissingAndKeepsWhatIsThere) {
    platform::ScopedManualClock clock;
    CBookmark target(nullptr, "root");
    CBookmark* news = AddFolder(target, "News");
    CBookmark* kept = AddItem(*news, "Mine", "http://n/");
    // The dates differ on the two sides (5 and 99) so that the checks below can tell whose
    // survived.
    kept->created = 5;
    CBookmark source(nullptr, "root");
    CBookmark* sNews = AddFolder(source, "NEWS");
    CBookmark* theirs = AddItem(*sNews, "Theirs", "HTTP://N/");
    theirs->created = 99;
    AddItem(*sNews, "other", "http://o/")->autoAdded = true;
    AddFolder(*AddFolder(source, "Fresh"), "Sub");
    ASSERT_TRUE(target.MergeFrom(source));
    EXPECT_EQ(news->Items().Size(), 2u);
    EXPECT_EQ(kept->Name(), "Mine");
    EXPECT_EQ(kept->created, 5);
    // The source item had the flag set; an item that arrives by a merge does not carry it over.
    EXPECT_FALSE(news->Items().At(1)->autoAdded);
    ASSERT_NE(target.Folders().Find("fresh"), nullptr);
    EXPECT_EQ(target.Folders().Find("fresh")->Folders().Size(), 1u);
    // A second merge adds nothing.
    ASSERT_TRUE(target.MergeFrom(source));
    EXPECT_EQ(target.CountDescendants(), 5u); // News, Mine, other, Fresh, Sub
}

TEST(Bookmark, DeepTreeIsDeletedWithoutRecursion) {
    // Allocated on the heap so that the whole chain is released at the delete below. With 200000
    // levels, a destructor that called itself for each child would need one stack frame per level
    // and overflow the stack.
    auto* root = new CBookmark(nullptr, "root");
    CBookmark* at = root;
    for (int i = 0; i < 200000; ++i)
        at = AddFolder(*at, "f");
    delete root;
}

TEST(Bookmark, ReadingABigFolderDoesNotSearchItOncePerBookmark) {
    // Each bookmark read is keyed by its URL once it is in its folder: a search of the folder
    // for it made the read of one folder quadratic in its size.
    constexpr size_t kCount = 4000;
    CBookmark written(nullptr, "root");
    CBookmark* folder = AddFolder(written, "Big");
    for (size_t i = 0; i < kCount; ++i)
        AddItem(*folder, "Page " + std::to_string(i), "http://a.example/" + std::to_string(i));
    const std::string text = CBookmarkFile::Write(written);
    CBookmark root(nullptr, "root");
    std::string damage;
    // The counter is shared by all arrays and keeps running, so only its growth during the read is
    // measured.
    const size_t before = CBookmarkArray::NodesSearched();
    ASSERT_TRUE(CBookmarkFile::Read(text, root, damage));
    // The limit is 16000 nodes for 4000 bookmarks; a linear search per bookmark would visit about
    // 8 million.
    EXPECT_LE(CBookmarkArray::NodesSearched() - before, 4 * kCount);
    ASSERT_EQ(root.Folders().Size(), 1u);
    const CBookmark& big = *root.Folders().At(0);
    ASSERT_EQ(big.Items().Size(), kCount);
    // Every one is found under its key, and a rename re-keys it.
    EXPECT_EQ(big.Items().Find("HTTP://A.EXAMPLE/3999"), big.Items().At(kCount - 1));
    // The change is made on the item, not through its folder, yet the folder's lookup has to
    // follow.
    big.Items().At(0)->SetUrl("http://b.example/");
    EXPECT_EQ(big.Items().Find("http://a.example/0"), nullptr);
    EXPECT_EQ(big.Items().Find("http://b.example/"), big.Items().At(0));
}
