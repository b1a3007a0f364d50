/*
 * Tests ItemStore, which keeps the results of capture runs in an INI-style [Items] section as
 * lines of the form number.Field=value. RecordRun folds a run's outcomes into the store with one
 * capture time. Save writes the file again, and Read or Parse load it back. Other lines and
 * sections in the file survive a save. Items that were never reached keep their old lines. Damaged
 * input reads as whatever it holds, or as an empty store. A refused save throws QuilletError and
 * leaves the file unchanged. Each fixture test works in its own temporary folder.
 */
#include "gallery/ItemStore.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using cull::ItemOutcome;
using cull::ItemOutcomeKind;

// Gives each test a fresh private folder with an items.ini path inside it, plus helpers that read
// and write that file's raw bytes.
class ItemStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "quillet-items-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer. It
        // returns null on failure, which ends the test here.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        path_ = (dir_ / "items.ini").string();
    }
    void TearDown() override
    {
        // One test takes write permission away from the folder, so it is restored first or
        // remove_all could not delete the contents.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }
    std::string Read() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Binary mode keeps "\r\n" as written, which the line-ending checks rely on.
    void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

    fs::path dir_;
    std::string path_;
};

// Builds an outcome with the subtitle fixed at "SUB", which the stored fields never show.
ItemOutcome Outcome(const std::string& number, ItemOutcomeKind kind, const std::string& title = "",
                    const std::string& picture = "", const std::string& reason = "")
{
    ItemOutcome outcome;
    outcome.number = number;
    outcome.kind = kind;
    outcome.item = {title, "SUB", picture};
    outcome.reason = reason;
    return outcome;
}

TEST_F(ItemStoreTest, ARunIsWrittenOnceAndReadBackAsItWas)
{
    ItemStore store;
    // One item of each kind. The title has outer blanks, a reference and quotes, and the reason of
    // the failed item holds a line break.
    RecordRun(store,
              {Outcome("250123456789", ItemOutcomeKind::Captured, " Brass &amp; copper \"lamp\" ",
                       "https://i.ebayimg.com/a/s-l1600.jpg"),
               Outcome("250123456001", ItemOutcomeKind::NothingFound, "", "", "no title or picture in the page"),
               Outcome("250123456002", ItemOutcomeKind::LoadFailed, "", "", "Could not connect\r\nrefused"),
               Outcome("250123456003", ItemOutcomeKind::NotReached)},
              "2026-12-13T06:40:00Z");
    store.Save(path_);
    const std::string written = Read();
    // A title with outer blanks is wrapped in quotes. Its reference and inner quotes are written
    // as they are. The fields follow in the order Title, Picture, Captured, Outcome, Reason, and a
    // captured item writes an empty reason.
    EXPECT_TRUE(written.starts_with("[Items]\n250123456789.Title=\" Brass &amp; copper \"lamp\" \"\n"
                                    "250123456789.Picture=https://i.ebayimg.com/a/s-l1600.jpg\n"
                                    "250123456789.Captured=2026-12-13T06:40:00Z\n250123456789.Outcome=Captured\n"
                                    "250123456789.Reason=\n"))
        << written;
    // A NotReached item writes no lines at all.
    EXPECT_EQ(written.find("250123456003"), std::string::npos);  // never reached: nothing to keep

    const ItemStore read = ItemStore::Read(path_);
    EXPECT_EQ(read.Size(), 3u);
    const StoredItem* lamp = read.Find("250123456789");
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->title, " Brass &amp; copper \"lamp\" ");
    EXPECT_EQ(lamp->picture, "https://i.ebayimg.com/a/s-l1600.jpg");
    EXPECT_EQ(lamp->capturedAt, "2026-12-13T06:40:00Z");
    EXPECT_EQ(lamp->outcome, ItemOutcomeKind::Captured);
    const StoredItem* empty = read.Find("250123456001");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->outcome, ItemOutcomeKind::NothingFound);
    EXPECT_EQ(empty->reason, "no title or picture in the page");
    EXPECT_TRUE(empty->picture.empty());
    const StoredItem* failed = read.Find("250123456002");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->outcome, ItemOutcomeKind::LoadFailed);
    // Each of the two line-break bytes becomes one space.
    EXPECT_EQ(failed->reason, "Could not connect  refused");  // a line break cannot be stored
    EXPECT_FALSE(read.Find("250123456003"));
}

TEST_F(ItemStoreTest, ALaterRunReplacesItsItemsAndKeepsEveryOtherLine)
{
    // The file has "\r\n" endings, a comment, another section, and a lowercase section header that
    // must still be found.
    Write("; my notes\r\n[Other]\r\nkey=value\r\n[items]\r\n111.Title=Old kettle\r\n111.Picture=https://x/k.jpg\r\n"
          "222.Title=Old lamp\r\n222.Picture=https://x/l.jpg\r\n");
    ItemStore store = ItemStore::Read(path_);
    ASSERT_EQ(store.Size(), 2u);
    // 111 now fails, 222 is not reached, and 333 is new.
    RecordRun(store,
              {Outcome("111", ItemOutcomeKind::LoadFailed, "", "", "timed out"),
               Outcome("222", ItemOutcomeKind::NotReached), Outcome("333", ItemOutcomeKind::Captured, "New", "https://x/n.jpg")},
              "2026-12-14T08:00:00Z");
    store.Save(path_);
    const std::string written = Read();
    // The failed item's earlier title and picture are cleared, in place and with the file's own
    // line endings.
    EXPECT_TRUE(written.starts_with("; my notes\r\n[Other]\r\nkey=value\r\n[items]\r\n111.Title=\r\n111.Picture=\r\n"))
        << written;
    EXPECT_NE(written.find("222.Title=Old lamp\r\n"), std::string::npos);  // not reached: kept as it was

    const ItemStore read = ItemStore::Read(path_);
    EXPECT_EQ(read.Find("111")->outcome, ItemOutcomeKind::LoadFailed);
    EXPECT_EQ(read.Find("111")->picture, "");
    EXPECT_EQ(read.Find("222")->title, "Old lamp");
    EXPECT_EQ(read.Find("333")->title, "New");
    // A second Save with no new run must leave the bytes unchanged.
    const std::string before = Read();
    store.Save(path_);  // nothing new: nothing written
    EXPECT_EQ(Read(), before);
}

TEST_F(ItemStoreTest, BrokenFilesReadAsWhatTheyHoldOrAsEmpty)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t items;
    };
    // A key counts only under the Items section and only as digits, a dot and a known field name.
    // A second copy of a key is ignored, an unknown outcome reads as Captured, and a leading UTF-8
    // byte-order mark is skipped.
    const Case cases[] = {
        {"empty", "", 0},
        {"binary", std::string("\0\xff\xfe[Items\n=\n\x01", 10), 0},
        {"keys outside the section", "1.Title=x\n[Hosts]\n2.Title=y\n", 0},
        {"keys that are no item", "[Items]\nabc.Title=x\n.Title=y\n12.Colour=red\n12=x\nTitle=z\n", 0},
        {"unclosed section", "[Items\n1.Title=x\n", 0},
        {"first key wins", "[Items]\n5.Title=first\n5.Title=second\n5.Outcome=bogus\n", 1},
        {"byte order mark, as an editor saves it", "\xEF\xBB\xBF[Items]\r\n6.Title=x\r\n", 1},
    };
    for (const Case& c : cases) {
        const ItemStore store = ItemStore::Parse(c.text);
        EXPECT_EQ(store.Size(), c.items) << c.name;
    }
    // cases[5] is the "first key wins" row.
    const ItemStore twice = ItemStore::Parse(cases[5].text);
    EXPECT_EQ(twice.Find("5")->title, "first");
    EXPECT_EQ(twice.Find("5")->outcome, ItemOutcomeKind::Captured);

    const std::string huge = "[Items]\n7.Title=" + std::string(5000, 'x') + "\n";
    // A value is cut at 2047 bytes.
    EXPECT_EQ(ItemStore::Parse(huge).Find("7")->title.size(), 2047u);  // as the session file reads values
}

TEST_F(ItemStoreTest, AMissingOrOddFileIsAnEmptyStore)
{
    // A missing file, a folder, and a FIFO at the path each read as an empty store.
    EXPECT_EQ(ItemStore::Read(path_).Size(), 0u);
    fs::create_directory(path_);
    EXPECT_EQ(ItemStore::Read(path_).Size(), 0u);
    fs::remove(path_);
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(ItemStore::Read(path_).Size(), 0u);  // never blocks on a FIFO
}

TEST_F(ItemStoreTest, ARefusedSaveIsReportedAndLeavesTheFileAsItWas)
{
    Write("[Items]\n1.Title=kept\n");
    // The file is made read-only, and the folder loses write permission too, so the save can
    // neither replace the file nor create another beside it.
    fs::permissions(path_, fs::perms::owner_read);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    ItemStore store = ItemStore::Read(path_);
    RecordRun(store, {Outcome("2", ItemOutcomeKind::Captured, "new", "https://x/y.jpg")}, "2026-12-13T06:40:00Z");
    try {
        store.Save(path_);
        ADD_FAILURE() << "no error";
    } catch (const QuilletError& error) {
        // The message names the path that could not be written.
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + path_);
    }
    EXPECT_EQ(Read(), "[Items]\n1.Title=kept\n");
}

TEST(ItemStore, CaptureTimeIsUtcInTheStoresForm)
{
    const std::string now = CaptureTimeNow();
    // The time is fixed-width, with the year first, so the string comparison below orders it as a
    // time.
    ASSERT_EQ(now.size(), 20u) << now;
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now.back(), 'Z');
    EXPECT_GE(now, "2024-01-01T00:00:00Z");
}

}  // namespace
