// The pool's work: a long deck written in ranges by several offices, its pictures and titles
// those of one office alone, and the faults of one office or all of them while they write.
#include "OfficeTestSupport.h"

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>

#include "office/DeckLength.h"
#include "office/OfficePool.h"
#include "platform/Process.h"

namespace tevrano {
namespace {

using namespace officetest;

// The ranges that the offices write, as they are written; an office's first range waits until
// another office has written one (at most a minute), so that one office alone cannot write the
// whole deck however fast it loads.
class RangeLog {
  public:
    office::RangeObserver Observer() {
        return [this](const office::RangeWritten& range) {
            std::unique_lock lock(mutex_);
            ranges_.push_back(range);
            changed_.notify_all();
            const bool first = std::count_if(ranges_.begin(), ranges_.end(), [&](const auto& r) {
                                   return r.office == range.office;
                               }) == 1;
            if (first && !range.range.whole) {
                changed_.wait_for(lock, std::chrono::minutes(1), [&] {
                    return std::any_of(ranges_.begin(), ranges_.end(),
                                       [&](const auto& r) { return r.office != range.office; });
                });
            }
        };
    }
    std::vector<office::RangeWritten> Ranges() {
        std::lock_guard lock(mutex_);
        return ranges_;
    }
    std::set<int> Offices() {
        std::set<int> offices;
        for (const auto& r : Ranges())
            offices.insert(r.office);
        return offices;
    }
    // The slides written, each once and all of them.
    std::vector<int> Slides() {
        std::vector<int> slides;
        for (const auto& r : Ranges()) {
            for (int i = r.range.first; i <= r.range.last; ++i)
                slides.push_back(i);
        }
        std::sort(slides.begin(), slides.end());
        return slides;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<office::RangeWritten> ranges_;
};

// A long deck is written by several offices at once, the ones that were not running started
// for it, as the wizard does with its pool; its pictures are those of one office alone, in
// order. A short deck is one PDF of one office and starts no other.
TEST_F(OfficePoolTest, ALongDeckIsWrittenBySeveralOfficesAndItsPicturesAreThoseOfOneOffice) {
    const std::string deck = Copy("37625.ppt");
    const std::vector<std::string> expected = OneOfficesPictures(deck);
    ASSERT_EQ(expected.size(), 29u);

    office::OfficePool pool(3);
    pool.First().StartInBackground();
    RangeLog shortLog;
    const std::string shortDeck = Copy("60003.ppt");
    EXPECT_EQ(
        ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First(), shortLog.Observer()),
                   shortDeck, work / "short"),
        UpTo(6));
    ASSERT_EQ(shortLog.Ranges().size(), 1u);
    EXPECT_TRUE(shortLog.Ranges()[0].range.whole) << "a short deck is one PDF, as ever";
    EXPECT_FALSE(pool.Number(2).Started()) << "a short deck starts no other office";

    RangeLog log;
    EXPECT_EQ(ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First(), log.Observer()),
                         deck, work / "pool"),
              UpTo(29))
        << "the progress counts the slides in order";
    EXPECT_EQ(Pictures(work / "pool", 29), expected);
    EXPECT_GE(log.Offices().size(), 2u) << "several offices wrote the deck";
    EXPECT_EQ(log.Slides(), UpTo(29)) << "every slide once";
    for (const auto& r : log.Ranges())
        EXPECT_FALSE(r.range.whole);
    EXPECT_TRUE(pool.Number(2).Started() && pool.Number(3).Started())
        << "a long deck starts the offices that do not run";
    pool.End();
}

// The slides a file lists, read without an office: a .ppt's list of slides, a .pptx's slide
// parts, an .odp's pages, as PowerPoint and LibreOffice write them; nothing for a file of
// another kind or one cut short, whatever its bytes.
TEST_F(OfficePoolTest, TheSlidesThatAFileListsAreCountedWithoutAnOffice) {
    // PowerPoint's own files, with the counts that their summaries give.
    const std::vector<std::pair<std::string, int>> fixtures = {
        {"37625.ppt", 29}, {"60003.ppt", 6}, {"SampleShow.ppt", 2}, {"basic_test_ppt_file.ppt", 2}};
    for (const auto& [fixture, slides] : fixtures)
        EXPECT_EQ(office::ListedSlideCount(Fixture(fixture)), slides) << fixture;

    const std::string flat = work / "thirty.fodp";
    WriteFlatDeck(flat, 30);
    std::map<std::string, std::string> saved;
    for (const char* format : {"odp", "pptx", "ppt"}) {
        saved[format] = test::SavedByLibreOffice(flat, format, work / format,
                                                 tmp / "convert-profile", work / "soffice.log");
        ASSERT_FALSE(saved[format].empty()) << Read(work / "soffice.log");
        EXPECT_EQ(office::ListedSlideCount(saved[format]), 30) << format;
    }
    fs::remove_all(tmp / "convert-profile");
    EXPECT_EQ(office::ListedSlideCount(flat), std::nullopt) << "a flat file is not read";

    const auto cut = [&](const std::string& from, double share, const std::string& name) {
        const std::string bytes = Read(from);
        Write(work / name, bytes.substr(0, static_cast<std::size_t>(bytes.size() * share)));
        return work / name;
    };
    std::string garbled = Read(saved["ppt"]);
    for (std::size_t i = 512; i < garbled.size(); i += 7)
        garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);  // the header kept, the rest noise
    Write(work / "garbled.ppt", garbled);
    // A zip whose end record claims a directory of nearly 4 GiB.
    std::string claims = Read(saved["pptx"]);
    const std::size_t end = claims.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    claims.replace(end + 12, 4, "\x00\xFF\xFF\xFF");
    Write(work / "claims.pptx", claims);
    const std::vector<std::string> unreadable = {
        cut(saved["ppt"], 0.0, "empty.ppt"),
        cut(saved["ppt"], 0.1, "start.ppt"),
        cut(saved["pptx"], 0.5, "half.pptx"),
        cut(saved["odp"], 0.5, "half.odp"),
        work / "garbled.ppt",
        work / "claims.pptx",
        Fixture("Password_Protected-np-hello.ppt"),  // its document stream is encrypted
        work / "missing.ppt",
    };
    for (const std::string& file : unreadable)
        EXPECT_EQ(office::ListedSlideCount(file), std::nullopt) << file;
}

// A deck whose file lists enough slides for several offices starts the offices that do not
// run together with its own office: while the own office is frozen before it has loaded the
// deck, the others write ranges of it; once it is back, the deck is whole.
TEST_F(OfficePoolTest, AFileThatListsALongDeckStartsTheOtherOfficesWithItsOwn) {
    const std::string deck = Copy("37625.ppt");
    office::OfficePool pool(3);
    pool.First().StartInBackground();
    pool.First().WaitUntilReady();
    const pid_t own = pool.First().Pid();
    ASSERT_GT(own, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<office::RangeWritten> ranges;
    const office::RangeObserver observer = [&](const office::RangeWritten& range) {
        std::lock_guard lock(mutex);
        ranges.push_back(range);
        changed.notify_all();
    };
    ASSERT_EQ(::kill(own, SIGSTOP), 0);
    std::vector<int> reported;
    std::exception_ptr failure;
    std::thread exporting([&] {
        try {
            reported =
                ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First(), observer),
                           deck, work / "listed");
        } catch (...) {
            failure = std::current_exception();
        }
    });
    bool othersWrote = false;
    {
        std::unique_lock lock(mutex);
        othersWrote = changed.wait_for(lock, 60s, [&] { return !ranges.empty(); });
    }
    ::kill(own, SIGCONT);
    exporting.join();
    EXPECT_TRUE(othersWrote) << "no office wrote a range while the own office was frozen";
    EXPECT_FALSE(failure);
    EXPECT_EQ(reported, UpTo(29));
    std::vector<int> slides;
    for (const auto& r : ranges) {
        for (int i = r.range.first; i <= r.range.last; ++i)
            slides.push_back(i);
    }
    std::sort(slides.begin(), slides.end());
    EXPECT_EQ(slides, UpTo(29)) << "every slide once";
    pool.End();
}

// A long deck written in ranges by several offices: every slide is titled by its own title,
// whichever office wrote its page.
TEST_F(OfficePoolTest, EverySlideOfALongDeckHasItsTitleWhicheverOfficeWroteIt) {
    std::vector<std::string> slides;
    std::vector<std::string> expected;
    for (int i = 1; i <= 40; ++i) {
        const std::string title = "Part " + std::to_string(i) + " \xF0\x9F\x8E\x89";
        slides.push_back(
            TextFrame("title", "<text:p>" + title + "</text:p>") +
            TextFrame("outline", "<text:p>Body " + std::to_string(i) + "</text:p>", 6));
        expected.push_back(title);
    }
    const std::string deck = work / "long.fodp";
    Write(deck, FlatPresentation(slides));
    office::OfficePool pool(3);
    pool.StartAll();
    RangeLog log;
    std::vector<std::string> titles;
    EXPECT_EQ(ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First(), log.Observer()),
                         deck, work / "long", &titles),
              UpTo(40));
    EXPECT_GE(log.Offices().size(), 2u) << "written in ranges by several offices";
    EXPECT_EQ(titles, expected);
    pool.End();
}

// A batch worker lends its office, between its decks, to a long deck that another worker's
// office writes alone, in halves: the second half is written by the lent office.
TEST_F(OfficePoolTest, AnOfficeLentBetweenDecksWritesAPartOfAnotherWorkersLongDeck) {
    const std::string deck = work / "hundred.fodp";
    WriteFlatDeck(deck, 100);
    office::OfficePool pool(2);
    pool.StartAll();
    const office::OfficePool::Lease own = pool.Take();
    const office::OfficePool::Lease other = pool.Take();  // another worker's, busy
    ASSERT_NE(own.number(), other.number());
    RangeLog log;  // the own office's first half waits until another office writes one
    std::atomic<bool> exported{false};
    // The other worker ends its deck a moment later and lends its office.
    std::thread worker([&] {
        while (!exported && log.Ranges().empty())
            std::this_thread::sleep_for(5ms);
        pool.LendToLongDecks(other);
    });
    EXPECT_EQ(ExportWith(std::make_shared<office::PoolExporter>(pool, own.office(), log.Observer()),
                         deck, work / "lent"),
              UpTo(100));
    exported = true;
    worker.join();
    EXPECT_EQ(log.Slides(), UpTo(100));
    EXPECT_EQ(log.Offices(), (std::set<int>{own.number(), other.number()}))
        << "the lent office wrote a part";
    pool.End();
}

// One office of the pool killed as it writes a range: the range is written again, the deck
// converts with the pictures of one office, and the killed office is started again.
TEST_F(OfficePoolTest, AnOfficeKilledInTheMiddleOfARangeHasTheRangeWrittenAgain) {
    const std::string deck = Copy("37625.ppt");
    const std::vector<std::string> expected = OneOfficesPictures(deck);
    office::OfficePool pool(2);
    pool.StartAll();
    pool.First().WaitUntilReady();
    pool.Number(2).WaitUntilReady();
    std::atomic<bool> done{false};
    std::atomic<int> killed{0};
    std::atomic<pid_t> killedPid{-1};
    // A range is being written while its PDF's lock file is there, in its office's folder.
    std::thread killer([&] {
        while (!done && killed == 0) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(tmp.path(), ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string name = it->path().filename();
                const std::string folder = it->path().parent_path().filename();
                if (name.rfind(".~lock.slides-", 0) == 0 && folder.rfind("office-", 0) == 0) {
                    const int number = std::stoi(folder.substr(7));
                    killedPid = pool.Number(number).Pid();
                    ::kill(killedPid, SIGKILL);
                    killed = number;
                    break;
                }
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    RangeLog log;
    std::vector<int> reported;
    try {
        reported =
            ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First(), log.Observer()),
                       deck, work / "pool");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    done = true;
    killer.join();
    ASSERT_NE(killed.load(), 0) << "no range was seen being written";
    EXPECT_EQ(reported, UpTo(29));
    EXPECT_EQ(Pictures(work / "pool", 29), expected);
    EXPECT_EQ(log.Slides(), UpTo(29)) << "the killed range was written again, once";
    EXPECT_FALSE(Alive(killedPid));
    EXPECT_EQ(pool.Number(killed).Starts(), 2) << "the killed office was started again";
    pool.End();
}

// Every office of the pool hangs: each is ended at the limit and tried once more, the deck
// fails with the limit in its message, and the next deck finds new offices and converts.
TEST_F(OfficePoolTest, EveryOfficeHangingFailsTheDeckAtTheLimitAndTheNextDeckConverts) {
    office::SetOfficeTimeLimit(5s);
    office::OfficePool pool(2);
    pool.StartAll();
    pool.First().WaitUntilReady();
    pool.Number(2).WaitUntilReady();
    std::atomic<bool> freezing{true};
    std::thread freezer([&] {
        while (freezing) {
            for (int n = 1; n <= 2; ++n) {
                if (pool.Number(n).Pid() > 0)
                    ::kill(pool.Number(n).Pid(), SIGSTOP);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First()), Copy("37625.ppt"),
                   work / "hung");
        ADD_FAILURE() << "frozen offices made a deck";
    } catch (const office::OfficeLost& e) {
        EXPECT_NE(std::string(e.what()).find("within 5 seconds"), std::string::npos) << e.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    freezing = false;
    freezer.join();
    EXPECT_GE(took, 5s);
    EXPECT_LT(took, 40s) << "twice the limit and the starts, not more";
    EXPECT_EQ(pool.First().Starts(), 2) << "one office for the first try, one for the second";
    EXPECT_EQ(ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First()),
                         Copy("SampleShow.ppt"), work / "next"),
              UpTo(2));
    EXPECT_EQ(pool.First().Starts(), 3);
    pool.End();
}

// A stop of the job ends every office at work on its deck at once; new ones are started for
// the next.
TEST_F(OfficePoolTest, AStopEndsEveryOfficeAtWorkOnTheDeck) {
    office::OfficePool pool(2);
    pool.StartAll();
    pool.First().WaitUntilReady();
    pool.Number(2).WaitUntilReady();
    const pid_t pids[] = {pool.First().Pid(), pool.Number(2).Pid()};
    std::stop_source stop;
    const auto asked = std::make_shared<std::atomic<bool>>(false);
    // Stopped as the first range is written, while the other office writes its own.
    auto exporter = std::make_shared<office::PoolExporter>(
        pool, pool.First(), [stop, asked](const office::RangeWritten&) mutable {
            if (!asked->exchange(true))
                stop.request_stop();
        });
    std::string failure;
    std::chrono::steady_clock::time_point stopped;
    {
        const platform::StopScope scope(stop.get_token());
        try {
            ExportWith(exporter, Copy("37625.ppt"), work / "stopped");
            ADD_FAILURE() << "a stopped export went on";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        stopped = std::chrono::steady_clock::now();
    }
    EXPECT_TRUE(asked->load());
    EXPECT_NE(failure.find("stopped"), std::string::npos) << failure;
    for (pid_t pid : pids)
        EXPECT_TRUE(GoneWithin(pid, 3s)) << pid;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_EQ(ExportWith(std::make_shared<office::PoolExporter>(pool, pool.First()),
                         Copy("SampleShow.ppt"), work / "next"),
              UpTo(2));
    pool.End();
}

}  // namespace
}  // namespace tevrano
